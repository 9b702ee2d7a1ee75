/*
 * Runs decoding, mixing and rounding in a loop that reuses two scratch buffers, so only the 16-bit
 * result grows with the sound. At the output rate the loop cuts its own spans; otherwise the
 * resampler's state sets them.
 */
#include "wav/rate_conversion.h"

#include <algorithm>
#include <memory>
#include <vector>

#include "wav/fixed_point.h"
#include "wav/fold_down.h"
#include "wav/resample.h"

namespace {

// The wide form: 32-bit samples, 16 bits above the output's.
constexpr int WIDE_SHIFT = 16;

void mix_span(const SoundSource& source, const std::vector<int32_t>& weights, FrameSpan span,
              std::vector<int32_t>& wide, std::vector<int32_t>& mono) {
    source.decode(source, span, wide);
    mix_by_weights(wide, weights, mono);
}

}  // namespace

MonoSamples wide_to_22050(const SoundSource& source) {
    const std::vector<int32_t> weights = speaker_weights(source.layout);
    std::vector<int32_t> wide;
    std::vector<int32_t> mono;
    MonoSamples samples;
    if (source.layout.rate == OUTPUT_RATE) {
        samples.reserve(source.frames);
        for (size_t first = 0; first < source.frames; first += FRAMES_PER_WINDOW) {
            mix_span(source, weights, {first, std::min(FRAMES_PER_WINDOW, source.frames - first)}, wide, mono);
            for (int32_t value : mono) samples.push_back(round_to_16(value, WIDE_SHIFT));
        }
        return samples;
    }
    // Held to the end: the resampling state keeps a bare pointer to the filter, which the shared
    // cache may drop meanwhile.
    const std::shared_ptr<const ResampleFilter> filter = shared_resample_filter(source.layout.rate);
    Resampling resampling = start_resampling(*filter, source.frames);
    samples.reserve(resampling.count);
    // Only resample_frames advances the state, so each span must be resampled before the next is
    // asked for. Spans can overlap, as the filter's taps reach across window edges.
    for (FrameSpan span = next_frames(resampling); span.count > 0; span = next_frames(resampling)) {
        mix_span(source, weights, span, wide, mono);
        resample_frames(resampling, mono.data(), samples);
    }
    return samples;
}
