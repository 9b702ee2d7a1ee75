// A program run in the test's own process, as its main runs it, with what it
// printed: for tests that change something of the process under the run (its
// file calls, its allocator) at a known point.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "open_files.h"
#include "platform/file_ops.h"
#include "run_process.h"
#include "tonebin/program.h"
#include "tonepak/program.h"

struct Program {
    int (*run)(const std::vector<std::string>& args);
    const char* temporary_prefix;  // what its main gives start_process
};

inline const Program TONEBIN_PROGRAM = {run_tonebin, ".tonebin-"};
inline const Program TONEPAK_PROGRAM = {run_tonepak, ".tonepak-"};

// Runs the program on `args`, its temporary files named as its own main names them.
inline int run_program(const Program& program, const std::vector<std::string>& args) {
    const std::string before = temporary_prefix();
    set_temporary_prefix(program.temporary_prefix);
    const int status = program.run(args);
    set_temporary_prefix(before.c_str());
    return status;
}

// What a run in this process printed and returned, and how many more files
// it left open than it found.
struct InProcessRun : ProcessResult {
    int64_t files_left_open = 0;
};

// What `body` printed on standard output and error, the status it returned,
// and the files it left open (the capture's own are open throughout).
template <typename Body>
InProcessRun printed_by(Body body) {
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    InProcessRun result;
    const size_t open_before = open_file_count();
    result.status = body();
    result.files_left_open = static_cast<int64_t>(open_file_count()) - static_cast<int64_t>(open_before);
    result.out = testing::internal::GetCapturedStdout();
    result.err = testing::internal::GetCapturedStderr();
    return result;
}

// Whether `text` is whole lines from the start of `all`: what a run stopped
// early printed of what the whole run prints.
inline bool is_leading_lines_of(const std::string& text, const std::string& all) {
    return all.compare(0, text.size(), text) == 0 && (text.empty() || text.back() == '\n');
}

// Whether a run that stopped printed `out` on standard output, and on
// standard error ended with `last` after lines the whole run prints first.
inline bool stopped_with(const ProcessResult& stopped, const ProcessResult& whole, const std::string& out,
                         const std::string& last) {
    const std::string& err = stopped.err;
    if (stopped.out != out || err.size() < last.size()) return false;
    const size_t before_last = err.size() - last.size();
    return err.compare(before_last, last.size(), last) == 0 &&
           is_leading_lines_of(err.substr(0, before_last), whole.err);
}
