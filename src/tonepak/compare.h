// tonepak compare: how close each sound of a pack is to the WAV file it came from.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "pack/pack_reader.h"

// SNR in dB of `decoded` against `source` (same length): signal power over
// error power. Infinite when they are equal, minus infinite for a silent
// source with any error.
double snr_db(const std::vector<int16_t>& source, const std::vector<int16_t>& decoded);

// Decodes every entry of a checked pack image and prints its SNR against the
// mono 22050 Hz signal of its WAV file under `usa_folder`, found by tonebin's
// walk and names (44100 Hz halved through the half-band filter, the cleaner
// of the two signals). Worst first, then the median; then entries without a
// source and accepted WAV files without an entry. Files of the same name are
// matched with that name's entries in walk order. `problems` when a folder, a
// file or an entry can't be read (each reported, the rest still measured);
// running out of memory stops the comparison, with nothing printed for it.
enum class CompareResult { compared, problems, out_of_memory };
CompareResult compare_pack(const std::vector<uint8_t>& image, const std::vector<PackTableEntry>& entries,
                           const std::string& usa_folder);
