// The tonebin run: walks USA/SOUND and USA/VOICE, packs every accepted WAV
// file and writes the pack.
#pragma once

#include "tonebin/options.h"
#include "tonebin/run_account.h"

// Prints every message of the run, keeps what it did in `account` and
// returns the process exit status. Throws std::bad_alloc when memory runs
// out, which the caller notes in the account.
int run_pack(const RunOptions& options, RunAccount& account);
