// The tonebin run: walks USA/SOUND and USA/VOICE, packs every accepted WAV
// file and writes the pack.
#pragma once

#include "tonebin/options.h"

// Prints every message of the run and returns the process exit status.
// Throws std::bad_alloc when memory runs out.
int run_pack(const RunOptions& options);
