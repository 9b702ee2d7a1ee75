// The tonepak commands. Each takes its arguments as given and returns the
// process exit status: 0, or 1 when something could not be done.
#pragma once

#include <string>
#include <vector>

#include "platform/platform.h"

// One line per entry, then the totals.
int list_command(const std::string& pack_path);

// Every problem of the pack, then "ok" or their count.
int check_command(const std::string& pack_path);

// Every entry (or only the named ones) as a 16-bit mono WAV file below
// `out_folder`; with Placement::keep, never over a file that is there.
int extract_command(const std::string& pack_path, const std::string& out_folder, const std::vector<std::string>& wanted,
                    Placement placement);

// A WAV file's format as its chunks state it, and what tonebin does with the file.
int info_command(const std::string& wav_path);

// Each entry's SNR against its WAV file under `usa_folder`.
int compare_command(const std::string& pack_path, const std::string& usa_folder);
