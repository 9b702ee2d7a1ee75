#include "wav/fold_down.h"

#include <algorithm>
#include <bitset>
#include <iterator>
#include <limits>

#include "wav/pair_average.h"

namespace {

// Speakers in mask bit order: front left, right, centre, LFE, back left,
// right, front left and right of centre, back centre, side left, right, then
// the six above the listener.
constexpr uint32_t FRONT_LEFT = 0x1;
constexpr uint32_t FRONT_RIGHT = 0x2;
constexpr uint32_t KNOWN_SPEAKERS = (uint32_t{1} << SPEAKER_COUNT) - 1;

// What a file without a usable mask holds, by channel count: mono is a
// centre, then stereo, 3.0, quad, 5.0, 5.1, 6.1 and 7.1.
constexpr uint32_t USUAL_LAYOUTS[] = {0x4, 0x3, 0x7, 0x33, 0x37, 0x3F, 0x70F, 0x63F};

// The fold-down to mono by speaker, in units of 2^-15: 23170 is 0.7071.
constexpr int32_t WEIGHT_UNIT = 32768;
constexpr int32_t SPEAKER_WEIGHTS[SPEAKER_COUNT] = {23170, 23170, 32768, 0,     16384, 16384, 23170, 23170, 23170,
                                                    16384, 16384, 16384, 16384, 16384, 16384, 16384, 16384, 16384};
constexpr int WEIGHT_SHIFT = 15;

// The plain run's samples are the top 16 bits of the wide ones.
constexpr int PLAIN_SHIFT = 16;

}  // namespace

SpeakerLayout speaker_layout(const FrameLayout& layout) {
    SpeakerLayout speakers;
    const uint32_t mask = layout.speaker_mask;
    if (mask != 0 && (mask & ~KNOWN_SPEAKERS) == 0 && std::bitset<32>(mask).count() == layout.channels) {
        speakers.mask = mask;
        speakers.from_header = true;
    } else if (layout.channels >= 1 && layout.channels <= std::size(USUAL_LAYOUTS)) {
        speakers.mask = USUAL_LAYOUTS[layout.channels - 1];
    }
    return speakers;
}

std::vector<int32_t> speaker_weights(const FrameLayout& layout) {
    if (layout.channels == 1) return {WEIGHT_UNIT};
    const uint32_t mask = speaker_layout(layout).mask;
    if (mask == (FRONT_LEFT | FRONT_RIGHT)) return {WEIGHT_UNIT / 2, WEIGHT_UNIT / 2};
    std::vector<int32_t> weights(layout.channels, 0);
    size_t channel = 0;
    for (int speaker = 0; speaker < SPEAKER_COUNT && channel < weights.size(); ++speaker) {
        if (mask & (uint32_t{1} << speaker)) weights[channel++] = SPEAKER_WEIGHTS[speaker];
    }
    return weights;
}

void mix_by_weights(const std::vector<int32_t>& wide, const std::vector<int32_t>& weights, std::vector<int32_t>& mono) {
    const size_t channels = weights.size();
    mono.resize(wide.size() / channels);
    const int32_t* frame = wide.data();
    for (int32_t& out : mono) {
        int64_t sum = 0;
        for (size_t c = 0; c < channels; ++c) sum += int64_t{weights[c]} * frame[c];
        frame += channels;
        out = static_cast<int32_t>(std::clamp<int64_t>(sum >> WEIGHT_SHIFT, std::numeric_limits<int32_t>::min(),
                                                       std::numeric_limits<int32_t>::max()));
    }
}

void mix_plain(const std::vector<int32_t>& wide, uint16_t channels, int16_t* mono) {
    const size_t frames = wide.size() / channels;
    if (channels == 1) {
        for (size_t i = 0; i < frames; ++i) mono[i] = static_cast<int16_t>(wide[i] >> PLAIN_SHIFT);
        return;
    }
    for (size_t i = 0; i < frames; ++i) {
        mono[i] = pair_average(wide[2 * i] >> PLAIN_SHIFT, wide[2 * i + 1] >> PLAIN_SHIFT);
    }
}
