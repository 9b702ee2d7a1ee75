// tonepak: lists, checks, extracts and compares sound packs.
#include <cstdio>
#include <new>
#include <string>
#include <vector>

#include "platform/platform.h"
#include "tonepak/commands.h"

namespace {

constexpr const char* USAGE =
    "usage: tonepak list PACK\n"
    "       tonepak check PACK\n"
    "       tonepak extract [--force] PACK OUTDIR [NAME ...]\n"
    "       tonepak compare PACK USA\n"
    "       tonepak info FILE.wav\n"
    "       tonepak --help | --version\n";

int run_command(const std::vector<std::string>& args) {
    if (args.size() == 1 && args[0] == "--help") {
        std::fputs(USAGE, stdout);
        return 0;
    }
    if (args.size() == 1 && args[0] == "--version") {
        std::printf("tonepak %s\n", TONEBIN_VERSION);
        return 0;
    }
    if (args.size() == 2 && args[0] == "list") return list_command(args[1]);
    if (args.size() == 2 && args[0] == "check") return check_command(args[1]);
    if (args.size() == 2 && args[0] == "info") return info_command(args[1]);
    if (args.size() == 3 && args[0] == "compare") return compare_command(args[1], args[2]);
    const bool force = args.size() >= 2 && args[0] == "extract" && args[1] == "--force";
    const size_t pack_at = force ? 2 : 1;
    if (args.size() >= pack_at + 2 && args[0] == "extract") {
        return extract_command(args[pack_at], args[pack_at + 1],
                               std::vector<std::string>(args.begin() + static_cast<ptrdiff_t>(pack_at) + 2, args.end()),
                               force ? Placement::replace : Placement::keep);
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
