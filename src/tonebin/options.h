// tonebin's command line: options, then the game's USA folder and the pack.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "pack/pack_format.h"
#include "tonebin/coding_pool.h"

inline constexpr const char* TONEBIN_USAGE = "tonebin <game's USA folder> <out SOUND.PAK>\n";
inline constexpr unsigned MAX_JOBS = 256;

struct RunOptions {
    std::string usa_folder;
    std::string pack_path;
    SoundCoding coding;
    unsigned jobs = 1;
    std::optional<std::string> reused_pack_path;  // --reuse
    // The pack must stay smaller than this; tests lower it to reach the limit cheaply.
    uint64_t pack_size_limit = PACK_SIZE_LIMIT;
};

// Reads the arguments (program name excluded): every argument before the last
// two is an option, and the last two are always the two paths, so a call with
// two arguments means what it always has. Options are --best, --reuse OLD.PAK
// and --jobs N (1 to MAX_JOBS; by default the cores for --best, 1 otherwise).
// Returns false on anything else.
bool read_options(const std::vector<std::string>& args, RunOptions& options);
