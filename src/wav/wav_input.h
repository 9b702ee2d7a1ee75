// WAV input: checks one WAV file image and turns its samples into mono 16-bit
// samples at 22050 Hz.
#pragma once

#include <cstddef>
#include <cstdint>

#include "common/mono_samples.h"

inline constexpr const char* SKIP_NOT_WAV = "not a WAV";
inline constexpr const char* SKIP_NOT_PCM = "not PCM";
inline constexpr const char* SKIP_BAD_RATE = "not 22050 or 44100 Hz";

inline constexpr uint16_t FORMAT_PCM = 1;
inline constexpr uint16_t FORMAT_FLOAT = 3;
inline constexpr uint16_t FORMAT_ALAW = 6;
inline constexpr uint16_t FORMAT_MULAW = 7;
inline constexpr uint16_t FORMAT_EXTENSIBLE = 0xFFFE;

// What the first four bytes call the file. RF64 and BW64 are RIFF with 64-bit
// sizes in a "ds64" chunk, written for long takes; only --convert reads them.
enum class RiffForm { riff, rf64, bw64 };

// What the chunks of a file say. `data` points into the caller's image, which
// must outlive it.
struct WavInfo {
    uint16_t format_tag = 0;
    uint16_t channels = 0;
    uint32_t sample_rate = 0;
    uint16_t bits_per_sample = 0;   // with FORMAT_EXTENSIBLE, the container size
    uint16_t valid_bits = 0;        // FORMAT_EXTENSIBLE: significant bits of each container
    uint16_t sub_format = 0;        // FORMAT_EXTENSIBLE: the sub-format GUID's format, 0 when unknown
    const uint8_t* data = nullptr;  // body of the last "data" chunk; nullptr when there is none
    uint32_t data_length = 0;       // declared size, cut to what the image holds
    bool data_size_unset = false;   // size left unset (0 with samples after it, 0xFFFFFFFF): data to the end of the image
    RiffForm form = RiffForm::riff;
};

// Which files a run takes.
enum class WavFormats {
    plain,      // PCM, 8 or 16 bits, 1 or 2 channels, 22050 or 44100 Hz
    converted,  // also (--convert): PCM of 8 to 32 bits, float, A-law, mu-law,
                // extensible; 1 to 8 channels; 8000 to 192000 Hz
};

// Checks the image and fills `info`. Returns nullptr when the file is one of
// `formats`, otherwise the skip reason. Never reads outside [image, image + size).
const char* read_wav(const uint8_t* image, size_t size, WavInfo& info, WavFormats formats = WavFormats::plain);

// How 44100 Hz becomes 22050 Hz.
enum class Halving {
    pair_average,  // each pair of samples averaged: fast, but folds what lies above 11 kHz back
    half_band,     // a low-pass filter first (wav/halfband.h)
};

// Converts an accepted file's data to mono 22050 Hz. A file that the plain
// run takes is converted as it always was; every other one is mixed at 32
// bits (full scale 2^31, the mean of the channels rounded down), brought to
// 22050 Hz at that width and rounded to 16 bits once, at the end: to the
// nearest value, a half up, clamped. Float is clamped to full scale and NaN
// is 0.
MonoSamples to_mono_22050(const WavInfo& info, Halving halving = Halving::pair_average);
