// Reading the pack a tonepak command names.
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

// Reads the whole file, and its identity into `id` when given; prints
// "tonepak: can't read PATH" when it can't.
bool read_pack_file(const std::string& path, std::vector<uint8_t>& image, FileId* id = nullptr);

// Reads and checks the pack: every command but check works only on a pack
// that passes every check, and says so for one that doesn't.
bool load_sound_pack(const std::string& path, LoadedPack& pack);
