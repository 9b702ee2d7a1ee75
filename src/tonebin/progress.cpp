#include "tonebin/progress.h"

#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

#include "common/text.h"
#include "platform/platform.h"
#include "tonebin/page_seams.h"

namespace {

// How the line is drawn. Tests set it through the environment (read once;
// anything malformed keeps the defaults): TONEBIN_PROGRESS_TIMING=FIRST,REDRAW
// in milliseconds, so a short run shows its count without waiting on the
// clock; TONEBIN_PROGRESS_HOLD=N stops the run once its Nth count is drawn,
// until a signal ends it, so a test acts on a run known to be under way.
struct ProgressSettings {
    std::chrono::milliseconds first_draw{500};
    std::chrono::milliseconds redraw{100};
    unsigned long hold_at = 0;  // 0: never
};

// A number of at most five digits, up to 60000; false for anything else.
bool read_number(const char*& text, unsigned long& value) {
    unsigned long number = 0;
    const char* digit = text;
    for (; *digit >= '0' && *digit <= '9' && digit - text < 5; ++digit) number = number * 10 + (*digit - '0');
    if (digit == text || number > 60000) return false;
    value = number;
    text = digit;
    return true;
}

ProgressSettings read_progress_settings() {
    ProgressSettings settings;
    if (const char* text = std::getenv("TONEBIN_PROGRESS_TIMING")) {
        unsigned long first = 0;
        unsigned long redraw = 0;
        if (read_number(text, first) && *text++ == ',' && read_number(text, redraw) && *text == '\0') {
            settings.first_draw = std::chrono::milliseconds(first);
            settings.redraw = std::chrono::milliseconds(redraw);
        }
    }
    if (const char* text = std::getenv("TONEBIN_PROGRESS_HOLD")) {
        unsigned long hold_at = 0;
        if (read_number(text, hold_at) && *text == '\0') settings.hold_at = hold_at;
    }
    return settings;
}

const ProgressSettings& progress_settings() {
    static const ProgressSettings settings = read_progress_settings();
    return settings;
}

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
    const ProgressSettings& settings = progress_settings();
    if (now - progress.started < settings.first_draw || now - progress.drawn < settings.redraw) return;
    progress.drawn = now;
    const std::string line = format_text("%zu of %zu files", progress.done, progress.total);
    // The counts only grow, so the new line covers the old one.
    std::fprintf(stderr, "\r%s", line.c_str());
    std::fflush(stderr);
    progress.shown_length = line.size();
    set_line_to_wipe(progress.shown_length);
    if (progress.done == settings.hold_at) {
        for (;;) std::this_thread::sleep_for(std::chrono::hours(1));
    }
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
