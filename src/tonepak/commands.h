// The tonepak commands: each one's row, with its options, usage and help, and
// its handler, which takes the call as read and returns the process exit
// status: 0, or 1 when something could not be done.
#pragma once

#include <vector>

#include "command_line/command_line.h"
#include "common/sound_source.h"

// tonepak's options. Each command's row names those it takes.
inline constexpr OptionSpec JSON{"--json", "one JSON document instead of text"};
inline constexpr OptionSpec FORCE{"--force",
                                  "replace a file of the same name (for\n"
                                  "extract, in any case of a to z, keeping its spelling)"};
inline constexpr OptionSpec SALVAGE{"--salvage",
                                    "from a pack that check refuses, every entry\n"
                                    "whose record and data are whole; says why each other\n"
                                    "one is left out"};
inline constexpr OptionSpec CONVERT{"--convert",
                                    "read the WAV files as\n"
                                    "tonebin --convert reads them"};
inline constexpr OptionSpec AUDIO{"--audio", "keep the audio of only the N worst entries", OptionValue::number, "N",
                                  "a number of entries"};

// One line of a command's usage: its operands, where a word in brackets may
// be left out and "[WORD ...]" stands for any number of them, and the
// command's options that don't go with those operands.
struct UsageLine {
    const char* operands;  // "PACK [USA] OUT.html"
    std::vector<OptionSpec> not_taken = {};
};

// One row of a command in the help: its operands and what it does.
struct CommandHelp {
    const char* operands;
    const char* text;  // its lines joined by '\n'
};

// A tonepak command: everything its usage, its help and its handler take from it.
struct Command {
    const char* name;
    std::vector<OptionSpec> options;  // in the order the usage shows them
    std::vector<UsageLine> usage;
    std::vector<CommandHelp> help;
    int (*handler)(const ParsedArguments& call);  // with the call's operands counted as the usage allows
};

// Every command, in the order of the usage and the help.
const std::vector<Command>& tonepak_commands();

// What a command prints: lines for people, or one JSON document for programs.
enum class Output { text, json };

// What the call asks for, where the command takes the option.
inline Output output_asked(const ParsedArguments& call) { return call.has(JSON) ? Output::json : Output::text; }
inline WavFormats formats_asked(const ParsedArguments& call) {
    return call.has(CONVERT) ? WavFormats::converted : WavFormats::plain;
}

// The commands, each in a file of its own.

// One line per entry, then the totals.
int list_command(const ParsedArguments& call);

// Every problem of the pack, then "ok" or their count.
int check_command(const ParsedArguments& call);

// Every entry (or only the named ones) as a 16-bit mono WAV file below the
// output folder; without --force, never over a file that is there, and never
// beside one whose name differs only in the case of a to z. A damaged pack
// that --salvage takes gives its whole entries and names the others.
int extract_command(const ParsedArguments& call);

// A WAV file's format as its chunks state it, and what tonebin does with the file.
int info_command(const ParsedArguments& call);

// Each entry's SNR against its WAV file under the USA folder.
int compare_command(const ParsedArguments& call);

// One page to see and hear a pack, against its WAV files or against another pack.
int report_command(const ParsedArguments& call);
