#include "pack/pack_builder.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "byte_order.h"
#include "platform/file_ops.h"
#include "pack/ima_adpcm.h"
#include "pack/ima_search.h"

namespace {

constexpr size_t FIRST_ENTRY_CAPACITY = 1024;
// Room made before each sound beyond its sample count; covers block headers and fill.
constexpr size_t REGION_SLACK = 4096;

uint64_t round_up_to_4(uint64_t length) { return (length + 3) & ~uint64_t{3}; }

uint64_t pack_size(uint64_t entries, uint64_t region_length) {
    return PACK_HEADER_BYTES + PACK_ENTRY_BYTES * entries + region_length;
}

}  // namespace

std::optional<CodedSound> code_sound(const MonoSamples& samples, ImaCoder coder, const MonoSamples* plain_source) {
    CodedSound sound;
    sound.samples = samples.size();
    try {
        sound.bytes.resize(static_cast<size_t>(ima_coded_size(samples.size())));
        if (coder == ImaCoder::search) {
            const bool other = plain_source != nullptr && plain_source->size() == samples.size();
            encode_ima_blocks_best(samples.data(), samples.size(), sound.bytes.data(),
                                   other ? plain_source->data() : nullptr);
        } else {
            encode_ima_blocks(samples.data(), samples.size(), sound.bytes.data());
        }
    } catch (const std::bad_alloc&) {
        return std::nullopt;
    }
    return sound;
}

AddResult add_sound(PackBuilder& builder, const std::string& name, const CodedSound& sound) {
    std::vector<uint8_t>& region = builder.region;
    const uint64_t n = sound.samples;
    const uint64_t start = region.size();
    const uint64_t coded_size = sound.bytes.size();
    const uint64_t end = start + round_up_to_4(coded_size);
    // The last byte, and the offset of a sound without data at the very end, must fit 32 bits.
    if (pack_size(builder.entries.size() + 1, end) >= builder.size_limit) return AddResult::too_big;

    try {
        // Doubling the need keeps reallocations rare; reserve only maps the pages.
        const size_t need = static_cast<size_t>(start + n + REGION_SLACK);
        if (region.capacity() < need) region.reserve(2 * need);
        if (builder.entries.size() == builder.entries.capacity()) {
            builder.entries.reserve(builder.entries.empty() ? FIRST_ENTRY_CAPACITY : 2 * builder.entries.capacity());
        }
    } catch (const std::bad_alloc&) {
        return AddResult::out_of_memory;
    }

    // Within capacity now: the zero bytes past the coded data are the sound's fill.
    region.resize(static_cast<size_t>(end));
    std::copy(sound.bytes.begin(), sound.bytes.end(), region.begin() + static_cast<ptrdiff_t>(start));

    PackEntry entry{};
    std::memcpy(entry.name, name.data(), std::min(name.size(), PACK_NAME_BYTES - 1));
    entry.offset = static_cast<uint32_t>(start);
    entry.size = static_cast<uint32_t>(coded_size);
    entry.samples = static_cast<uint32_t>(n);
    builder.entries.push_back(entry);
    return AddResult::added;
}

uint32_t entry_count(const PackBuilder& builder) { return static_cast<uint32_t>(builder.entries.size()); }

uint64_t file_size(const PackBuilder& builder) { return pack_size(builder.entries.size(), builder.region.size()); }

std::vector<uint8_t> pack_head(const PackBuilder& builder) {
    std::vector<const PackEntry*> table;
    table.reserve(builder.entries.size());
    for (const PackEntry& entry : builder.entries) table.push_back(&entry);
    // strcmp compares as unsigned bytes, and the names are zero-terminated.
    std::stable_sort(table.begin(), table.end(),
                     [](const PackEntry* a, const PackEntry* b) { return std::strcmp(a->name, b->name) < 0; });

    const uint32_t count = entry_count(builder);
    const uint32_t data_offset = static_cast<uint32_t>(PACK_HEADER_BYTES + PACK_ENTRY_BYTES * count);
    std::vector<uint8_t> head(data_offset);
    std::memcpy(head.data(), PACK_MAGIC, sizeof PACK_MAGIC);
    write_u32le(&head[4], count);
    write_u32le(&head[8], static_cast<uint32_t>(PACK_HEADER_BYTES));
    write_u32le(&head[12], data_offset);
    uint8_t* out = head.data() + PACK_HEADER_BYTES;
    for (const PackEntry* entry : table) {
        std::memcpy(out, entry->name, PACK_NAME_BYTES);
        write_u32le(out + 24, data_offset + entry->offset);
        write_u32le(out + 28, entry->size);
        write_u32le(out + 32, entry->samples);
        out += PACK_ENTRY_BYTES;
    }
    return head;
}

bool write_pack(const PackBuilder& builder, const std::string& path, const FileOps& ops) {
    const std::vector<uint8_t> head = pack_head(builder);
    const ByteSpan parts[] = {{head.data(), head.size()}, {builder.region.data(), builder.region.size()}};
    return replace_file(path, parts, 2, ops);
}

bool write_pack(const PackBuilder& builder, const std::string& path) { return write_pack(builder, path, SYSTEM_FILE_OPS); }
