#include "pack_run.h"
#include "platform/platform.h"

int main(int argc, char** argv) { return run_tonebin(start_process(argc, argv)); }
