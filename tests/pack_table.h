// Reads a pack's entry table back for checks.
#pragma once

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
        rows.push_back({std::string(name, strnlen(name, 24)), read_u32le(&pack[at + 24]), read_u32le(&pack[at + 28]),
                        read_u32le(&pack[at + 32])});
    }
    return rows;
}
