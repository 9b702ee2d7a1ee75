// A progress line for long runs: on standard error, only when that is a
// terminal, rewritten in place and cleared before anything else is printed,
// so logs and pipes get exactly what they got without it.
#pragma once

#include <chrono>
#include <cstddef>

struct Progress {
    bool terminal = false;
    size_t total = 0;
    size_t done = 0;
    size_t shown_length = 0;  // 0 when no line is on the terminal
    std::chrono::steady_clock::time_point started;
    std::chrono::steady_clock::time_point drawn;
};

// Starts counting the run's `total` files.
Progress start_progress(size_t total);

// Counts one more file done; redraws the line once the run has gone on for
// half a second, ten times a second at most.
void advance_progress(Progress& progress);

// Takes the line off the terminal, before any other message and at the end.
void clear_progress(Progress& progress);
