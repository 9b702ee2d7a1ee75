// The WAV reader behind sound input (wav/sound_input.h): checks one WAV file
// image and turns its samples into mono 16-bit samples at 22050 Hz.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "common/mono_samples.h"
#include "wav/sound_input.h"
#include "wav/wav_info.h"

// Checks the image and fills `info`. Returns SoundRefusal::none when the file
// is one of `formats`, otherwise why not. Never reads outside [image, image + size).
SoundRefusal read_wav(const uint8_t* image, size_t size, WavInfo& info, WavFormats formats = WavFormats::plain);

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
