#include "wav/halfband.h"
#include "test_signals.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

std::vector<int16_t> halve(const std::vector<int16_t>& in) {
    std::vector<int16_t> out(in.size() / 2);
    halve_half_band(in.data(), in.size(), out.data());
    return out;
}

double rms(const std::vector<int16_t>& x, size_t from, size_t to) {
    double sum = 0;
    for (size_t i = from; i < to; ++i) sum += static_cast<double>(x[i]) * x[i];
    return std::sqrt(sum / static_cast<double>(to - from));
}

TEST(HalfBand, ConstantsStayExactAtEveryLength) {
    for (int16_t value : {int16_t{0}, int16_t{-1}, int16_t{1234}, int16_t{32767}, int16_t{-32768}}) {
        for (size_t frames : {0, 1, 2, 3, 63, 64, 65, 1000}) {
            EXPECT_EQ(halve(std::vector<int16_t>(frames, value)), std::vector<int16_t>(frames / 2, value))
                << value << " x " << frames;
        }
    }
}

TEST(HalfBand, PassesTheBandAndRemovesWhatWouldFold) {
    struct Case {
        double hz;
        double min_gain_db;
        double max_gain_db;
    };
    // The pair average keeps 15 kHz at -8 dB, folded down to 7 kHz, and takes 3 dB off 10 kHz.
    const Case cases[] = {{1000, -0.05, 0.05}, {9000, -0.05, 0.05}, {10000, -0.5, 0.05}, {12500, -200, -55},
                          {15000, -200, -55},  {20000, -200, -55}};
    for (const Case& c : cases) {
        const std::vector<int16_t> in = sine_tone(44100, c.hz, 44100, 20000);
        const std::vector<int16_t> out = halve(in);
        // Away from the ends, where the held edge samples are not a tone.
        const double gain = 20 * std::log10(std::max(rms(out, 100, out.size() - 100), 1e-9) / rms(in, 200, in.size() - 200));
        EXPECT_GE(gain, c.min_gain_db) << c.hz << " Hz";
        EXPECT_LE(gain, c.max_gain_db) << c.hz << " Hz";
    }
}

TEST(HalfBand, KeepsThePairAveragesTiming) {
    // A slow ramp: the filter's output sits where the pair average's does.
    // An odd step puts every average half-way between two values, which rounds up.
    std::vector<int16_t> ramp(2000);
    for (size_t i = 0; i < ramp.size(); ++i) ramp[i] = static_cast<int16_t>(-10000 + 9 * static_cast<int>(i));
    const std::vector<int16_t> out = halve(ramp);
    for (size_t i = 16; i + 16 < out.size(); ++i) {
        ASSERT_EQ(out[i], (ramp[2 * i] + ramp[2 * i + 1] + 1) >> 1) << i;
    }
}

TEST(HalfBand, FullScaleSquareClampsInsteadOfWrapping) {
    std::vector<int16_t> square(4000);
    for (size_t i = 0; i < square.size(); ++i) square[i] = (i / 50) % 2 == 0 ? 32767 : -32768;
    const std::vector<int16_t> out = halve(square);
    // The ringing after each edge overshoots full scale; wrapping would flip its sign.
    int16_t highest = 0;
    for (size_t i = 0; i < 50; ++i) highest = std::max(highest, out[i + 25]);
    EXPECT_EQ(highest, 32767);
    for (size_t i = 0; i < out.size(); ++i) {
        if ((2 * i / 50) % 2 == 0 && (2 * i) % 50 > 20 && (2 * i) % 50 < 30) {
            ASSERT_GT(out[i], 30000) << i;
        }
    }
}

}  // namespace
