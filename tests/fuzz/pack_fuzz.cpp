// Fuzz target: the pack reader behind tonepak on any bytes. Beyond not
// crashing, a pack that passes the check must decode, entry by entry, from
// data inside the image, and every shown name must be free of control bytes.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "common/text.h"
#include "pack/pack_reader.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size) {
    const PackCheck check = check_pack(bytes, size);
    for (const PackEntry& entry : check.entries) {
        for (const char c : printable_name(entry.name)) {
            if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) std::abort();
        }
    }
    if (!check.problems.empty()) return 0;
    for (const PackEntry& entry : check.entries) {
        if (uint64_t{entry.offset} + entry.size > size) std::abort();
        MonoSamples samples;
        if (decode_entry(bytes, size, entry, samples) != DecodeResult::decoded || samples.size() != entry.samples) std::abort();
    }
    return 0;
}
