// WAV input: checks one WAV file image and turns its samples into mono 16-bit
// samples at 22050 Hz.
#pragma once

#include <cstddef>
#include <cstdint>

#include "common/mono_samples.h"

inline constexpr const char* SKIP_NOT_WAV = "not a WAV";
inline constexpr const char* SKIP_NOT_PCM = "not PCM";
inline constexpr const char* SKIP_BAD_RATE = "not 22050 or 44100 Hz";

// What the chunks of a file say. `data` points into the caller's image, which
// must outlive it.
struct WavInfo {
    uint16_t format_tag = 0;
    uint16_t channels = 0;
    uint32_t sample_rate = 0;
    uint16_t bits_per_sample = 0;
    const uint8_t* data = nullptr;  // body of the last "data" chunk; nullptr when there is none
    uint32_t data_length = 0;       // declared size, cut to what the image holds
};

// Checks the image and fills `info`. Returns nullptr when the file is accepted
// (PCM, 8 or 16 bits, 1 or 2 channels, 22050 or 44100 Hz), otherwise the skip
// reason. Never reads outside [image, image + size).
const char* read_wav(const uint8_t* image, size_t size, WavInfo& info);

// How 44100 Hz becomes 22050 Hz.
enum class Halving {
    pair_average,  // each pair of samples averaged: fast, but folds what lies above 11 kHz back
    half_band,     // a low-pass filter first (wav/halfband.h)
};

// Converts an accepted file's data to mono 22050 Hz.
MonoSamples to_mono_22050(const WavInfo& info, Halving halving = Halving::pair_average);
