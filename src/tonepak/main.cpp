// tonepak: lists, checks, extracts and compares sound packs, and reports on them as a page.
#include <cstdio>
#include <new>
#include <optional>
#include <string>
#include <vector>

#include "platform/platform.h"
#include "tonepak/commands.h"
#include "tonepak/report.h"

namespace {

constexpr const char* USAGE =
    "usage: tonepak list [--json] PACK\n"
    "       tonepak check [--json] PACK\n"
    "       tonepak extract [--force] PACK OUTDIR [NAME ...]\n"
    "       tonepak compare [--json] [--convert] PACK USA\n"
    "       tonepak report [--force] [--audio N] [--convert] PACK USA OUT.html\n"
    "       tonepak report [--force] [--audio N] OLD.PAK NEW.PAK OUT.html\n"
    "       tonepak info FILE.wav\n"
    "       tonepak --help | --version\n";

// A command's options, which come before its paths.
struct Call {
    std::string command;
    bool json = false;
    bool force = false;
    bool convert = false;
    std::optional<size_t> audio;
    std::vector<std::string> paths;
};

// Takes the options the command knows; false for any other, or a bad count.
bool parse_call(const std::vector<std::string>& args, Call& call) {
    call.command = args[0];
    size_t at = 1;
    for (; at < args.size() && args[at].rfind("--", 0) == 0; ++at) {
        const std::string& option = args[at];
        const bool reads = call.command == "list" || call.command == "check" || call.command == "compare";
        const bool writes = call.command == "extract" || call.command == "report";
        if (option == "--json" && reads && !call.json) {
            call.json = true;
        } else if (option == "--force" && writes && !call.force) {
            call.force = true;
        } else if (option == "--convert" && (call.command == "compare" || call.command == "report") && !call.convert) {
            call.convert = true;
        } else if (option == "--audio" && call.command == "report" && !call.audio && at + 1 < args.size()) {
            const std::string& count = args[++at];
            if (count.empty() || count.size() > 9 || count.find_first_not_of("0123456789") != std::string::npos) return false;
            call.audio = std::stoul(count);
        } else {
            return false;
        }
    }
    call.paths.assign(args.begin() + static_cast<ptrdiff_t>(at), args.end());
    return true;
}

int run_command(const std::vector<std::string>& args) {
    if (args.size() == 1 && args[0] == "--help") {
        std::fputs(USAGE, stdout);
        return 0;
    }
    if (args.size() == 1 && args[0] == "--version") {
        std::printf("tonepak %s\n", TONEBIN_VERSION);
        return 0;
    }
    Call call;
    if (!args.empty() && parse_call(args, call)) {
        const std::vector<std::string>& paths = call.paths;
        const Output output = call.json ? Output::json : Output::text;
        const WavFormats formats = call.convert ? WavFormats::converted : WavFormats::plain;
        if (call.command == "list" && paths.size() == 1) return list_command(paths[0], output);
        if (call.command == "check" && paths.size() == 1) return check_command(paths[0], output);
        if (call.command == "info" && paths.size() == 1) return info_command(paths[0]);
        if (call.command == "compare" && paths.size() == 2) return compare_command(paths[0], paths[1], output, formats);
        if (call.command == "extract" && paths.size() >= 2) {
            return extract_command(paths[0], paths[1], std::vector<std::string>(paths.begin() + 2, paths.end()),
                                   call.force ? Placement::replace : Placement::keep);
        }
        if (call.command == "report" && paths.size() == 3) {
            const ReportOptions options{paths[2], call.force, call.audio, formats};
            // A folder beside the pack is the game's sounds; a file is a second pack.
            std::vector<std::string> names;
            if (list_folder(paths[1], names) != FolderListing::missing) return report_command(paths[0], paths[1], options);
            return report_two_packs_command(paths[0], paths[1], options);
        }
    }
    std::fputs(USAGE, stderr);
    return 2;
}

int run(int argc, char** argv) {
    // Running out of memory is handled here, once: every allocation may throw
    // and nothing catches it on the way (a pack's image, its table, a sound's
    // samples or its WAV file can all need more than is left). Every file is
    // written whole or not at all, so nothing partial stays behind.
    try {
        return run_command(start_process(argc, argv));
    } catch (const std::bad_alloc&) {
        std::fputs("tonepak: out of memory\n", stderr);
        return 1;
    }
}

}  // namespace

int main(int argc, char** argv) {
    const int status = run(argc, argv);
    hold_own_window();
    return status;
}
