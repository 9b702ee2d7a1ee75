/*
 * Prints a pack's table with its totals, either as aligned text columns or as one JSON object. The
 * pack must first be read and pass its check, so a damaged one lists nothing. The totals are
 * summed before the output form is chosen, so both forms give the same figures. No sound is
 * decoded: the figures come from the table and the image's size.
 */
#include <cstdint>
#include <cstdio>

#include "common/json.h"
#include "common/text.h"
#include "pack/pack_format.h"
#include "tonepak/commands.h"
#include "tonepak/loaded_pack.h"

namespace {

// Held as a double so that dividing a whole sample count by it keeps the fraction: at 22050 Hz,
// 11025 samples give 0.5 s.
constexpr double SAMPLE_RATE = PACK_SAMPLE_RATE;
// The longest name a pack holds, and a space.
constexpr size_t NAME_COLUMN = PACK_MAX_NAME_BYTES + 1;

}  // namespace

int list_command(const ParsedArguments& call) {
    const std::string& path = call.operands[0];
    const Output output = output_asked(call);
    LoadedPack pack;
    if (!read_pack_to_use(path, pack)) return 1;
    // An entry's count fits 32 bits, but the sum over a table need not.
    uint64_t total_samples = 0;
    for (const PackEntry& entry : pack.check.entries) total_samples += entry.samples;
    const double total_seconds = static_cast<double>(total_samples) / SAMPLE_RATE;
    if (output == Output::json) {
        JsonWriter json;
        json_open(json, JsonContainer::object);
        json_member(json, "pack", path);
        json_key(json, "entries");
        json_open(json, JsonContainer::array, JsonLines::before_each);
        for (const PackEntry& entry : pack.check.entries) {
            json_open(json, JsonContainer::object);
            json_member(json, "name", entry.name);
            json_member(json, "offset", entry.offset);
            json_member(json, "size", entry.size);
            json_member(json, "samples", entry.samples);
            json_member(json, "seconds", entry.samples / SAMPLE_RATE);
            json_close(json);
        }
        // Ends the entries array, so the totals that follow are members of the outer object.
        json_close(json);
        json_member(json, "total_samples", total_samples);
        json_member(json, "total_seconds", total_seconds);
        json_member(json, "bytes", uint64_t{pack.image.size()});
        json_close(json);
        std::fputs((json.text + "\n").c_str(), stdout);
        return 0;
    }
    std::printf("%-*s %10s %10s %10s %9s\n", static_cast<int>(NAME_COLUMN), "NAME", "OFFSET", "SIZE", "SAMPLES",
                "SECONDS");
    for (const PackEntry& entry : pack.check.entries) {
        // Padded by what the terminal shows, so a UTF-8 name keeps the columns straight.
        const std::string name = printable_name(entry.name);
        const size_t width = display_width(name);
        // A name shown as wide as the column or wider gets no padding; without the test the
        // unsigned subtraction would wrap to a huge length.
        const std::string padding(width < NAME_COLUMN ? NAME_COLUMN - width : 0, ' ');
        std::printf("%s%s %10u %10u %10u %9.3f\n", name.c_str(), padding.c_str(), entry.offset, entry.size,
                    entry.samples, entry.samples / SAMPLE_RATE);
    }
    std::printf("%s, %s, %.3f s, %zu bytes\n", count_of(pack.check.entries.size(), "entry", "entries").c_str(),
                count_of(total_samples, "sample", "samples").c_str(), total_seconds, pack.image.size());
    return 0;
}
