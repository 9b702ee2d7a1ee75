#include "tonebin/program.h"

#include <cstdio>
#include <new>
#include <optional>

#include "command_line/command_line.h"
#include "common/page_account.h"
#include "tonebin/options.h"
#include "tonebin/page_seams.h"
#include "tonebin/run.h"

namespace {

const char* const PROGRAM_NAME = "tonebin";

}  // namespace

int run_tonebin(const std::vector<std::string>& args) {
    set_program_name(PROGRAM_NAME);
    // Running out of memory is handled here, once, for the whole program, its
    // options as much as its run: every allocation may throw, and nothing
    // catches it on the way except where an exception can't pass (a worker
    // thread hands the job back without its coded data) or where a message of
    // its own is due (a WAV file whose image can't be held is a file that
    // can't be read). Nothing is half written then: the pack is written last,
    // whole or not at all.
    RunAccount account;
    int status = 1;
    try {
        const ProgramText tonebin = {PROGRAM_NAME, TONEBIN_VERSION, TONEBIN_USAGE, tonebin_help(), 1};
        if (const std::optional<int> answered = answer_help_or_version(tonebin, args)) return *answered;
        RunOptions options;
        if (const std::optional<UsageError> error = read_options(args, options)) {
            return report_usage_error(tonebin, *error);
        }
        options.coding.cache = page_coding_cache();
        status = tell_run_end(run_pack(options, account), account);
    } catch (const std::bad_alloc&) {
        std::fputs("out of memory\n", stderr);
        account.end = RunEnd::out_of_memory;
        account.subject.clear();
    }
    // The page says in its own words what the run did.
    if (page_takes_account()) give_account(account_json(account));
    return status;
}
