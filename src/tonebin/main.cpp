// tonebin: packs a game's SOUND and VOICE folders into one sound pack.
#include <cstdio>
#include <new>
#include <string>
#include <vector>

#include "platform/platform.h"
#include "tonebin/options.h"
#include "tonebin/run.h"

namespace {

int run(const std::vector<std::string>& args) {
    if (args.size() == 1 && args[0] == "--help") {
        std::fputs(TONEBIN_HELP, stdout);
        return 0;
    }
    if (args.size() == 1 && args[0] == "--version") {
        std::printf("tonebin %s\n", TONEBIN_VERSION);
        return 0;
    }
    RunOptions options;
    if (!read_options(args, options)) {
        std::fputs(TONEBIN_USAGE, stderr);
        return 1;
    }
    // Running out of memory is handled here, once, for the whole run: every
    // allocation may throw, and nothing catches it on the way except where an
    // exception can't pass (a worker thread hands the job back without its
    // coded data) or where a message of its own is due (a WAV file whose
    // image can't be held is a file that can't be read). Nothing is half
    // written then: the pack is written last, whole or not at all.
    try {
        return run_pack(options);
    } catch (const std::bad_alloc&) {
        std::fputs("out of memory\n", stderr);
        return 1;
    }
}

}  // namespace

int main(int argc, char** argv) {
    const int status = run(start_process(argc, argv));
    hold_own_window();
    return status;
}
