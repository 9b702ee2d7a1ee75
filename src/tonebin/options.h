// tonebin's command line: options, then the game's USA folder and the pack.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "command_line/command_line.h"
#include "pack/pack_format.h"
#include "tonebin/sound_coding.h"

inline constexpr const char* TONEBIN_USAGE = "tonebin <game's USA folder> <out SOUND.PAK>\n";
inline constexpr unsigned MAX_JOBS = 256;

struct RunOptions {
    std::string usa_folder;
    std::string pack_path;
    SoundCoding coding;
    WavFormats formats = WavFormats::plain;  // --convert
    bool strict = false;                     // --strict: a skipped file fails the run
    unsigned jobs = 1;
    std::optional<std::string> reused_pack_path;  // --reuse
    // The pack must stay smaller than this; tests lower it to reach the limit cheaply.
    uint64_t pack_size_limit = PACK_SIZE_LIMIT;
};

// Reads the arguments (program name excluded): every argument before the last
// two is an option (or `--`), and the last two are always the two paths, so a
// call with two arguments means what it always has. Options are those of
// --help, each value also after = (--jobs=2). Returns the usage error of
// anything else, an empty path included.
std::optional<UsageError> read_options(const std::vector<std::string>& args, RunOptions& options);

// What --help prints, its options' rows made from their declarations.
std::string tonebin_help();

// tonebin's options for the page, in the order of --help, as a JSON array:
//   [{"name": "--reuse", "value": "text", "value_word": "OLD.PAK", "help": "keep OLD.PAK's codes ...",
//     "page": {"label": "Keep the codes of an old pack", "hint": "", "ticked": false}}, ...]
// "value" is "none", "text" or "number"; "help" is the help's text on one
// line; "page" is null for an option the page doesn't offer.
std::string page_options_json();
