// Reading a sound pack that came from anywhere: every field is checked against
// the file before it is used.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "common/mono_samples.h"
#include "pack/pack_format.h"

struct PackCheck {
    // False for a file too short for a pack's header or without its magic:
    // no pack at all, whose one problem is NOT_A_PACK.
    bool is_pack = true;
    std::vector<PackEntry> entries;     // in table order; empty when the table can't be read
    std::vector<std::string> problems;  // one line each; none means a reader can rely on every byte
};

inline constexpr const char* NOT_A_PACK = "not a sound pack";

// Checks everything a reader relies on: header, table, names and their order,
// each sound's size, place and block headers, and that the sounds with their
// zero fill tile the data region exactly.
PackCheck check_pack(const uint8_t* image, size_t size);

// Whether a name is FOLDER/FILE with two parts that are neither empty nor
// "." or "..": the only names that can become a path below a folder without
// leaving it.
bool is_plain_entry_name(const std::string& name);

// Whether decode_entry decodes the entry: its data inside the image, as many
// bytes as its samples take, no block header's step index above 88; an entry
// of no samples and no bytes decodes wherever it points.
bool entry_decodes(const uint8_t* image, size_t size, const PackEntry& entry);

enum class DecodeResult { decoded, damaged };

// Decodes one entry of the image. `damaged` unless entry_decodes; never reads
// outside the image.
DecodeResult decode_entry(const uint8_t* image, size_t size, const PackEntry& entry, MonoSamples& samples);

// What keeps an entry of a damaged pack from being taken as it is, judged on
// its own record and data alone; `none` for a whole entry.
enum class EntryDamage {
    none,
    name_not_plain,  // not zero-terminated, or not FOLDER/FILE (is_plain_entry_name)
    record_damaged,  // its size is not what its samples take, or its offset is not a multiple of 4
    data_past_end,   // its data runs past the end of the file
    data_in_table,   // its data starts inside the header or the table the header counts
    undecodable,     // a block header's step index is above 88
    data_shared,     // its data overlaps the data of another entry that is otherwise whole
};

struct JudgedEntry {
    PackEntry entry;
    EntryDamage damage = EntryDamage::none;
    // For a whole entry, the first thing wrong in its block headers (a step
    // index other than the one carried in, a stray byte): it decodes, but its
    // sound may not be the one that was packed. Empty when nothing is.
    std::string doubt;
};

// What can be taken from a pack that may be damaged or cut short.
struct PackSalvage {
    bool is_pack = false;              // a whole header with the pack's magic; nothing is judged without it
    std::vector<JudgedEntry> entries;  // every record that lies whole inside the file, in table order
    uint64_t records_cut = 0;          // records the header counts that lie, wholly or partly, past the end of the file
};

// Judges every record of the image on its own: the header's entry count is
// taken only as far as the file holds records, and an entry without data
// (0 samples) is whole whatever its offset. Two entries' data that overlap
// condemn both, unless one of them is damaged otherwise. For a pack that
// check_pack passes, every entry is whole.
PackSalvage salvage_pack(const uint8_t* image, size_t size);

// A checked pack's entries by name, each to be taken once. Equal names keep
// the walk's order in the table, so the n-th file of a name meets the n-th
// entry of that name.
struct UnmatchedEntries {
    std::multimap<std::string, const PackEntry*> by_name;
};

UnmatchedEntries unmatched_entries(const std::vector<PackEntry>& entries);

// The first entry of that name not yet taken, now taken; nullptr when there is none.
const PackEntry* take_entry(UnmatchedEntries& unmatched, const std::string& name);
