// The sound pack: a 16-byte header, a name-sorted table of 36-byte entries and
// the IMA ADPCM data of every sound, all integers 32-bit little-endian.
//
// PackBuilder collects the coded sounds in memory during the run; write_pack
// writes the whole file once at the end.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "mono_samples.h"
#include "platform/platform.h"

// The folders of a game's USA folder that hold its sounds, walked in this order.
inline constexpr const char* SCAN_FOLDERS[] = {"SOUND", "VOICE"};
inline constexpr char PACK_MAGIC[4] = {'R', 'S', 'P', '1'};
inline constexpr size_t PACK_HEADER_BYTES = 16;
inline constexpr size_t PACK_ENTRY_BYTES = 36;
inline constexpr size_t PACK_NAME_BYTES = 24;  // at most 23 name bytes and a terminating zero
// Offsets and sizes are 32-bit, so every byte of a pack must lie below 4 GiB.
inline constexpr uint64_t PACK_SIZE_LIMIT = uint64_t{1} << 32;

struct PackEntry {
    char name[PACK_NAME_BYTES];  // zero-filled after the name
    uint32_t offset;             // from the start of the data region until the pack is written
    uint32_t size;               // coded bytes, without the zero fill after them
    uint32_t samples;
};

struct PackBuilder {
    // The data region in walk order; its size is a multiple of 4 between sounds.
    std::vector<uint8_t> region;
    std::vector<PackEntry> entries;  // in the order the sounds were added
    // The pack must stay smaller than this; tests lower it to reach the limit cheaply.
    uint64_t size_limit = PACK_SIZE_LIMIT;
};

// One sound as the pack stores it: its IMA ADPCM blocks and its sample count.
struct CodedSound {
    std::vector<uint8_t> bytes;  // ima_coded_size(samples) bytes
    uint64_t samples = 0;
};

enum class ImaCoder {
    plain,   // the reference coder's greedy choice, sample by sample
    search,  // the search coder: the same stream, closer to the samples, slower
};

// Codes `samples` with the chosen coder; `plain_source` as for
// encode_ima_blocks_best. Returns nullopt only when the buffers can't be allocated.
std::optional<CodedSound> code_sound(const MonoSamples& samples, ImaCoder coder,
                                     const MonoSamples* plain_source = nullptr);

enum class AddResult { added, too_big, out_of_memory };

// Appends the coded sound to the data region and an entry named `name` (at
// most 23 bytes). Refuses, changing nothing, a sound that would take the pack
// to size_limit or beyond, or whose room can't be allocated.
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
