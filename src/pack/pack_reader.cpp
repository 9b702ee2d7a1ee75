#include "pack/pack_reader.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <new>

#include "byte_order.h"
#include "pack/ima_adpcm.h"
#include "pack/pack_builder.h"

// Lets GCC and Clang check each pattern against its arguments. MinGW names the
// printf family its headers chose, which takes %zu as everywhere else.
#if defined(__MINGW_PRINTF_FORMAT)
#define CHECKED_PRINTF(pattern_index, first_argument) \
    __attribute__((format(__MINGW_PRINTF_FORMAT, pattern_index, first_argument)))
#elif defined(__GNUC__)
#define CHECKED_PRINTF(pattern_index, first_argument) __attribute__((format(printf, pattern_index, first_argument)))
#else
#define CHECKED_PRINTF(pattern_index, first_argument)
#endif

namespace {

std::string format(const char* pattern, ...) CHECKED_PRINTF(1, 2);

std::string format(const char* pattern, ...) {
    char line[256];
    va_list args;
    va_start(args, pattern);
    std::vsnprintf(line, sizeof line, pattern, args);
    va_end(args);
    return line;
}

std::string describe(size_t index, const PackTableEntry& entry) {
    return "entry " + std::to_string(index) + " \"" + printable_name(entry.name) + "\": ";
}

void check_name(const uint8_t* field, size_t index, const PackTableEntry& entry, std::vector<std::string>& problems) {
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
int index_after_codes(const uint8_t* nibbles, size_t codes, int index) {
    for (size_t i = 0; i < codes; ++i) {
        const uint8_t code = (i % 2 == 0) ? (nibbles[i / 2] & 0x0F) : (nibbles[i / 2] >> 4);
        index = IMA_NEXT_INDEX_TABLE[index][code & 7];
    }
    return index;
}

// The block headers and the pad nibble of one sound whose data lies inside
// the image. Each header must hold the step index the coder carried into it:
// 0 for the first block, then the one the block before ended with. A decoder
// that carries the index itself and one that reads it from the header then
// decode the same sound.
void check_blocks(const uint8_t* data, size_t index, const PackTableEntry& entry, std::vector<std::string>& problems) {
    size_t cursor = 0;
    int carried = 0;  // below 0 when a bad index before leaves nothing to compare with
    while (cursor < entry.samples) {
        const size_t codes = ima_block_codes(entry.samples - cursor);
        const size_t block = cursor / IMA_BLOCK_SAMPLES;
        const int step_index = data[2];
        if (step_index > IMA_MAX_STEP_INDEX) {
            problems.push_back(describe(index, entry) + format("block %zu has step index %d", block, step_index));
        } else if (carried >= 0 && step_index != carried) {
            problems.push_back(describe(index, entry) +
                               (block == 0 ? format("block 0 has step index %d, not 0", step_index)
                                           : format("block %zu has step index %d, not %d carried from the block before",
                                                    block, step_index, carried)));
        }
        if (data[3] != 0) problems.push_back(describe(index, entry) + format("block %zu has a non-zero reserved byte", block));
        const size_t bytes = ima_block_bytes(codes);
        if (codes % 2 == 1 && (data[bytes - 1] >> 4) != 0) {
            problems.push_back(describe(index, entry) + format("block %zu has a non-zero pad nibble", block));
        }
        carried = step_index > IMA_MAX_STEP_INDEX ? -1 : index_after_codes(data + IMA_BLOCK_HEADER_BYTES, codes, step_index);
        data += bytes;
        cursor += 1 + codes;
    }
}

}  // namespace

std::string printable_name(const std::string& name) {
    std::string out;
    for (const char c : name) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x20 || byte == 0x7F || byte == '\\') {
            out += format("\\x%02X", byte);
        } else {
            out += c;
        }
    }
    return out;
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
    std::vector<std::string>& problems = check.problems;
    if (size < PACK_HEADER_BYTES) {
        problems.push_back(format("file of %zu bytes is too short for a pack header", size));
        return check;
    }
    if (std::memcmp(image, PACK_MAGIC, sizeof PACK_MAGIC) != 0) problems.push_back("magic is not \"RSP1\"");
    const uint32_t entry_count = read_u32le(image + 4);
    const uint32_t table_offset = read_u32le(image + 8);
    const uint32_t data_offset = read_u32le(image + 12);
    const uint64_t table_end = PACK_HEADER_BYTES + uint64_t{PACK_ENTRY_BYTES} * entry_count;
    if (table_offset != PACK_HEADER_BYTES) {
        problems.push_back(format("table offset is %u, not 16", table_offset));
    }
    if (data_offset != table_end) {
        problems.push_back(format("data offset is %u, not %llu for %u entries", data_offset,
                                  static_cast<unsigned long long>(table_end), entry_count));
    }
    if (table_end > size) {
        problems.push_back(format("table of %u entries runs past the end of the %zu-byte file", entry_count, size));
        return check;
    }
    if (size % 4 != 0) problems.push_back(format("file length %zu is not a multiple of 4", size));

    check.entries.reserve(entry_count);
    for (size_t i = 0; i < entry_count; ++i) {
        const uint8_t* field = image + PACK_HEADER_BYTES + PACK_ENTRY_BYTES * i;
        const char* name = reinterpret_cast<const char*>(field);
        check.entries.push_back({std::string(name, strnlen(name, PACK_NAME_BYTES)), read_u32le(field + 24),
                                 read_u32le(field + 28), read_u32le(field + 32)});
        check_name(field, i, check.entries.back(), problems);
        if (i > 0 && check.entries[i - 1].name > check.entries[i].name) {
            problems.push_back(describe(i, check.entries[i]) + "out of order after \"" +
                               printable_name(check.entries[i - 1].name) + "\"");
        }
    }

    // Sounds whose data lies in the region, to check how they tile it.
    std::vector<const PackTableEntry*> placed;
    for (size_t i = 0; i < check.entries.size(); ++i) {
        const PackTableEntry& entry = check.entries[i];
        const uint64_t expected_size = ima_coded_size(entry.samples);
        if (entry.size != expected_size) {
            problems.push_back(describe(i, entry) + format("size is %u, but %u samples take %llu bytes", entry.size,
                                                           entry.samples, static_cast<unsigned long long>(expected_size)));
        }
        if (entry.offset % 4 != 0) problems.push_back(describe(i, entry) + format("offset %u is not a multiple of 4", entry.offset));
        if (entry.offset < table_end || uint64_t{entry.offset} + entry.size > size) {
            problems.push_back(describe(i, entry) + format("data at %u, %u bytes, lies outside the data region", entry.offset, entry.size));
            continue;
        }
        if (entry.size == expected_size) check_blocks(image + entry.offset, i, entry, problems);
        placed.push_back(&entry);
    }

    // Taken by offset (a sound without data before one that starts at the same
    // place), each sound must begin where the one before ended, fill included.
    std::stable_sort(placed.begin(), placed.end(), [](const PackTableEntry* a, const PackTableEntry* b) {
        return a->offset != b->offset ? a->offset < b->offset : a->size < b->size;
    });
    uint64_t cursor = table_end;
    for (const PackTableEntry* entry : placed) {
        const size_t index = static_cast<size_t>(entry - check.entries.data());
        if (entry->offset < cursor) {
            problems.push_back(describe(index, *entry) + format("data at %u overlaps the sound before it", entry->offset));
        } else if (entry->offset > cursor) {
            problems.push_back(format("%llu bytes at %llu belong to no sound", static_cast<unsigned long long>(entry->offset - cursor),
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
        problems.push_back(format("%llu bytes at %llu belong to no sound", static_cast<unsigned long long>(size - cursor),
                                  static_cast<unsigned long long>(cursor)));
    }
    return check;
}

DecodeResult decode_entry(const uint8_t* image, size_t size, const PackTableEntry& entry, MonoSamples& samples) {
    // The size must match the sample count before anything is allocated for them.
    if (uint64_t{entry.offset} + entry.size > size || entry.size != ima_coded_size(entry.samples)) {
        return DecodeResult::damaged;
    }
    try {
        samples.resize(entry.samples);
    } catch (const std::bad_alloc&) {
        return DecodeResult::out_of_memory;
    }
    return decode_ima_blocks(image + entry.offset, entry.size, entry.samples, samples.data()) ? DecodeResult::decoded
                                                                                             : DecodeResult::damaged;
}
