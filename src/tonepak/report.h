// tonepak report: one self-contained HTML page to see and hear every sound of
// a pack as the game decodes it, against its WAV file or against another pack.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "common/mono_samples.h"
#include "common/sound_source.h"

// Level figures of one sound, from its samples.
struct SoundLevels {
    double seconds = 0;
    double peak_dbfs = 0;  // largest magnitude against full scale (32768); minus infinite for silence
    double rms_dbfs = 0;   // root mean square against full scale; minus infinite for silence
    uint64_t clipped = 0;  // samples at full scale, -32768 or 32767
};

SoundLevels measure_levels(const MonoSamples& samples);

// FNV-1a 32 of the samples as 16-bit little-endian bytes: what the page's own
// decoder must reproduce.
uint32_t fnv1a32_samples(const MonoSamples& samples);

// Beyond these a line of a second voice set is flagged against the first.
inline constexpr double DURATION_FLAG_RATIO = 0.25;  // new duration off by more than this share of the old
inline constexpr double LEVEL_FLAG_DB = 6.0;

// New duration over old: 1 for two empty sounds, infinite for one out of nothing.
double duration_ratio(uint32_t old_samples, uint32_t new_samples);

// New RMS level minus old, in dB: 0 for two silent sounds, infinite when only one is.
double level_difference_db(const SoundLevels& old_levels, const SoundLevels& new_levels);

bool is_flagged(double ratio, double level_difference);

struct ReportOptions {
    std::string out_path;
    bool force = false;                      // replace an existing page
    std::optional<size_t> audio_limit;       // audio only for this many sounds, the worst first
    WavFormats formats = WavFormats::plain;  // the sources tonebin takes, with or without --convert
};

// The page for a pack and the folder its sounds came from, or for the pack
// alone: every sound to see and hear, with nothing to hold it against.
int write_pack_report(const std::string& pack_path, const std::optional<std::string>& usa_folder,
                      const ReportOptions& options);

// The page for two packs of the same lines: the old voice set and the new.
int write_two_packs_report(const std::string& old_pack_path, const std::string& new_pack_path,
                           const ReportOptions& options);
