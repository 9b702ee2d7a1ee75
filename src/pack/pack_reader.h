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
    std::vector<PackEntry> entries;  // in table order; empty when the table can't be read
    std::vector<std::string> problems;    // one line each; none means a reader can rely on every byte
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

enum class DecodeResult { decoded, damaged };

// Decodes one entry of the image. `damaged` when its data is not inside the
// image or can't be decoded; never reads outside the image.
DecodeResult decode_entry(const uint8_t* image, size_t size, const PackEntry& entry, MonoSamples& samples);

// A checked pack's entries by name, each to be taken once. Equal names keep
// the walk's order in the table, so the n-th file of a name meets the n-th
// entry of that name.
struct UnmatchedEntries {
    std::multimap<std::string, const PackEntry*> by_name;
};

UnmatchedEntries unmatched_entries(const std::vector<PackEntry>& entries);

// The first entry of that name not yet taken, now taken; nullptr when there is none.
const PackEntry* take_entry(UnmatchedEntries& unmatched, const std::string& name);
