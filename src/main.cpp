/*
 * Hands the command line to run_tonebin, whose result becomes the exit status.
 */
#include "pack_run.h"

int main(int argc, char** argv) { return run_tonebin(argc, argv); }
