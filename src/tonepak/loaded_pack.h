// How tonepak words a pack it can't take (pack/pack_file.h loads it).
#pragma once

#include <string>

#include "pack/pack_file.h"

// Loads the pack, and says why when it can't be read ("tonepak: can't read
// PATH"); `false` then.
bool read_pack_file(const std::string& path, LoadedPack& pack);

// Loads the pack: every command but check works only on a pack that passes
// every check, and says so for one that doesn't.
bool load_sound_pack(const std::string& path, LoadedPack& pack);
