#include <cstdint>
#include <cstdio>

#include "common/text.h"
#include "pack/pack_format.h"
#include "tonepak/commands.h"
#include "tonepak/loaded_pack.h"

namespace {

constexpr double SAMPLE_RATE = PACK_SAMPLE_RATE;

}  // namespace

int list_command(const std::string& path) {
    LoadedPack pack;
    if (!load_sound_pack(path, pack)) return 1;
    std::printf("%-24s %10s %10s %10s %9s\n", "NAME", "OFFSET", "SIZE", "SAMPLES", "SECONDS");
    uint64_t total_samples = 0;
    for (const PackEntry& entry : pack.check.entries) {
        std::printf("%-24s %10u %10u %10u %9.3f\n", printable_name(entry.name).c_str(), entry.offset, entry.size,
                    entry.samples, entry.samples / SAMPLE_RATE);
        total_samples += entry.samples;
    }
    std::printf("%zu entries, %llu samples, %.3f s, %zu bytes\n", pack.check.entries.size(),
                static_cast<unsigned long long>(total_samples), static_cast<double>(total_samples) / SAMPLE_RATE,
                pack.image.size());
    return 0;
}
