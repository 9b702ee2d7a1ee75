// How close each sound of a pack is to the WAV file it came from.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "common/mono_samples.h"
#include "common/sound_source.h"
#include "pack/pack_format.h"
#include "platform/platform.h"

// SNR in dB of `decoded` against `source` (same length): signal power over
// error power. Infinite when they are equal, minus infinite for a silent
// source with any error.
double snr_db(const std::vector<int16_t>& source, const std::vector<int16_t>& decoded);

struct ComparedSound {
    std::string name;
    double snr_db;
    const PackEntry* entry;   // the measured entry, in the table compare_pack was given
    std::string source_path;  // USA/FOLDER/file
    MonoSamples source;       // the signal it was measured against, when asked for
};

enum class Sources { measure_only, keep };

struct Comparison {
    std::vector<ComparedSound> measured;      // worst first; equal figures in walk order
    std::vector<std::string> without_source;  // entries no WAV file matched, in table order
    std::vector<std::string> without_entry;   // accepted WAV files no entry matched, in walk order
    std::vector<std::string> problems;        // what could not be measured, one line each, in walk order
    std::vector<FileId> files_read;           // every WAV file read, measured or not
};

// Decodes every entry of a checked pack image and measures it against the
// mono 22050 Hz signal of its WAV file under `usa_folder`, found by tonebin's
// walk and names (44100 Hz halved through the resampler's low-pass, the
// cleaner of the two signals). Files of the same name are matched with that name's
// entries in walk order. A folder, a file or an entry that can't be read is
// a problem; the rest is still measured.
// With Sources::keep every measured sound keeps its source signal.
// With WavFormats::converted the files only `tonebin --convert` takes are
// measured too, against the signal it coded.
Comparison compare_pack(const std::vector<uint8_t>& image, const std::vector<PackEntry>& entries,
                        const std::string& usa_folder, WavFormats formats = WavFormats::plain,
                        Sources sources = Sources::measure_only);

// The median figure: the lower middle for an even count, so always one of the figures.
double median_snr_db(const Comparison& comparison);
