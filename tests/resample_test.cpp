#include "wav/resample.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

#include "test_signals.h"
#include "tone_fit.h"

namespace {

// Every kind of rate: below and above 22050, whole ratios (11025, 88200,
// 176400), few phases (37800), many (8000: 441), and rates whose phases are
// interpolated (44101, 12345, 191999).
const uint32_t RATES[] = {8000,  11025,  12345,  16000,  24000,  32000,  37800, 44101,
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
        for (double hz : {12200.0, 12300.0, 12600.0, 13500.0, 16000.0, 21000.0, 22050.0, 0.6 * nyquist, 0.99 * nyquist}) {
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
        for (int32_t value : {0, -65536, 1234 * 65536, 0x7FFFFFFF, -0x7FFFFFFF - 1, 32768, -32768, 32767, -32769, -98304}) {
            for (size_t frames : {0, 1, 2, 9, 100, 5000}) {
                const std::vector<int32_t> in(frames, value);
                const MonoSamples out = resample_to_22050(filter, in.data(), frames);
                const int16_t expected = static_cast<int16_t>(std::clamp((int64_t{value} + 32768) >> 16, int64_t{-32768}, int64_t{32767}));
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

}  // namespace
