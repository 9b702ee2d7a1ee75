// The tonebin run: walks USA/SOUND and USA/VOICE, packs every accepted WAV
// file and writes the pack.
#pragma once

#include <optional>
#include <string>

#include "tonebin/options.h"
#include "tonebin/run_account.h"

// What stopped a run: how it ended and what about, for the account, and the
// message that says so, its paths and names made printable (none where the
// run's own messages said it all: --strict's skipped files).
struct RunFailure {
    RunEnd end;
    std::string subject;
    std::string message;
};

// Prints every message of a run that goes on, keeps what it did in
// `account`, and returns what stopped it, if something did: printing that is
// the caller's. Throws std::bad_alloc when memory runs out, which the caller
// notes in the account.
std::optional<RunFailure> run_pack(const RunOptions& options, RunAccount& account);

// Prints what stopped the run, if something did, notes it in the account and
// returns the process exit status: once, after every message of the run.
int tell_run_end(const std::optional<RunFailure>& failure, RunAccount& account);
