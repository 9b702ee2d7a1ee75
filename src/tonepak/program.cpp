#include "tonepak/program.h"

#include <cstdint>
#include <new>
#include <optional>

#include "command_line/command_line.h"
#include "platform/platform.h"
#include "tonepak/commands.h"
#include "tonepak/report.h"

namespace {

// A command: the options it takes, before its paths, and how many paths.
struct Command {
    const char* name;
    std::vector<KnownOption> options;
    OperandCount paths;
};

const KnownOption JSON = {"--json"};
const KnownOption FORCE = {"--force"};
const KnownOption CONVERT = {"--convert"};
const KnownOption AUDIO = {"--audio", OptionValue::number, "a number of entries"};
const KnownOption SALVAGE = {"--salvage"};

const Command COMMANDS[] = {
    {"list", {JSON}, {1, 1}},
    {"check", {JSON}, {1, 1}},
    {"extract", {FORCE, SALVAGE}, {2, SIZE_MAX}},
    {"compare", {JSON, CONVERT}, {2, 2}},
    {"report", {FORCE, AUDIO, CONVERT}, {2, 3}},
    {"info", {}, {1, 1}},
};

const std::string TONEPAK_HELP = std::string(TONEPAK_USAGE) + TONEPAK_HELP_TEXT;
const ProgramText TONEPAK = {"tonepak", TONEBIN_VERSION, TONEPAK_USAGE, TONEPAK_HELP.c_str(), 2};

int run_parsed(const std::string& command, const ParsedArguments& call) {
    const std::vector<std::string>& paths = call.operands;
    const Output output = find_option(call, "--json") ? Output::json : Output::text;
    const WavFormats formats = find_option(call, "--convert") ? WavFormats::converted : WavFormats::plain;
    const bool force = find_option(call, "--force") != nullptr;
    if (command == "list") return list_command(paths[0], output);
    if (command == "check") return check_command(paths[0], output);
    if (command == "info") return info_command(paths[0]);
    if (command == "compare") return compare_command(paths[0], paths[1], output, formats);
    if (command == "extract") {
        return extract_command(paths[0], paths[1], std::vector<std::string>(paths.begin() + 2, paths.end()),
                               force ? Placement::replace : Placement::keep,
                               find_option(call, "--salvage") ? DamagedPack::taken : DamagedPack::refused);
    }
    std::optional<size_t> audio;
    if (const GivenOption* count = find_option(call, "--audio")) audio = count->number;
    const ReportOptions options{paths.back(), force, audio, formats};
    if (paths.size() == 2) return report_command(paths[0], std::nullopt, options);
    // A folder beside the pack is the game's sounds; a file is a second pack.
    // A path the system won't describe is taken for a folder, whose reading then says what is wrong.
    const PathKind second = path_kind(paths[1]);
    if (second == PathKind::folder || second == PathKind::unknown) return report_command(paths[0], paths[1], options);
    return report_two_packs_command(paths[0], paths[1], options);
}

int run_command(const std::vector<std::string>& args) {
    if (const std::optional<int> answered = answer_help_or_version(TONEPAK, args)) return *answered;
    if (args.empty()) return report_usage_error(TONEPAK, UsageError{});
    for (const Command& command : COMMANDS) {
        if (args[0] != command.name) continue;
        const ParsedArguments call =
            parse_arguments(std::vector<std::string>(args.begin() + 1, args.end()), command.options, command.paths);
        if (call.error) return report_usage_error(TONEPAK, *call.error);
        return run_parsed(command.name, call);
    }
    return report_usage_error(TONEPAK, UsageError{"unknown command " + printable_name(args[0])});
}

}  // namespace

int run_tonepak(const std::vector<std::string>& args) {
    set_program_name(TONEPAK.name);
    // Running out of memory is handled here, once: every allocation may throw
    // and nothing catches it on the way (a pack's image, its table, a sound's
    // samples or its WAV file can all need more than is left). Every file is
    // written whole or not at all, so nothing partial stays behind.
    try {
        return run_command(args);
    } catch (const std::bad_alloc&) {
        print_error("out of memory");
        return 1;
    }
}
