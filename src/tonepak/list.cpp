#include <cstdint>
#include <cstdio>

#include "common/text.h"
#include "pack/pack_format.h"
#include "tonepak/commands.h"
#include "tonepak/loaded_pack.h"

namespace {

constexpr double SAMPLE_RATE = PACK_SAMPLE_RATE;
// The longest name a pack holds, and a space.
constexpr size_t NAME_COLUMN = PACK_MAX_NAME_BYTES + 1;

}  // namespace

int list_command(const std::string& path, Output output) {
    LoadedPack pack;
    if (!load_sound_pack(path, pack)) return 1;
    uint64_t total_samples = 0;
    for (const PackEntry& entry : pack.check.entries) total_samples += entry.samples;
    const double total_seconds = static_cast<double>(total_samples) / SAMPLE_RATE;
    if (output == Output::json) {
        std::string json = "{\"pack\":" + json_string(path) + ",\"entries\":[";
        for (size_t i = 0; i < pack.check.entries.size(); ++i) {
            const PackEntry& entry = pack.check.entries[i];
            json += std::string(i ? ",\n" : "\n") + "{\"name\":" + json_string(entry.name) +
                    ",\"offset\":" + std::to_string(entry.offset) + ",\"size\":" + std::to_string(entry.size) +
                    ",\"samples\":" + std::to_string(entry.samples) + ",\"seconds\":" + json_number(entry.samples / SAMPLE_RATE) + "}";
        }
        json += "],\"total_samples\":" + std::to_string(total_samples) + ",\"total_seconds\":" + json_number(total_seconds) +
                ",\"bytes\":" + std::to_string(pack.image.size()) + "}\n";
        std::fputs(json.c_str(), stdout);
        return 0;
    }
    std::printf("%-*s %10s %10s %10s %9s\n", static_cast<int>(NAME_COLUMN), "NAME", "OFFSET", "SIZE", "SAMPLES", "SECONDS");
    for (const PackEntry& entry : pack.check.entries) {
        // Padded by what the terminal shows, so a UTF-8 name keeps the columns straight.
        const std::string name = printable_name(entry.name);
        const size_t width = display_width(name);
        const std::string padding(width < NAME_COLUMN ? NAME_COLUMN - width : 0, ' ');
        std::printf("%s%s %10u %10u %10u %9.3f\n", name.c_str(), padding.c_str(), entry.offset, entry.size,
                    entry.samples, entry.samples / SAMPLE_RATE);
    }
    std::printf("%s, %s, %.3f s, %zu bytes\n", count_of(pack.check.entries.size(), "entry", "entries").c_str(),
                count_of(total_samples, "sample", "samples").c_str(), total_seconds, pack.image.size());
    return 0;
}
