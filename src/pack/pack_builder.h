// Building a sound pack: the coded sounds are collected in memory during the
// run, in walk order, and the whole file is written once at the end.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "ima/coded_sound.h"
#include "pack/pack_format.h"

struct PackBuilder {
    // The data region in walk order; its size is a multiple of 4 between sounds.
    std::vector<uint8_t> region;
    // In the order the sounds were added; offsets count from the start of the region.
    std::vector<PackEntry> entries;
    // The pack must stay smaller than this; tests lower it to reach the limit cheaply.
    uint64_t size_limit = PACK_SIZE_LIMIT;
};

enum class AddResult { added, too_big };

// Appends the coded sound to the data region and an entry named `name` (at
// most 23 bytes). Refuses, changing nothing, a sound that would take the pack
// to size_limit or beyond.
AddResult add_sound(PackBuilder& builder, const std::string& name, const CodedSound& sound);

uint32_t entry_count(const PackBuilder& builder);

// Length of the file that write_pack writes.
uint64_t file_size(const PackBuilder& builder);

// The header and the table: entries sorted by name byte by byte (stable, so
// equal names keep the order they were added in), offsets turned into file offsets.
std::vector<uint8_t> pack_head(const PackBuilder& builder);

// Writes the pack to `path` without ever leaving a partial pack there.
bool write_pack(const PackBuilder& builder, const std::string& path);

// The same through other file calls (platform/file_ops.h), for tests.
struct FileOps;
bool write_pack(const PackBuilder& builder, const std::string& path, const FileOps& ops);
