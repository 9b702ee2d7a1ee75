// Mixing a file's channels to one: by speaker, at 32 bits, for the formats of
// --convert; and the plain run's mean of two channels at 16 bits.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "common/sound_source.h"

// The speakers of a channel mask, bit by bit (WAVE_FORMAT_EXTENSIBLE's order).
inline constexpr const char* SPEAKER_NAMES[] = {"FL", "FR", "FC", "LFE", "BL",  "BR",  "FLC", "FRC", "BC",
                                                "SL", "SR", "TC", "TFL", "TFC", "TFR", "TBL", "TBC", "TBR"};
inline constexpr int SPEAKER_COUNT = sizeof SPEAKER_NAMES / sizeof SPEAKER_NAMES[0];

// Frames decoded and mixed at a time: a window's worth keeps the conversion
// of a file of any length in a few small buffers.
inline constexpr size_t FRAMES_PER_WINDOW = 4096;

// Which speaker each channel feeds: the header's mask when it names exactly
// as many speakers as there are channels, otherwise the usual layout for the count.
struct SpeakerLayout {
    uint32_t mask = 0;
    bool from_header = false;  // false: the usual layout for the channel count
};
SpeakerLayout speaker_layout(const FrameLayout& layout);

// Mixing weights to one channel, in units of 2^-15, one per channel: one
// channel as it is, front left and right alone as their mean; otherwise each
// speaker by the standard fold-down to mono: fronts 0.7071, centre 1, back
// centre 0.7071, surrounds, sides and tops 0.5, LFE left out.
std::vector<int32_t> speaker_weights(const FrameLayout& layout);

// `wide` holds frames of weights.size() channels at 32 bits; each becomes one
// sample at 32 bits in `mono`, rounded down and clamped.
void mix_by_weights(const std::vector<int32_t>& wide, const std::vector<int32_t>& weights, std::vector<int32_t>& mono);

// The plain run's mix: `wide` holds frames of one or two channels at 32 bits,
// whose top 16 bits are the samples; two are averaged as pairs are
// (wav/pair_average.h). Writes wide.size() / channels samples to `mono`.
void mix_plain(const std::vector<int32_t>& wide, uint16_t channels, int16_t* mono);
