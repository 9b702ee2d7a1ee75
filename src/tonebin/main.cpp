// tonebin: packs a game's SOUND and VOICE folders into one sound pack.
#include "platform/platform.h"
#include "tonebin/program.h"

int main(int argc, char** argv) {
    const int status = run_tonebin(start_process(argc, argv, ".tonebin-"));
    hold_own_window();
    return status;
}
