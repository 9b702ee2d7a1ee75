// Converting any rate from 8000 to 192000 Hz to 22050 Hz: a polyphase
// windowed-sinc low-pass with fixed-point coefficients and integer
// accumulation, so the output is the same bytes on every machine.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "common/mono_samples.h"
#include "common/sound_source.h"

inline constexpr uint32_t RESAMPLE_MIN_RATE = 8000;
inline constexpr uint32_t RESAMPLE_MAX_RATE = 192000;
inline constexpr uint32_t OUTPUT_RATE = 22050;

// The filter for one input rate: `phases` rows of `taps` coefficients, row r
// for an output instant r / phases of an input sample after input sample i,
// weighing inputs i - taps/2 + 1 .. i + taps/2. Each row sums to 2^shift.
struct ResampleFilter {
    uint32_t rate = 0;
    uint32_t step = 0;    // input rate / gcd(input rate, 22050)
    uint32_t period = 0;  // 22050 / gcd: output samples per `step` input samples
    uint32_t phases = 0;  // rows, less the extra last one; `period` when it is small enough
    size_t taps = 0;      // even
    int shift = 0;
    std::vector<int16_t> coefficients;  // (phases + 1) rows of `taps`
};

// The filter for `rate` (RESAMPLE_MIN_RATE to RESAMPLE_MAX_RATE). Computed
// with additions, multiplications, divisions and square roots only, which
// every IEEE machine rounds alike: no maths library function whose last bit
// may differ between systems.
ResampleFilter make_resample_filter(uint32_t rate);

// The filter for `rate`, made once and shared: by every worker of a run and
// every file at that rate. The most recently used few stay made; a caller
// holds on to the one it got for as long as it needs it.
std::shared_ptr<const ResampleFilter> shared_resample_filter(uint32_t rate);

// Outputs made from one window of split inputs, which stays small: in the
// cache, and in memory the allocator hands out again without a page fault.
inline constexpr size_t RESAMPLE_WINDOW_OUTPUTS = 4096;

// A conversion in windows of the input, so no copy of a whole file is made
// at any width: the caller hands in the frames each window asks for.
struct Resampling {
    const ResampleFilter* filter = nullptr;
    size_t window_outputs = RESAMPLE_WINDOW_OUTPUTS;
    size_t frames = 0;          // input frames in all
    size_t count = 0;           // outputs in all: frames * 22050 / rate, rounded down
    size_t made = 0;            // outputs made so far
    size_t at = 0;              // first input weighed for the next output, counted from `pad` frames before frame 0
    uint32_t phase = 0;         // the next output's instant lies phase / period of an input after its centre
    std::vector<int16_t> high;  // the window's inputs split in two parts, the edge frames repeated beyond the ends
    std::vector<int16_t> low;
};

// Smaller windows than the usual are for the tests: many windows in a short file.
Resampling start_resampling(const ResampleFilter& filter, size_t frames,
                            size_t window_outputs = RESAMPLE_WINDOW_OUTPUTS);

// The frames that the next window of outputs weighs; empty once every output is made.
FrameSpan next_frames(const Resampling& resampling);

// Appends the window's outputs to `out`. `wide` holds the frames that
// next_frames named, 32-bit (full scale 2^31).
void resample_frames(Resampling& resampling, const int32_t* wide, MonoSamples& out);

// `frames` samples at the filter's rate, 32-bit (full scale 2^31), become
// frames * 22050 / rate samples (rounded down) at 22050 Hz. Output n stands
// for time n / 22050 s: the filter is centred on that instant, so nothing is
// delayed. Beyond the ends the first and last samples repeat.
MonoSamples resample_to_22050(const ResampleFilter& filter, const int32_t* in, size_t frames);
