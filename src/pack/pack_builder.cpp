#include "pack/pack_builder.h"

#include <algorithm>

namespace {

constexpr size_t FIRST_ENTRY_CAPACITY = 1024;
// Room made before each sound beyond its sample count; covers block headers and fill.
constexpr size_t REGION_SLACK = 4096;

uint64_t round_up_to_4(uint64_t length) { return (length + 3) & ~uint64_t{3}; }

// Appends the coded bytes and their fill to the temporary file; a failed
// write leaves the file failed, and finishing it fails.
void stream_sound(PackBuilder& builder, const CodedSound& sound, uint64_t start, uint64_t end) {
    static const uint8_t FILL[3] = {0, 0, 0};
    const ByteSpan parts[] = {{sound.bytes.data(), sound.bytes.size()}, {FILL, static_cast<size_t>(end - start - sound.bytes.size())}};
    // More entries than there is room for would overlap the data: the pack outgrew its table.
    if (builder.entries.size() > builder.reserved_entries && !failed(builder.file.failure)) {
        builder.file.failure = {FileFault::too_large};
    }
    write_at(builder.file, pack_data_offset(builder.reserved_entries) + start, parts, 2);
}

// The pack kept in memory, written whole.
bool write_held_pack(const PackBuilder& builder, const std::string& path, const std::vector<FileId>& inputs) {
    const std::vector<uint8_t> head = pack_head(builder);
    const ByteSpan parts[] = {{head.data(), head.size()}, {builder.region.data(), builder.region.size()}};
    return !failed(replace_file(path, parts, 2, inputs));
}

}  // namespace

AddResult add_sound(PackBuilder& builder, const std::string& name, const CodedSound& sound) {
    const uint64_t start = builder.region_size;
    const uint64_t coded_size = sound.bytes.size();
    const uint64_t end = start + round_up_to_4(coded_size);
    // The last byte, and the offset of a sound without data at the very end, must fit 32 bits.
    if (pack_data_offset(builder.entries.size() + 1) + end >= builder.size_limit) return AddResult::too_big;

    if (builder.entries.size() == builder.entries.capacity()) {
        builder.entries.reserve(builder.entries.empty() ? FIRST_ENTRY_CAPACITY : 2 * builder.entries.capacity());
    }
    std::vector<uint8_t>& region = builder.region;
    // Doubling the need keeps reallocations rare; reserve only maps the pages.
    const size_t need = static_cast<size_t>(start + sound.samples + REGION_SLACK);
    if (!builder.streamed && region.capacity() < need) region.reserve(2 * need);
    builder.entries.push_back({name.substr(0, PACK_MAX_NAME_BYTES), static_cast<uint32_t>(start),
                               static_cast<uint32_t>(coded_size), static_cast<uint32_t>(sound.samples)});
    builder.region_size = end;

    if (builder.streamed) {
        stream_sound(builder, sound, start, end);
        return AddResult::added;
    }
    // Within capacity now: the zero bytes past the coded data are the sound's fill.
    region.resize(static_cast<size_t>(end));
    std::copy(sound.bytes.begin(), sound.bytes.end(), region.begin() + static_cast<ptrdiff_t>(start));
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
    std::stable_sort(table.begin(), table.end(), [](const PackEntry* a, const PackEntry* b) { return a->name < b->name; });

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

bool write_pack(const PackBuilder& builder, const std::string& path) { return write_held_pack(builder, path, {}); }

bool stream_pack(PackBuilder& builder, const std::string& path, uint64_t most_entries) {
    const ReplacementStart started = start_replacement(path, builder.file);
    if (started == ReplacementStart::not_a_file) return false;
    builder.streamed = true;
    // A replacement that failed to start keeps its failure, and finishing it fails.
    builder.reserved_entries = static_cast<uint32_t>(std::min<uint64_t>(most_entries, UINT32_MAX));
    return true;
}

bool finish_pack(PackBuilder& builder, const std::string& path, const std::vector<FileId>& inputs) {
    if (!builder.streamed) return write_held_pack(builder, path, inputs);
    const uint64_t reserved_start = pack_data_offset(builder.reserved_entries);
    const uint64_t data_start = pack_data_offset(builder.entries.size());
    // Fewer entries than there was room for: the data close up behind the table.
    if (data_start < reserved_start) {
        move_down(builder.file, reserved_start, data_start, builder.region_size);
        set_length(builder.file, data_start + builder.region_size);
    }
    const std::vector<uint8_t> head = pack_head(builder);
    const ByteSpan part = {head.data(), head.size()};
    write_at(builder.file, 0, &part, 1);
    return !failed(finish_replacement(builder.file, inputs));
}

void abandon_pack(PackBuilder& builder) {
    if (builder.streamed) abandon_replacement(builder.file);
}
