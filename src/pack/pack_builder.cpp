#include "pack/pack_builder.h"

#include <algorithm>

namespace {

constexpr size_t FIRST_ENTRY_CAPACITY = 1024;
// Room made before each sound beyond its sample count; covers block headers and fill.
constexpr size_t REGION_SLACK = 4096;

uint64_t round_up_to_4(uint64_t length) { return (length + 3) & ~uint64_t{3}; }

void put_in_region(std::vector<uint8_t>& region, uint64_t start, const CodedSound& sound, uint64_t end, size_t) {
    // Doubling the need keeps reallocations rare; reserve only maps the pages.
    const size_t need = static_cast<size_t>(start + sound.samples + REGION_SLACK);
    if (region.capacity() < need) region.reserve(2 * need);
    // Within capacity now: the zero bytes past the coded data are the sound's fill.
    region.resize(static_cast<size_t>(end));
    std::copy(sound.bytes.begin(), sound.bytes.end(), region.begin() + static_cast<ptrdiff_t>(start));
}

}  // namespace

PackSink region_in_memory() { return {put_in_region, nullptr, nullptr}; }

AddResult add_sound(PackBuilder& builder, const std::string& name, const CodedSound& sound) {
    const uint64_t start = builder.region_size;
    const uint64_t coded_size = sound.bytes.size();
    const uint64_t end = start + round_up_to_4(coded_size);
    // The last byte, and the offset of a sound without data at the very end, must fit 32 bits.
    if (pack_data_offset(builder.entries.size() + 1) + end >= builder.size_limit) return AddResult::too_big;

    if (builder.entries.size() == builder.entries.capacity()) {
        builder.entries.reserve(builder.entries.empty() ? FIRST_ENTRY_CAPACITY : 2 * builder.entries.capacity());
    }
    builder.entries.push_back({name.substr(0, PACK_MAX_NAME_BYTES), static_cast<uint32_t>(start),
                               static_cast<uint32_t>(coded_size), static_cast<uint32_t>(sound.samples)});
    builder.region_size = end;
    builder.sink.put_sound(builder.region, start, sound, end, builder.entries.size());
    return AddResult::added;
}

uint32_t entry_count(const PackBuilder& builder) { return static_cast<uint32_t>(builder.entries.size()); }

uint64_t file_size(const PackBuilder& builder) {
    return pack_data_offset(builder.entries.size()) + builder.region_size;
}

std::vector<uint8_t> pack_head(const PackBuilder& builder) {
    std::vector<const PackEntry*> table;
    table.reserve(builder.entries.size());
    for (const PackEntry& entry : builder.entries) table.push_back(&entry);
    // std::string compares bytes as unsigned values, as strcmp does.
    std::stable_sort(table.begin(), table.end(),
                     [](const PackEntry* a, const PackEntry* b) { return a->name < b->name; });

    const uint32_t count = entry_count(builder);
    const uint32_t data_offset = static_cast<uint32_t>(pack_data_offset(count));
    std::vector<uint8_t> head(data_offset);
    write_header(head.data(), count);
    uint8_t* out = head.data() + PACK_HEADER_BYTES;
    for (const PackEntry* entry : table) {
        PackEntry placed = *entry;
        placed.offset += data_offset;
        write_entry(out, placed);
        out += PACK_ENTRY_BYTES;
    }
    return head;
}

bool finish_pack(PackBuilder& builder) {
    return builder.sink.finish && builder.sink.finish(pack_head(builder), builder.region, builder.region_size);
}

void abandon_pack(PackBuilder& builder) {
    if (builder.sink.abandon) builder.sink.abandon();
}
