#include "pack/pack_reader.h"

#include <algorithm>
#include <cstring>
#include <optional>

#include "common/text.h"
#include "ima/ima_adpcm.h"

namespace {

// Whether the image starts with a whole header that holds the pack's magic:
// anything else is not a pack at all, and nothing in it can be salvaged.
bool has_pack_header(const uint8_t* image, size_t size) {
    return size >= PACK_HEADER_BYTES && std::memcmp(image + HEADER_MAGIC_AT, PACK_MAGIC, sizeof PACK_MAGIC) == 0;
}

std::string describe(size_t index, const PackEntry& entry) {
    return "entry " + std::to_string(index) + " \"" + printable_name(entry.name) + "\": ";
}

void check_name(const uint8_t* field, size_t index, const PackEntry& entry, std::vector<std::string>& problems) {
    if (entry.name.size() == PACK_NAME_BYTES) {
        problems.push_back(describe(index, entry) + "name is not zero-terminated within 24 bytes");
        return;
    }
    if (entry.name.empty()) {
        problems.push_back(describe(index, entry) + "empty name");
    } else if (!is_plain_entry_name(entry.name)) {
        problems.push_back(describe(index, entry) + "name is not FOLDER/FILE");
    }
    for (size_t i = entry.name.size() + 1; i < PACK_NAME_BYTES; ++i) {
        if (field[i] != 0) {
            problems.push_back(describe(index, entry) + "non-zero byte after the name's terminator");
            return;
        }
    }
}

// The step index a block leaves, from the one it starts with.
int index_after_codes(const uint8_t* code_bytes, size_t codes, int index) {
    for (size_t i = 0; i < codes; ++i) index = IMA_NEXT_INDEX_TABLE[index][ima_code_at(code_bytes, i) & 7];
    return index;
}

// The block headers and the pad nibble of one sound whose data lies inside
// the image. Each header must hold the step index the coder carried into it:
// 0 for the first block, then the one the block before ended with. A decoder
// that carries the index itself and one that reads it from the header then
// decode the same sound.
// Each problem starts with `about`, which names the entry where the pack's
// other problems are listed too.
void check_blocks(const uint8_t* sound, const PackEntry& entry, const std::string& about,
                  std::vector<std::string>& problems) {
    int carried = 0;  // below 0 when a bad index before leaves nothing to compare with
    const size_t n = entry.samples;
    for (ImaBlock span = first_ima_block(n); span.first < n; span = next_ima_block(span, n)) {
        const uint8_t* data = sound + span.offset;
        const size_t codes = span.codes;
        const size_t block = span.first / IMA_BLOCK_SAMPLES;
        const ImaBlockHeader header = read_ima_block_header(data);
        const int step_index = header.step_index;
        if (step_index > IMA_MAX_STEP_INDEX) {
            problems.push_back(about + format_text("block %zu has step index %d", block, step_index));
        } else if (carried >= 0 && step_index != carried) {
            problems.push_back(
                about + (block == 0 ? format_text("block 0 has step index %d, not 0", step_index)
                                    : format_text("block %zu has step index %d, not %d carried from the block before",
                                                  block, step_index, carried)));
        }
        if (header.reserved != 0) {
            problems.push_back(about + format_text("block %zu has a non-zero reserved byte", block));
        }
        if (codes % 2 == 1 && ima_code_at(data + IMA_BLOCK_HEADER_BYTES, codes) != 0) {
            problems.push_back(about + format_text("block %zu has a non-zero pad nibble", block));
        }
        carried =
            step_index > IMA_MAX_STEP_INDEX ? -1 : index_after_codes(data + IMA_BLOCK_HEADER_BYTES, codes, step_index);
    }
}

// The header's fields, and whether the table lies inside the file: where
// the table ends, or nullopt when there is no table to read. The header of
// a pack starts with its magic; anything else is some other file.
std::optional<uint64_t> check_header(const uint8_t* image, size_t size, PackCheck& check) {
    std::vector<std::string>& problems = check.problems;
    if (!has_pack_header(image, size)) {
        check.is_pack = false;
        problems.push_back(NOT_A_PACK);
        return std::nullopt;
    }
    const PackHeader header = read_header(image);
    // 64 bits: a count near 2^32 must not wrap the table's end back into the file.
    const uint64_t table_end = pack_data_offset(header.entry_count);
    if (header.table_offset != PACK_HEADER_BYTES) {
        problems.push_back(format_text("table offset is %u, not 16", header.table_offset));
    }
    if (header.data_offset != table_end) {
        problems.push_back(format_text("data offset is %u, not %llu for %u entries", header.data_offset,
                                       static_cast<unsigned long long>(table_end), header.entry_count));
    }
    if (table_end > size) {
        problems.push_back(
            format_text("table of %u entries runs past the end of the %zu-byte file", header.entry_count, size));
        return std::nullopt;
    }
    if (size % 4 != 0) problems.push_back(format_text("file length %zu is not a multiple of 4", size));
    return table_end;
}

// The entries of a table that lies inside the file, their names and their order.
void read_table(const uint8_t* image, PackCheck& check) {
    const uint32_t entry_count = read_header(image).entry_count;
    check.entries.reserve(entry_count);
    for (size_t i = 0; i < entry_count; ++i) {
        const uint8_t* field = image + PACK_HEADER_BYTES + PACK_ENTRY_BYTES * i;
        check.entries.push_back(read_entry(field));
        check_name(field + ENTRY_NAME_AT, i, check.entries.back(), check.problems);
        if (i > 0 && check.entries[i - 1].name > check.entries[i].name) {
            check.problems.push_back(describe(i, check.entries[i]) + "out of order after \"" +
                                     printable_name(check.entries[i - 1].name) + "\"");
        }
    }
}

// Each sound's size, alignment and place, and the block headers of one that
// lies in the data region; returns the sounds that do, to check how they tile it.
std::vector<const PackEntry*> check_sounds(const uint8_t* image, size_t size, uint64_t table_end, PackCheck& check) {
    std::vector<std::string>& problems = check.problems;
    std::vector<const PackEntry*> placed;
    for (size_t i = 0; i < check.entries.size(); ++i) {
        const PackEntry& entry = check.entries[i];
        const uint64_t expected_size = ima_coded_size(entry.samples);
        if (entry.size != expected_size) {
            const std::string samples = count_of(entry.samples, "sample takes", "samples take");
            problems.push_back(describe(i, entry) + format_text("size is %u, but %s %llu bytes", entry.size,
                                                                samples.c_str(),
                                                                static_cast<unsigned long long>(expected_size)));
        }
        if (entry.offset % 4 != 0) {
            problems.push_back(describe(i, entry) + format_text("offset %u is not a multiple of 4", entry.offset));
        }
        // 64 bits: an offset near 2^32 plus a size must not wrap back into the file.
        if (entry.offset < table_end || uint64_t{entry.offset} + entry.size > size) {
            problems.push_back(describe(i, entry) + format_text("data at %u, %u bytes, lies outside the data region",
                                                                entry.offset, entry.size));
            continue;
        }
        if (entry.size == expected_size) check_blocks(image + entry.offset, entry, describe(i, entry), problems);
        placed.push_back(&entry);
    }
    return placed;
}

// Taken by offset (a sound without data before one that starts at the same
// place), each sound must begin where the one before ended, fill included,
// and the last one's fill must end the file.
void check_tiling(const uint8_t* image, size_t size, uint64_t table_end, std::vector<const PackEntry*> placed,
                  PackCheck& check) {
    std::vector<std::string>& problems = check.problems;
    std::stable_sort(placed.begin(), placed.end(), [](const PackEntry* a, const PackEntry* b) {
        return a->offset != b->offset ? a->offset < b->offset : a->size < b->size;
    });
    uint64_t cursor = table_end;
    for (const PackEntry* entry : placed) {
        const size_t index = static_cast<size_t>(entry - check.entries.data());
        if (entry->offset < cursor) {
            problems.push_back(describe(index, *entry) +
                               format_text("data at %u overlaps the sound before it", entry->offset));
        } else if (entry->offset > cursor) {
            problems.push_back(format_text("%llu bytes at %llu belong to no sound",
                                           static_cast<unsigned long long>(entry->offset - cursor),
                                           static_cast<unsigned long long>(cursor)));
        }
        const uint64_t data_end = uint64_t{entry->offset} + entry->size;
        const uint64_t fill_end = std::min<uint64_t>((data_end + 3) & ~uint64_t{3}, size);
        for (uint64_t at = data_end; at < fill_end; ++at) {
            if (image[at] != 0) {
                problems.push_back(describe(index, *entry) + "fill after the data is not zero");
                break;
            }
        }
        cursor = std::max(cursor, fill_end);
    }
    if (cursor < size) {
        problems.push_back(format_text("%llu bytes at %llu belong to no sound",
                                       static_cast<unsigned long long>(size - cursor),
                                       static_cast<unsigned long long>(cursor)));
    }
}

// What is wrong with one record and its data, judged alone; the sharing of
// data is judged after, among the entries this finds whole.
EntryDamage own_damage(const uint8_t* image, size_t size, uint64_t table_end, const PackEntry& entry) {
    if (entry.name.size() == PACK_NAME_BYTES || !is_plain_entry_name(entry.name)) return EntryDamage::name_not_plain;
    if (entry.size != ima_coded_size(entry.samples)) return EntryDamage::record_damaged;
    if (entry.size == 0) return EntryDamage::none;
    if (entry.offset % 4 != 0) return EntryDamage::record_damaged;
    // 64 bits: an offset near 2^32 plus a size must not wrap back into the file.
    if (uint64_t{entry.offset} + entry.size > size) return EntryDamage::data_past_end;
    if (entry.offset < table_end) return EntryDamage::data_in_table;
    if (!entry_decodes(image, size, entry)) return EntryDamage::undecodable;
    return EntryDamage::none;
}

// Marks every whole entry with data whose bytes overlap another's. Taken by
// offset, an entry overlaps one before it exactly when it starts before the
// furthest end so far; the entry that reached that end overlaps it too.
void mark_shared_data(std::vector<JudgedEntry>& entries) {
    std::vector<JudgedEntry*> with_data;
    for (JudgedEntry& judged : entries) {
        if (judged.damage == EntryDamage::none && judged.entry.size > 0) with_data.push_back(&judged);
    }
    std::stable_sort(with_data.begin(), with_data.end(),
                     [](const JudgedEntry* a, const JudgedEntry* b) { return a->entry.offset < b->entry.offset; });
    JudgedEntry* furthest = nullptr;
    uint64_t furthest_end = 0;
    for (JudgedEntry* judged : with_data) {
        const uint64_t end = uint64_t{judged->entry.offset} + judged->entry.size;
        if (furthest != nullptr && judged->entry.offset < furthest_end) {
            judged->damage = EntryDamage::data_shared;
            furthest->damage = EntryDamage::data_shared;
        }
        if (furthest == nullptr || end > furthest_end) {
            furthest = judged;
            furthest_end = end;
        }
    }
}

}  // namespace

PackSalvage salvage_pack(const uint8_t* image, size_t size) {
    PackSalvage salvage;
    if (!has_pack_header(image, size)) return salvage;
    salvage.is_pack = true;
    const uint64_t counted = read_header(image).entry_count;
    const uint64_t inside = std::min<uint64_t>(counted, (size - PACK_HEADER_BYTES) / PACK_ENTRY_BYTES);
    salvage.records_cut = counted - inside;
    const uint64_t table_end = pack_data_offset(counted);
    salvage.entries.reserve(inside);
    for (size_t i = 0; i < inside; ++i) {
        const PackEntry entry = read_entry(image + PACK_HEADER_BYTES + PACK_ENTRY_BYTES * i);
        JudgedEntry judged{entry, own_damage(image, size, table_end, entry), {}};
        // Decodable is not the same as intact: a hole or a stray byte in the
        // data shows as a block header the coder could not have written.
        if (judged.damage == EntryDamage::none && entry.size > 0) {
            std::vector<std::string> block_problems;
            check_blocks(image + entry.offset, entry, "", block_problems);
            if (!block_problems.empty()) judged.doubt = block_problems.front();
        }
        salvage.entries.push_back(std::move(judged));
    }
    mark_shared_data(salvage.entries);
    return salvage;
}

bool is_plain_entry_name(const std::string& name) {
    const size_t slash = name.find('/');
    if (slash == std::string::npos || name.find('/', slash + 1) != std::string::npos) return false;
    for (const std::string& part : {name.substr(0, slash), name.substr(slash + 1)}) {
        if (part.empty() || part == "." || part == "..") return false;
    }
    return true;
}

PackCheck check_pack(const uint8_t* image, size_t size) {
    PackCheck check;
    const std::optional<uint64_t> table_end = check_header(image, size, check);
    if (!table_end) return check;
    read_table(image, check);
    const std::vector<const PackEntry*> placed = check_sounds(image, size, *table_end, check);
    check_tiling(image, size, *table_end, placed, check);
    return check;
}

bool entry_decodes(const uint8_t* image, size_t size, const PackEntry& entry) {
    // A sound without samples reads nothing, wherever it points.
    if (entry.samples == 0) return entry.size == 0;
    return uint64_t{entry.offset} + entry.size <= size &&
           ima_blocks_decodable(image + entry.offset, entry.size, entry.samples);
}

DecodeResult decode_entry(const uint8_t* image, size_t size, const PackEntry& entry, MonoSamples& samples) {
    // The size must match the sample count before anything is allocated for them.
    if (!entry_decodes(image, size, entry)) return DecodeResult::damaged;
    samples.resize(entry.samples);
    if (entry.samples == 0) return DecodeResult::decoded;
    return decode_ima_blocks(image + entry.offset, entry.size, entry.samples, samples.data()) ? DecodeResult::decoded
                                                                                              : DecodeResult::damaged;
}

UnmatchedEntries unmatched_entries(const std::vector<PackEntry>& entries) {
    UnmatchedEntries unmatched;
    for (const PackEntry& entry : entries) unmatched.by_name.emplace(entry.name, &entry);
    return unmatched;
}

const PackEntry* take_entry(UnmatchedEntries& unmatched, const std::string& name) {
    // The first of equal keys: multimap keeps them in the order they went in.
    const auto match = unmatched.by_name.lower_bound(name);
    if (match == unmatched.by_name.end() || match->first != name) return nullptr;
    const PackEntry* entry = match->second;
    unmatched.by_name.erase(match);
    return entry;
}
