// Building a sound pack: the coded sounds are added in walk order, and the
// pack is put in place whole at the end. Where the data region goes meanwhile
// is the sink's business: held in memory, or written to the pack's temporary
// file as it grows, so memory does not grow with the pack
// (pack_file/pack_output.h makes both).
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "ima/coded_sound.h"
#include "pack/pack_format.h"

// Where the data region goes, and how the finished pack is put in place.
struct PackSink {
    // Takes a sound's coded bytes for `start` of the region, zero fill after
    // them up to `end`; the pack has `entries` entries with it. `region` is
    // the builder's, for a sink that holds the region in memory.
    std::function<void(std::vector<uint8_t>& region, uint64_t start, const CodedSound& sound, uint64_t end,
                       size_t entries)>
        put_sound;
    // Puts the pack in place: `head` (header and table), then the region of
    // `region_size` bytes. False when it can't, with nothing of it left behind.
    std::function<bool(const std::vector<uint8_t>& head, const std::vector<uint8_t>& region, uint64_t region_size)>
        finish;
    // Lets go of what was written so far; none for a sink that writes nothing before the end.
    std::function<void()> abandon;
};

// A sink that holds the region in memory and can't put a pack anywhere: for
// a pack that is only looked at, or written whole (pack_file/pack_output.h).
PackSink region_in_memory();

struct PackBuilder {
    // The data region in walk order, where the sink holds it in memory; its
    // size is a multiple of 4 between sounds.
    std::vector<uint8_t> region;
    uint64_t region_size = 0;
    // In the order the sounds were added; offsets count from the start of the region.
    std::vector<PackEntry> entries;
    // The pack must stay smaller than this; tests lower it to reach the limit cheaply.
    uint64_t size_limit = PACK_SIZE_LIMIT;
    PackSink sink = region_in_memory();
};

enum class AddResult { added, too_big };

// Appends the coded sound to the data region and an entry named `name` (at
// most 23 bytes). Refuses, changing nothing, a sound that would take the pack
// to size_limit or beyond.
AddResult add_sound(PackBuilder& builder, const std::string& name, const CodedSound& sound);

uint32_t entry_count(const PackBuilder& builder);

// Length of the pack's file.
uint64_t file_size(const PackBuilder& builder);

// The header and the table: entries sorted by name byte by byte (stable, so
// equal names keep the order they were added in), offsets turned into file offsets.
std::vector<uint8_t> pack_head(const PackBuilder& builder);

// Puts the pack in place through its sink, or returns false with nothing of
// it left behind.
bool finish_pack(PackBuilder& builder);

// Lets go of what the sink wrote so far; nothing when there is nothing.
void abandon_pack(PackBuilder& builder);
