// The tonepak commands. Each takes its arguments as given and returns the
// process exit status: 0, or 1 when something could not be done.
#pragma once

#include <string>
#include <vector>

#include "platform/platform.h"
#include "tonepak/loaded_pack.h"
#include "wav/sound_input.h"

inline constexpr const char* TONEPAK_USAGE =
    "usage: tonepak list [--json] PACK\n"
    "       tonepak check [--json] PACK\n"
    "       tonepak extract [--force] [--salvage] PACK OUTDIR [NAME ...]\n"
    "       tonepak compare [--json] [--convert] PACK USA\n"
    "       tonepak report [--force] [--audio N] [--convert] PACK [USA] OUT.html\n"
    "       tonepak report [--force] [--audio N] OLD.PAK NEW.PAK OUT.html\n"
    "       tonepak info FILE.wav\n"
    "       tonepak --help | --version\n";
// What --help prints after the usage.
inline constexpr const char* TONEPAK_HELP_TEXT =
    "\n"
    "Lists, checks, extracts and compares the sound packs tonebin makes, and\n"
    "shows them as one page to see and hear in a browser.\n"
    "\n"
    "Commands:\n"
    "  list PACK        one line per entry: name, offset, size, samples, seconds;\n"
    "                   then the totals\n"
    "  check PACK       every problem a reader would trip over, then ok or\n"
    "                   N problems\n"
    "  extract PACK OUTDIR [NAME ...]\n"
    "                   every entry, or the named ones, as a 16-bit mono\n"
    "                   22050 Hz WAV file below OUTDIR, never over a file there,\n"
    "                   nor beside one whose name differs only in the case of\n"
    "                   a to z\n"
    "  compare PACK USA\n"
    "                   each entry's SNR against its WAV file, worst first\n"
    "  report PACK USA OUT.html\n"
    "                   one page to see and hear every entry against its WAV file\n"
    "  report PACK OUT.html\n"
    "                   the same page for the pack alone\n"
    "  report OLD.PAK NEW.PAK OUT.html\n"
    "                   one page to hold two voice sets side by side\n"
    "  info FILE.wav    a WAV file's format, and whether tonebin takes it\n"
    "\n"
    "Options (after the command, before its paths):\n"
    "  --json           list, check, compare: one JSON document instead of text\n"
    "  --force          extract, report: replace a file of the same name (for\n"
    "                   extract, in any case of a to z, keeping its spelling)\n"
    "  --salvage        extract: from a pack that check refuses, every entry\n"
    "                   whose record and data are whole; says why each other\n"
    "                   one is left out\n"
    "  --convert        compare, report: read the WAV files as\n"
    "                   tonebin --convert reads them\n"
    "  --audio N        report: keep the audio of only the N worst entries\n"
    "  --               ends the options: what follows are paths\n"
    "  -h, --help       this text, alone\n"
    "  --version        the version, alone\n"
    "\n"
    "A value follows its option as the next argument or after =\n"
    "(--audio 50 or --audio=50).\n"
    "A file that can't be read or written is named with the system's reason\n"
    "(tonepak: can't write OUT/SOUND/A.WAV: permission denied).\n"
    "The exit status is 0, 1 when something could not be done, 2 for a usage\n"
    "error.\n";

// What a command prints: lines for people, or one JSON document for programs.
enum class Output { text, json };

// One line per entry, then the totals.
int list_command(const std::string& pack_path, Output output);

// Every problem of the pack, then "ok" or their count.
int check_command(const std::string& pack_path, Output output);

// Every entry (or only the named ones) as a 16-bit mono WAV file below
// `out_folder`; with Placement::keep, never over a file that is there, and
// never beside one whose name differs only in the case of a to z. A damaged
// pack that is taken gives its whole entries and names the others.
int extract_command(const std::string& pack_path, const std::string& out_folder, const std::vector<std::string>& wanted,
                    Placement placement, DamagedPack damaged);

// A WAV file's format as its chunks state it, and what tonebin does with the file.
int info_command(const std::string& wav_path);

// Each entry's SNR against its WAV file under `usa_folder`.
int compare_command(const std::string& pack_path, const std::string& usa_folder, Output output, WavFormats formats);
