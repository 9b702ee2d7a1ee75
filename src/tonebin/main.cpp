// tonebin: packs a game's SOUND and VOICE folders into one sound pack.
#include <cstdio>
#include <new>

#include "platform/platform.h"
#include "tonebin/options.h"
#include "tonebin/run.h"

int main(int argc, char** argv) {
    RunOptions options;
    if (!read_options(start_process(argc, argv), options)) {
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
