#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "pack/pack_builder.h"

// The whole tonebin run: walks USA/SOUND and USA/VOICE, packs every accepted
// WAV file and writes the pack. Takes the arguments without the program name;
// returns the process exit status. The pack must stay smaller than
// `pack_size_limit`; tests lower it to reach the limit cheaply.
int run_tonebin(const std::vector<std::string>& args, uint64_t pack_size_limit = PACK_SIZE_LIMIT);
