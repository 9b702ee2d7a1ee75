// WAV input: checks one WAV file image and turns its samples into mono 16-bit
// samples at 22050 Hz.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "common/mono_samples.h"

inline constexpr const char* SKIP_NOT_WAV = "not a WAV";
inline constexpr const char* SKIP_NOT_PCM = "not PCM";
inline constexpr const char* SKIP_BAD_RATE = "not 22050 or 44100 Hz";

inline constexpr uint16_t FORMAT_PCM = 1;
inline constexpr uint16_t FORMAT_FLOAT = 3;
inline constexpr uint16_t FORMAT_ALAW = 6;
inline constexpr uint16_t FORMAT_MULAW = 7;
inline constexpr uint16_t FORMAT_EXTENSIBLE = 0xFFFE;

// What the chunks of a file say. `data` points into the caller's image, which
// must outlive it.
struct WavInfo {
    uint16_t format_tag = 0;
    uint16_t channels = 0;
    uint32_t sample_rate = 0;
    uint16_t bits_per_sample = 0;   // with FORMAT_EXTENSIBLE, the container size
    uint16_t valid_bits = 0;        // FORMAT_EXTENSIBLE: significant bits of each container
    uint16_t sub_format = 0;        // FORMAT_EXTENSIBLE: the sub-format GUID's format, 0 when unknown
    uint32_t channel_mask = 0;      // FORMAT_EXTENSIBLE: the speakers of the channels, in order; 0 for none
    const uint8_t* data = nullptr;  // body of the last "data" chunk; nullptr when there is none
    uint32_t data_length = 0;       // declared size, cut to what the image holds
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

// How a file of the plain run's formats at 44100 Hz becomes 22050 Hz. Every
// other file at a rate but 22050 Hz goes through the resampler (wav/resample.h).
enum class Halving {
    pair_average,  // the plain run's: each pair averaged; folds what lies above 11 kHz back and lags half an input sample
    filtered,      // the resampler's low-pass, as for every other rate: nothing folds back, nothing is delayed
};

// Whether the file is one whose 44100 Hz samples `Halving` decides on.
bool halved_by_choice(const WavInfo& info);

// Converts an accepted file's data to mono 22050 Hz. A file that the plain
// run takes is converted as it always was, unless it is at 44100 Hz and
// `halving` is filtered; every other one is mixed at 32 bits (full scale
// 2^31; see speaker_weights), brought to 22050 Hz at that width and rounded
// to 16 bits once, at the end: to the nearest value, a half up, clamped.
// Float is clamped to full scale and NaN is 0.
MonoSamples to_mono_22050(const WavInfo& info, Halving halving = Halving::pair_average);

// The speakers of a WAVE_FORMAT_EXTENSIBLE channel mask, bit by bit.
inline constexpr const char* SPEAKER_NAMES[] = {"FL", "FR", "FC", "LFE", "BL", "BR", "FLC", "FRC", "BC",
                                                "SL", "SR", "TC", "TFL", "TFC", "TFR", "TBL", "TBC", "TBR"};
inline constexpr int SPEAKER_COUNT = sizeof SPEAKER_NAMES / sizeof SPEAKER_NAMES[0];

// Which speaker each channel feeds: the mask's when it names exactly as many
// speakers as there are channels, otherwise the usual layout for the count.
struct SpeakerLayout {
    uint32_t mask = 0;
    bool from_header = false;  // false: the usual layout for the channel count
};
SpeakerLayout speaker_layout(const WavInfo& info);

// Mixing weights to one channel, in units of 2^-15, one per channel: one
// channel as it is, front left and right alone as their mean; otherwise each
// speaker by the standard fold-down to mono: fronts 0.7071, centre 1, back
// centre 0.7071, surrounds, sides and tops 0.5, LFE left out.
std::vector<int32_t> speaker_weights(const WavInfo& info);
