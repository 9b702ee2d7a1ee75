// A pack read whole from a file and checked, as both programs take one: the
// tonepak commands and tonebin's --reuse.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "pack/pack_reader.h"
#include "platform/platform.h"

struct LoadedPack {
    std::vector<uint8_t> image;
    PackCheck check;
    FileId id;  // the file read, so nothing written replaces it
};

// Reads the whole file at `path` (a pack is below 4 GiB), its identity with
// it, and checks it; only a pack that passes every check is to be relied on.
// Returns why the file couldn't be read, if it couldn't; nothing more is done then.
FileFailure read_and_check_pack(const std::string& path, LoadedPack& pack);

// What both programs say of a file that is no sound pack at all, path shown printable.
std::string not_a_pack_message(const std::string& path);
