#include <cstdint>
#include <cstdio>

#include "common/text.h"
#include "pack/pack_format.h"
#include "tonepak/commands.h"
#include "tonepak/loaded_pack.h"

namespace {

constexpr double SAMPLE_RATE = PACK_SAMPLE_RATE;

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
    std::printf("%-24s %10s %10s %10s %9s\n", "NAME", "OFFSET", "SIZE", "SAMPLES", "SECONDS");
    for (const PackEntry& entry : pack.check.entries) {
        std::printf("%-24s %10u %10u %10u %9.3f\n", printable_name(entry.name).c_str(), entry.offset, entry.size,
                    entry.samples, entry.samples / SAMPLE_RATE);
    }
    std::printf("%zu entries, %llu samples, %.3f s, %zu bytes\n", pack.check.entries.size(),
                static_cast<unsigned long long>(total_samples), total_seconds, pack.image.size());
    return 0;
}
