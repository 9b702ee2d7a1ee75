// A pack read whole from a file and checked, as both programs take one: the
// tonepak commands and tonebin's --reuse.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "pack/pack_reader.h"
#include "platform/platform.h"

struct LoadedPack {
    std::vector<uint8_t> image;
    PackCheck check;
    FileId id;  // the file read, so nothing written replaces it
};

// How loading went: `read` unless the file couldn't be read (nothing more is
// done then); for a file read but damaged, the first problem the check found
// (every one is in the pack's check).
struct PackLoad {
    ReadResult read = ReadResult::read;
    std::optional<std::string> first_problem;
};

inline bool loaded(const PackLoad& load) { return load.read == ReadResult::read && !load.first_problem; }

// Reads the whole file at `path` (a pack is below 4 GiB), its identity with
// it, and checks it; only a pack that passes every check is to be relied on.
PackLoad load_pack(const std::string& path, LoadedPack& pack);
