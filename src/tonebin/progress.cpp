/*
 * Passes every count to show_progress and, on a terminal, also draws it at timed intervals,
 * keeping the drawn length so that clearing blanks exactly that much.
 */
#include "tonebin/progress.h"

#include <cstdio>
#include <string>

#include "common/text.h"
#include "platform/page_hooks.h"
#include "platform/platform.h"

namespace {

constexpr std::chrono::milliseconds FIRST_DRAW{500};
constexpr std::chrono::milliseconds REDRAW{100};

}  // namespace

Progress start_progress(size_t total) {
    Progress progress;
    progress.terminal = standard_error_is_terminal();
    progress.total = total;
    progress.started = std::chrono::steady_clock::now();
    show_progress(0, total);
    return progress;
}

void advance_progress(Progress& progress) {
    ++progress.done;
    show_progress(progress.done, progress.total);
    if (!progress.terminal) return;
    const auto now = std::chrono::steady_clock::now();
    // With files done at 480, 510, 560 and 620 ms, only 510 and 620 draw: 480 is too early, 560
    // too soon after 510.
    if (now - progress.started < FIRST_DRAW || now - progress.drawn < REDRAW) return;
    progress.drawn = now;
    const std::string line = format_text("%zu of %zu files", progress.done, progress.total);
    // The counts only grow, so the new line covers the old one.
    std::fprintf(stderr, "\r%s", line.c_str());
    std::fflush(stderr);
    progress.shown_length = line.size();
    set_line_to_wipe(progress.shown_length);
}

void clear_progress(Progress& progress) {
    if (progress.shown_length == 0) return;
    // Spaces blank the text, 14 for "3 of 120 files"; the last \r leaves the cursor at the line's
    // start for the next message.
    std::fprintf(stderr, "\r%s\r", std::string(progress.shown_length, ' ').c_str());
    std::fflush(stderr);
    progress.shown_length = 0;
    set_line_to_wipe(0);
}
