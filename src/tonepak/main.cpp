// tonepak: lists, checks, extracts and compares sound packs, and reports on them as a page.
#include "platform/platform.h"
#include "tonepak/program.h"

int main(int argc, char** argv) {
    const int status = run_tonepak(start_process(argc, argv, ".tonepak-"));
    hold_own_window();
    return status;
}
