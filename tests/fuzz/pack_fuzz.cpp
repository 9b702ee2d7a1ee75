// Fuzz target: the pack reader behind tonepak on any bytes. Beyond not
// crashing, a pack that passes the check must decode, entry by entry, from
// data inside the image, and every shown name must be free of control bytes.
// The salvage of any bytes must take only entries that decode, with plain
// names and data of their own, and every entry of a pack that passes.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "common/text.h"
#include "pack/pack_reader.h"

namespace {

void check_salvage(const uint8_t* bytes, size_t size, const PackCheck& check) {
    const PackSalvage salvage = salvage_pack(bytes, size);
    if (check.problems.empty() &&
        (!salvage.is_pack || salvage.records_cut != 0 || salvage.entries.size() != check.entries.size())) {
        std::abort();
    }
    std::vector<const PackEntry*> with_data;
    for (size_t i = 0; i < salvage.entries.size(); ++i) {
        const JudgedEntry& judged = salvage.entries[i];
        if (check.problems.empty() &&
            (judged.damage != EntryDamage::none || judged.entry.name != check.entries[i].name))
            std::abort();
        if (judged.damage != EntryDamage::none) continue;
        if (!is_plain_entry_name(judged.entry.name)) std::abort();
        MonoSamples samples;
        if (decode_entry(bytes, size, judged.entry, samples) != DecodeResult::decoded ||
            samples.size() != judged.entry.samples)
            std::abort();
        if (judged.entry.size > 0) with_data.push_back(&judged.entry);
    }
    std::sort(with_data.begin(), with_data.end(),
              [](const PackEntry* a, const PackEntry* b) { return a->offset < b->offset; });
    for (size_t i = 0; i < with_data.size(); ++i) {
        const uint64_t end = uint64_t{with_data[i]->offset} + with_data[i]->size;
        if (end > size || with_data[i]->offset < PACK_HEADER_BYTES) std::abort();
        if (i + 1 < with_data.size() && end > with_data[i + 1]->offset) std::abort();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size) {
    const PackCheck check = check_pack(bytes, size);
    for (const PackEntry& entry : check.entries) {
        for (const char c : printable_name(entry.name)) {
            if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) std::abort();
        }
    }
    check_salvage(bytes, size, check);
    if (!check.problems.empty()) return 0;
    for (const PackEntry& entry : check.entries) {
        if (uint64_t{entry.offset} + entry.size > size) std::abort();
        MonoSamples samples;
        if (decode_entry(bytes, size, entry, samples) != DecodeResult::decoded || samples.size() != entry.samples) {
            std::abort();
        }
    }
    return 0;
}
