// Reading a sound pack that came from anywhere: every field is checked against
// the file before it is used.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "mono_samples.h"

struct PackTableEntry {
    std::string name;  // the bytes before the terminating zero (all 24 when there is none)
    uint32_t offset;
    uint32_t size;
    uint32_t samples;
};

struct PackCheck {
    std::vector<PackTableEntry> entries;  // in table order; empty when the table can't be read
    std::vector<std::string> problems;    // one line each; none means a reader can rely on every byte
};

// Checks everything a reader relies on: header, table, names and their order,
// each sound's size, place and block headers, and that the sounds with their
// zero fill tile the data region exactly.
PackCheck check_pack(const uint8_t* image, size_t size);

// Whether a name is FOLDER/FILE with two parts that are neither empty nor
// "." or "..": the only names that can become a path below a folder without
// leaving it.
bool is_plain_entry_name(const std::string& name);

enum class DecodeResult { decoded, damaged, out_of_memory };

// Decodes one entry of the image. `damaged` when its data is not inside the
// image or can't be decoded; never reads outside the image.
DecodeResult decode_entry(const uint8_t* image, size_t size, const PackTableEntry& entry, MonoSamples& samples);

// A name as safe text: bytes below 0x20, 0x7F and backslash become \xNN.
std::string printable_name(const std::string& name);
