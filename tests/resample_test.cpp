#include "wav/resample.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

#include "test_signals.h"
#include "tone_fit.h"
#include "wav/fixed_point.h"

namespace {

// Every kind of rate: below and above 22050, whole ratios (11025, 88200,
// 176400), few phases (37800), many (8000: 441), and rates whose phases are
// interpolated (44101, 12345, 191999).
const uint32_t RATES[] = {8000,  11025, 12345, 16000, 24000,  32000,  37800, 44101,
                          48000, 64000, 88200, 96000, 176400, 191999, 192000};

std::vector<int32_t> tone(uint32_t rate, double hz, double amplitude, size_t frames) {
    std::vector<int32_t> out(frames);
    for (size_t i = 0; i < frames; ++i) {
        out[i] = static_cast<int32_t>(std::lround(amplitude * 2147483648.0 * std::sin(2 * PI * hz * i / rate)));
    }
    return out;
}

// Where the held edge samples are not the tone.
constexpr size_t EDGE = 400;

TEST(Resample, PassesTheBandWithinATenthOfADecibelOnTime) {
    for (uint32_t rate : RATES) {
        const ResampleFilter filter = make_resample_filter(rate);
        const double top = std::min(9900.0, 0.45 * rate);
        for (double hz : {20.0, 100.0, 1000.0, 3000.0, 0.5 * top, 0.9 * top, top}) {
            const std::vector<int32_t> in = tone(rate, hz, 0.5, rate);
            const MonoSamples out = resample_to_22050(filter, in.data(), in.size());
            ASSERT_EQ(out.size(), 22050u) << rate;
            const ToneFit fit = fit_tone(out, hz, EDGE);
            EXPECT_NEAR(20 * std::log10(fit.amplitude / 0.5), 0, 0.1) << rate << " Hz input, " << hz << " Hz";
            // Output n stands for time n / 22050: a delay of one input sample
            // would be 0.06 rad at 9.9 kHz from 192000 Hz.
            EXPECT_NEAR(fit.phase, 0, 0.002) << rate << " Hz input, " << hz << " Hz";
            // Nothing else: no noise from a rate's phases, rounded or interpolated.
            EXPECT_LE(fit.rest_db, -70) << rate << " Hz input, " << hz << " Hz";
        }
    }
}

TEST(Resample, LeavesAtMostMinus70DecibelsOfToneAbove12200Hz) {
    for (uint32_t rate : RATES) {
        if (rate / 2 <= 12200) continue;
        const ResampleFilter filter = make_resample_filter(rate);
        const double nyquist = rate / 2.0;
        for (double hz :
             {12200.0, 12300.0, 12600.0, 13500.0, 16000.0, 21000.0, 22050.0, 0.6 * nyquist, 0.99 * nyquist}) {
            if (hz < 12200 || hz >= nyquist) continue;
            const std::vector<int32_t> in = tone(rate, hz, 0.999, rate / 2);
            const MonoSamples out = resample_to_22050(filter, in.data(), in.size());
            EXPECT_LE(level_db(out, 0.999, EDGE), -70) << rate << " Hz input, " << hz << " Hz";
        }
    }
}

TEST(Resample, ConstantsStayExactToTheEdges) {
    for (uint32_t rate : {8000u, 11025u, 44101u, 48000u, 192000u}) {
        const ResampleFilter filter = make_resample_filter(rate);
        // Full scale both ways, and a half of the output's step either side of 0
        // and of -1: a half rounds up, the least below it down.
        for (int32_t value :
             {0, -65536, 1234 * 65536, 0x7FFFFFFF, -0x7FFFFFFF - 1, 32768, -32768, 32767, -32769, -98304}) {
            for (size_t frames : {0, 1, 2, 9, 100, 5000}) {
                const std::vector<int32_t> in(frames, value);
                const MonoSamples out = resample_to_22050(filter, in.data(), frames);
                const int16_t expected =
                    static_cast<int16_t>(std::clamp((int64_t{value} + 32768) >> 16, int64_t{-32768}, int64_t{32767}));
                EXPECT_EQ(out, MonoSamples(frames * 22050 / rate, expected)) << rate << " Hz, " << frames << " frames";
            }
        }
    }
}

// A full-scale square rings past full scale: clamped, never wrapped.
TEST(Resample, FullScaleClampsInsteadOfWrapping) {
    std::vector<int32_t> square(48000);
    for (size_t i = 0; i < square.size(); ++i) square[i] = (i / 100) % 2 == 0 ? 0x7FFFFFFF : -0x7FFFFFFF - 1;
    const MonoSamples out = resample_to_22050(make_resample_filter(48000), square.data(), square.size());
    for (size_t n = 0; n < out.size(); ++n) {
        const size_t middle = n * 48000 / 22050 % 200;  // where in its half period the input is
        if (middle > 30 && middle < 70) {
            ASSERT_GT(out[n], 30000) << n;
        }
        if (middle > 130 && middle < 170) {
            ASSERT_LT(out[n], -30000) << n;
        }
    }
}

// A file is converted window by window, each handed exactly the frames
// next_frames names: poison before them changes no output, and under
// AddressSanitizer a read past them fails (the buffer ends with them). Long
// enough for several windows.
TEST(Resample, EachWindowWeighsOnlyTheFramesItNames) {
    constexpr size_t POISON = 64;
    for (uint32_t rate : {8000u, 44100u, 44101u, 48000u, 192000u}) {
        const ResampleFilter filter = make_resample_filter(rate);
        const size_t frames = rate * 3 / 2 + 7;
        const std::vector<int32_t> in = tone(rate, 1000, 0.5, frames);
        const MonoSamples whole = resample_to_22050(filter, in.data(), frames);
        Resampling resampling = start_resampling(filter, frames);
        MonoSamples windowed;
        size_t windows = 0;
        for (FrameSpan span = next_frames(resampling); span.count > 0; span = next_frames(resampling), ++windows) {
            ASSERT_LE(span.first + span.count, frames) << rate << " Hz";
            const std::unique_ptr<int32_t[]> handed(new int32_t[POISON + span.count]);
            std::fill(handed.get(), handed.get() + POISON, 0x7FFFFFFF);
            std::copy(in.begin() + span.first, in.begin() + span.first + span.count, handed.get() + POISON);
            resample_frames(resampling, handed.get() + POISON, windowed);
        }
        EXPECT_GT(windows, 2u) << rate << " Hz";
        EXPECT_EQ(windowed, whole) << rate << " Hz";
    }
}

// Output n of the whole file, summed here over the whole input: the filter
// row for its instant, n * step / period inputs in, weighing the inputs
// around it (the edge frames held beyond the ends) at the 25 bits the
// resampler keeps; between two rows by the 12-bit weight where the rate's
// phases are interpolated.
int16_t whole_file_output(const ResampleFilter& filter, const std::vector<int32_t>& in, size_t n) {
    const uint64_t position = uint64_t{n} * filter.step;
    const int64_t centre = static_cast<int64_t>(position / filter.period);
    const uint64_t phase = position % filter.period;
    const auto row_sum = [&](size_t row) {
        int64_t sum = 0;
        for (size_t k = 0; k < filter.taps; ++k) {
            const int64_t frame =
                std::clamp<int64_t>(centre - static_cast<int64_t>(filter.taps / 2) + 1 + static_cast<int64_t>(k), 0,
                                    static_cast<int64_t>(in.size()) - 1);
            sum += int64_t{filter.coefficients[row * filter.taps + k]} * (in[static_cast<size_t>(frame)] >> 7);
        }
        return sum;
    };
    const int shift = filter.shift + 16 - 7;
    if (filter.phases == filter.period) return round_to_16(row_sum(static_cast<size_t>(phase)), shift);
    const uint64_t scaled = phase * filter.phases;
    const size_t row = static_cast<size_t>(scaled / filter.period);
    const int64_t weight = static_cast<int64_t>(((scaled % filter.period) << 12) / filter.period);
    return round_to_16(row_sum(row) * (4096 - weight) + row_sum(row + 1) * weight, shift + 12);
}

// Every window must reach the last taps of its last output. Its slack is
// least where the rate sits just below a whole multiple of 22050 (22049 Hz
// steps 0.99995 inputs an output, and its window counts on 1), and shrinks
// with the window: so rates either side of each multiple, each converted in
// windows of one output up to the usual size, held against a sum over the
// whole file. Windows are handed exactly their frames, so under
// AddressSanitizer a read past them fails as well.
TEST(Resample, WindowsAtRatesAroundWholeMultiplesGiveTheWholeFilesSum) {
    const uint32_t rates[] = {11024, 22000, 22049, 22051, 22100, 43999,  44000,  44099, 44200,
                              65000, 66149, 66151, 88199, 88201, 110249, 176399, 176401};
    for (uint32_t rate : rates) {
        const std::shared_ptr<const ResampleFilter> filter = shared_resample_filter(rate);
        // Noise at half scale: every tap weighs in, and a misread one shows.
        const size_t frames = static_cast<size_t>(uint64_t{2 * RESAMPLE_WINDOW_OUTPUTS + 300} * rate / 22050);
        std::vector<int32_t> in(frames);
        uint32_t state = rate;
        for (int32_t& sample : in) {
            state = state * 1664525u + 1013904223u;
            sample = static_cast<int32_t>(state) / 2;
        }
        MonoSamples expected(static_cast<size_t>(uint64_t{frames} * 22050 / rate));
        for (size_t n = 0; n < expected.size(); ++n) expected[n] = whole_file_output(*filter, in, n);
        for (size_t window : {size_t{1}, size_t{2}, size_t{7}, size_t{64}, size_t{1000}, RESAMPLE_WINDOW_OUTPUTS}) {
            Resampling resampling = start_resampling(*filter, frames, window);
            MonoSamples windowed;
            size_t windows = 0;
            for (FrameSpan span = next_frames(resampling); span.count > 0; span = next_frames(resampling), ++windows) {
                ASSERT_LE(span.first + span.count, frames) << rate << " Hz, windows of " << window;
                const std::vector<int32_t> handed(in.begin() + span.first, in.begin() + span.first + span.count);
                resample_frames(resampling, handed.data(), windowed);
            }
            EXPECT_EQ(windows, (expected.size() + window - 1) / window) << rate << " Hz, windows of " << window;
            ASSERT_EQ(windowed.size(), expected.size()) << rate << " Hz, windows of " << window;
            const size_t first_wrong = static_cast<size_t>(
                std::mismatch(windowed.begin(), windowed.end(), expected.begin()).first - windowed.begin());
            EXPECT_EQ(first_wrong, windowed.size())
                << rate << " Hz, windows of " << window << ": output " << first_wrong << " differs";
        }
    }
}

}  // namespace
