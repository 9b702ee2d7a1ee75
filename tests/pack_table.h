// Reads a pack's entry table back for checks.
#pragma once

#include <algorithm>
#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include "common/byte_order.h"

struct TableRow {
    std::string name;
    uint32_t offset;
    uint32_t size;
    uint32_t samples;
};

inline bool operator==(const TableRow& a, const TableRow& b) {
    return a.name == b.name && a.offset == b.offset && a.size == b.size && a.samples == b.samples;
}

inline std::ostream& operator<<(std::ostream& out, const TableRow& row) {
    return out << row.name << " @" << row.offset << " size " << row.size << " samples " << row.samples;
}

// The rows of a pack's table; `pack` may be just the header and table.
inline std::vector<TableRow> table_of(const std::vector<uint8_t>& pack) {
    std::vector<TableRow> rows;
    if (pack.size() < 16) return rows;
    const uint32_t count = read_u32le(&pack[4]);
    for (size_t i = 0, at = 16; i < count && at + 36 <= pack.size(); ++i, at += 36) {
        const char* name = reinterpret_cast<const char*>(&pack[at]);
        rows.push_back({std::string(name, std::find(name, name + 24, '\0')), read_u32le(&pack[at + 24]),
                        read_u32le(&pack[at + 28]), read_u32le(&pack[at + 32])});
    }
    return rows;
}

// The coded bytes of one entry.
inline std::vector<uint8_t> entry_bytes(const std::vector<uint8_t>& pack, const TableRow& row) {
    return std::vector<uint8_t>(pack.begin() + row.offset, pack.begin() + row.offset + row.size);
}

// A fingerprint of a whole pack, for golden records.
inline uint64_t fnv1a(const std::vector<uint8_t>& bytes) {
    uint64_t hash = 14695981039346656037ull;
    for (uint8_t byte : bytes) hash = (hash ^ byte) * 1099511628211ull;
    return hash;
}
