// Building a sound pack: the coded sounds are added in walk order, and the
// pack is put in place whole at the end. The data region is either written to
// the pack's temporary file as it grows (streamed, so memory does not grow
// with the pack) or kept in memory, for an output that can't be written at
// chosen offsets.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "ima/coded_sound.h"
#include "pack/pack_format.h"
#include "platform/platform.h"

struct PackBuilder {
    // The data region in walk order, when kept in memory; its size is a
    // multiple of 4 between sounds.
    std::vector<uint8_t> region;
    uint64_t region_size = 0;
    // In the order the sounds were added; offsets count from the start of the region.
    std::vector<PackEntry> entries;
    // The pack must stay smaller than this; tests lower it to reach the limit cheaply.
    uint64_t size_limit = PACK_SIZE_LIMIT;
    // Streamed: the region goes to the temporary file after room for the head
    // of `reserved_entries` entries, and moves down over what is left unused.
    bool streamed = false;
    Replacement file;
    uint32_t reserved_entries = 0;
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

// Streams the pack to `path`, whose table will hold at most `most_entries`
// entries: true when streaming; false for a device or a pipe, whose pack is
// kept in memory. A temporary file that can't be made fails the pack when it
// is finished, as a write would.
bool stream_pack(PackBuilder& builder, const std::string& path, uint64_t most_entries);

// Puts the pack in place at `path` (where a streamed pack was started), or
// returns false with nothing of it left behind, one of the `inputs` being
// there included.
bool finish_pack(PackBuilder& builder, const std::string& path, const std::vector<FileId>& inputs);

// Removes what a streamed pack wrote so far; nothing when there is nothing.
void abandon_pack(PackBuilder& builder);
