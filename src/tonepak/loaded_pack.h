// How tonepak words a pack it can't take (pack/pack_file.h loads it).
#pragma once

#include <string>

#include "pack/pack_file.h"

// Loads the pack, and says why when it can't be read ("tonepak: can't read
// PATH"); `false` then.
bool read_pack_file(const std::string& path, LoadedPack& pack);

// What a command does with a pack that check would not pass: refuse it, or
// take it as it is (extract --salvage), as long as it has a pack's header.
enum class DamagedPack { refused, taken };

// Loads the pack: every command but check works only on a pack that passes
// every check, and says so for one that doesn't, unless it takes such a pack.
bool load_sound_pack(const std::string& path, LoadedPack& pack, DamagedPack damaged = DamagedPack::refused);
