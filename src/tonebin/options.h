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
inline constexpr const char* TONEBIN_HELP =
    "tonebin [OPTIONS] <game's USA folder> <out SOUND.PAK>\n"
    "\n"
    "Packs every WAV file directly inside the folder's SOUND and VOICE folders\n"
    "into one sound pack: mono, 22050 Hz, IMA ADPCM. Without options it takes\n"
    "PCM of 8 or 16 bits, mono or stereo, at 22050 or 44100 Hz, and skips\n"
    "every other .wav file with a message.\n"
    "\n"
    "Options (before the two paths):\n"
    "  --convert        also take 24- and 32-bit PCM, 32- and 64-bit float,\n"
    "                   A-law, mu-law and extensible headers, 1 to 8 channels\n"
    "                   (mixed by speaker), any rate from 8000 to 192000 Hz;\n"
    "                   44100 Hz low-passed instead of averaged in pairs\n"
    "  --strict         report every skipped file, then stop with status 1\n"
    "                   and write no pack\n"
    "  --best           better sound in the same format, slower (44100 Hz\n"
    "                   low-passed too)\n"
    "  --reuse OLD.PAK  keep OLD.PAK's codes of every sound that didn't change:\n"
    "                   its entry has the sound's length and decodes to it\n"
    "                   exactly, or closer than the plain coder's codes would;\n"
    "                   after the summary, name the sounds coded afresh and\n"
    "                   OLD.PAK's entries the new pack lost\n"
    "  --jobs N         code up to N sounds at once (1 to 256; default: the cores)\n"
    "  --               ends the options: what follows is the two paths\n"
    "  -h, --help       this text, alone\n"
    "  --version        the version, alone\n"
    "\n"
    "A value follows its option as the next argument or after =\n"
    "(--jobs 2 or --jobs=2).\n"
    "The exit status is 0 when the pack was written, 1 otherwise.\n"
    "tonepak info FILE.wav tells why a file was skipped.\n";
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
// call with two arguments means what it always has. Options are --best,
// --convert, --strict, --reuse OLD.PAK and --jobs N (1 to MAX_JOBS; by default
// the cores), each value also after = (--jobs=2). Returns the usage error of
// anything else, an empty path included.
std::optional<UsageError> read_options(const std::vector<std::string>& args, RunOptions& options);
