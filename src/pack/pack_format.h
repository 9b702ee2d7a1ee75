// The sound pack's layout, stated once (docs/pack-format.md): a 16-byte
// header, a table of 36-byte entries sorted by name, then the IMA ADPCM data
// of every sound (ima/ima_adpcm.h gives the block geometry). Every integer is
// 32-bit little-endian.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "common/byte_order.h"

inline constexpr char PACK_MAGIC[4] = {'R', 'S', 'P', '1'};
inline constexpr size_t PACK_HEADER_BYTES = 16;
inline constexpr size_t PACK_ENTRY_BYTES = 36;
inline constexpr size_t PACK_NAME_BYTES = 24;  // at most 23 name bytes and a terminating zero
inline constexpr size_t PACK_MAX_NAME_BYTES = PACK_NAME_BYTES - 1;
// Offsets and sizes are 32-bit, so every byte of a pack must lie below 4 GiB.
inline constexpr uint64_t PACK_SIZE_LIMIT = uint64_t{1} << 32;
// Every sound of a pack is mono at this rate.
inline constexpr uint32_t PACK_SAMPLE_RATE = 22050;

// Where each field lies in the header and in an entry.
inline constexpr size_t HEADER_MAGIC_AT = 0;
inline constexpr size_t HEADER_ENTRY_COUNT_AT = 4;
inline constexpr size_t HEADER_TABLE_OFFSET_AT = 8;
inline constexpr size_t HEADER_DATA_OFFSET_AT = 12;
inline constexpr size_t ENTRY_NAME_AT = 0;
inline constexpr size_t ENTRY_OFFSET_AT = 24;
inline constexpr size_t ENTRY_SIZE_AT = 28;
inline constexpr size_t ENTRY_SAMPLES_AT = 32;

struct PackHeader {
    uint32_t entry_count = 0;
    uint32_t table_offset = 0;  // always PACK_HEADER_BYTES
    uint32_t data_offset = 0;   // pack_data_offset(entry_count)
};

struct PackEntry {
    std::string name;     // the bytes before the terminating zero (all 24 when there is none)
    uint32_t offset = 0;  // of the sound's coded data in the file
    uint32_t size = 0;    // coded bytes, without the zero fill after them
    uint32_t samples = 0;
};

// Where the data region starts: right after the table.
inline uint64_t pack_data_offset(uint64_t entry_count) { return PACK_HEADER_BYTES + PACK_ENTRY_BYTES * entry_count; }

// Writes the header of a pack of `entry_count` entries at `at` (PACK_HEADER_BYTES).
inline void write_header(uint8_t* at, uint32_t entry_count) {
    std::memcpy(at + HEADER_MAGIC_AT, PACK_MAGIC, sizeof PACK_MAGIC);
    write_u32le(at + HEADER_ENTRY_COUNT_AT, entry_count);
    write_u32le(at + HEADER_TABLE_OFFSET_AT, static_cast<uint32_t>(PACK_HEADER_BYTES));
    write_u32le(at + HEADER_DATA_OFFSET_AT, static_cast<uint32_t>(pack_data_offset(entry_count)));
}

// Reads the header's numbers from PACK_HEADER_BYTES at `at`; the magic is the caller's to check.
inline PackHeader read_header(const uint8_t* at) {
    return {read_u32le(at + HEADER_ENTRY_COUNT_AT), read_u32le(at + HEADER_TABLE_OFFSET_AT),
            read_u32le(at + HEADER_DATA_OFFSET_AT)};
}

// Writes one entry at `at` (PACK_ENTRY_BYTES): the name (at most 23 bytes) zero-filled to 24.
inline void write_entry(uint8_t* at, const PackEntry& entry) {
    std::memset(at + ENTRY_NAME_AT, 0, PACK_NAME_BYTES);
    std::memcpy(at + ENTRY_NAME_AT, entry.name.data(),
                entry.name.size() < PACK_NAME_BYTES ? entry.name.size() : PACK_MAX_NAME_BYTES);
    write_u32le(at + ENTRY_OFFSET_AT, entry.offset);
    write_u32le(at + ENTRY_SIZE_AT, entry.size);
    write_u32le(at + ENTRY_SAMPLES_AT, entry.samples);
}

// Reads one entry from PACK_ENTRY_BYTES at `at`.
inline PackEntry read_entry(const uint8_t* at) {
    const char* name = reinterpret_cast<const char*>(at + ENTRY_NAME_AT);
    return {std::string(name, strnlen(name, PACK_NAME_BYTES)), read_u32le(at + ENTRY_OFFSET_AT),
            read_u32le(at + ENTRY_SIZE_AT), read_u32le(at + ENTRY_SAMPLES_AT)};
}
