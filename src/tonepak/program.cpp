/*
 * Picks the command named by the first argument, parses the rest against that command's options
 * and operand forms, and returns its handler's exit status. One table of commands drives the
 * lookup, the usage lines and the help, so a command or option added there shows up in all of
 * them. Texts are built and commands run inside one try block, which turns exhausted memory into a
 * message and status 1.
 */
#include "tonepak/program.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <new>
#include <optional>

#include "command_line/command_line.h"
#include "tonepak/commands.h"

namespace {

const char* const PROGRAM_NAME = "tonepak";
const char* const ABOUT =
    "Lists, checks, extracts and compares the sound packs tonebin makes, and\n"
    "shows them as one page to see and hear in a browser.\n";
const char* const CLOSING =
    "A value follows its option as the next argument or after =\n"
    "(--audio 50 or --audio=50).\n"
    "A file that can't be read or written is named with the system's reason\n"
    "(tonepak: can't write OUT/SOUND/A.WAV: permission denied).\n"
    "The exit status is 0, 1 when something could not be done, 2 for a usage\n"
    "error.\n";

// Options are the same when their names are; the names are C strings, so comparing the pointers
// could miss equal ones.
bool among(const std::vector<OptionSpec>& options, const OptionSpec& option) {
    for (const OptionSpec& known : options) {
        if (std::strcmp(known.name, option.name) == 0) return true;
    }
    return false;
}

// "usage: tonepak list [--json] PACK", each further line under the first's program name.
std::string tonepak_usage() {
    const std::string first = "usage: ";
    std::string usage;
    // The first line starts with "usage: " and the later ones with seven spaces, which puts every
    // program name in the same column.
    const auto line = [&](const std::string& words) {
        usage += (usage.empty() ? first : std::string(first.size(), ' ')) + PROGRAM_NAME + " " + words + "\n";
    };
    for (const Command& command : tonepak_commands()) {
        for (const UsageLine& form : command.usage) {
            std::string words = command.name;
            for (const OptionSpec& option : command.options) {
                // A form leaves out the options it lists as not taken: report's line for two packs
                // shows no CONVERT, while its line for one pack does.
                if (!among(form.not_taken, option)) words += " [" + option_shown(option) + "]";
            }
            line(words + " " + form.operands);
        }
    }
    line("--help | --version");
    return usage;
}

// The usage, the commands' rows, then each option once, in the order the
// commands first take it, led by the names of those that take it.
std::string tonepak_help() {
    std::vector<HelpRow> command_rows;
    std::vector<OptionSpec> options;
    for (const Command& command : tonepak_commands()) {
        for (const CommandHelp& row : command.help) {
            command_rows.push_back({std::string(command.name) + " " + row.operands, row.text});
        }
        for (const OptionSpec& option : command.options) {
            if (!among(options, option)) options.push_back(option);
        }
    }
    std::vector<HelpRow> option_rows;
    for (const OptionSpec& option : options) {
        std::string takers;
        for (const Command& command : tonepak_commands()) {
            // For JSON this gathers "list, check, compare", the commands in table order, and the
            // row's text then starts with "list, check, compare: ".
            if (among(command.options, option)) takers += std::string(takers.empty() ? "" : ", ") + command.name;
        }
        option_rows.push_back(option_row(option, takers + ": "));
    }
    return tonepak_usage() + "\n" + ABOUT + "\nCommands:\n" + help_rows(command_rows) + "\n" +
           options_help("Options (after the command, before its paths):", option_rows, "what follows are paths") +
           "\n" + CLOSING;
}

int dispatch_command(const std::vector<std::string>& args) {
    const ProgramText tonepak = {PROGRAM_NAME, TONEBIN_VERSION, tonepak_usage(), tonepak_help(), 2};
    // Asked before the test for no arguments and before any command is looked up, so an answered
    // request ends the run here.
    if (const std::optional<int> answered = answer_help_or_version(tonepak, args)) return *answered;
    if (args.empty()) return report_usage_error(tonepak, UsageError{});
    for (const Command& command : tonepak_commands()) {
        if (args[0] != command.name) continue;
        // Starts as an impossible range, so that the first form's min and max replace both ends.
        // Further forms can only widen it: report takes two or three paths in one form and three
        // in the other, which gives 2 to 3. A command needs at least one usage form, or the range
        // stays impossible.
        OperandCount count{SIZE_MAX, 0};
        for (const UsageLine& form : command.usage) {
            const OperandCount allowed = operand_count(form.operands);
            count = {std::min(count.min, allowed.min), std::max(count.max, allowed.max)};
        }
        const ParsedArguments call =
            parse_arguments(std::vector<std::string>(args.begin() + 1, args.end()), command.options, count);
        // Handlers run only on arguments that parsed, which is why they can index their operands
        // without counting them first.
        if (call.error) return report_usage_error(tonepak, *call.error);
        return command.handler(call);
    }
    return report_usage_error(tonepak, UsageError{"unknown command " + printable_name(args[0])});
}

}  // namespace

// Built on the first call and kept until the program ends, so references into it stay valid
// between calls. The order here is the order of the usage lines and help rows. Each handler relies
// on the operand forms beside it for how many paths it gets.
const std::vector<Command>& tonepak_commands() {
    static const std::vector<Command> commands = {
        {"list",
         {JSON},
         {{"PACK"}},
         {{"PACK",
           "one line per entry: name, offset, size, samples, seconds;\n"
           "then the totals"}},
         list_command},
        {"check",
         {JSON},
         {{"PACK"}},
         {{"PACK",
           "every problem a reader would trip over, then ok or\n"
           "N problems"}},
         check_command},
        {"extract",
         {FORCE, SALVAGE},
         {{"PACK OUTDIR [NAME ...]"}},
         {{"PACK OUTDIR [NAME ...]",
           "every entry, or the named ones, as a 16-bit mono\n"
           "22050 Hz WAV file below OUTDIR, never over a file there,\n"
           "nor beside one whose name differs only in the case of\n"
           "a to z"}},
         extract_command},
        {"compare",
         {JSON, CONVERT},
         {{"PACK USA"}},
         {{"PACK USA", "each entry's SNR against its WAV file, worst first"}},
         compare_command},
        {"report",
         {FORCE, AUDIO, CONVERT},
         {{"PACK [USA] OUT.html"}, {"OLD.PAK NEW.PAK OUT.html", {CONVERT}}},
         {{"PACK USA OUT.html", "one page to see and hear every entry against its WAV file"},
          {"PACK OUT.html", "the same page for the pack alone"},
          {"OLD.PAK NEW.PAK OUT.html", "one page to hold two voice sets side by side"}},
         report_command},
        {"info", {}, {{"FILE.wav"}}, {{"FILE.wav", "a WAV file's format, and whether tonebin takes it"}}, info_command},
    };
    return commands;
}

int run_tonepak(const std::vector<std::string>& args) {
    // Set before dispatch, so that error lines printed by a command already carry the name.
    set_program_name(PROGRAM_NAME);
    // Running out of memory is handled here, once: every allocation may throw
    // (a pack's image, its table, a sound's samples or its WAV file can all
    // need more than is left), and nothing catches it on the way but the
    // whole read of a file, whose failure names the file. Every file is
    // written whole or not at all, so nothing partial stays behind.
    try {
        return dispatch_command(args);
    } catch (const std::bad_alloc&) {
        print_error("out of memory");
        return 1;
    }
}
