// The signals the tests code, pack and measure, each made once. Those whose
// outputs are pinned use integers only, so no maths library changes them.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "ima/ima_adpcm.h"

// M_PI is not standard C++.
inline constexpr double PI = 3.14159265358979323846;

// A sine-like wave of the given period in integers only (a parabola per half
// period): -32768 to 32768.
inline int32_t integer_wave(size_t i, uint32_t period) {
    const int32_t x = static_cast<int32_t>((i * 65536 / period) & 0xFFFF) - 32768;
    return static_cast<int32_t>(int64_t{4} * x * (32768 - (x < 0 ? -x : x)) / 32768);
}

// What the coders find hardest, in integers only: "silence", "square" (full
// scale, clipping), "clipped sine", "saw", "noise" (full-scale white) and
// "speech-like".
inline std::vector<int16_t> stress_signal(const std::string& kind, size_t n) {
    std::vector<int16_t> out(n);
    uint32_t state = 2463534242u;
    for (size_t i = 0; i < n; ++i) {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        if (kind == "square") out[i] = (i / 9) % 2 == 0 ? 32767 : -32768;
        if (kind == "clipped sine") {
            out[i] = static_cast<int16_t>(std::clamp(integer_wave(i, 31) * 45 / 32, -32768, 32767));
        }
        if (kind == "saw") out[i] = static_cast<int16_t>(-30000 + static_cast<int>(i % 40) * 1500);
        if (kind == "noise") out[i] = static_cast<int16_t>(state);
        if (kind == "speech-like") {
            out[i] = static_cast<int16_t>(integer_wave(i, 57) * 3 / 32 + integer_wave(i, 14) * 3 / 64 +
                                          static_cast<int32_t>(state % 301));
        }
    }
    return out;
}

inline const char* const STRESS_KINDS[] = {"silence", "square", "clipped sine", "saw", "noise", "speech-like"};

// Full-scale square wave: `half_period` samples at 32767, then as many at -32768.
inline std::vector<int16_t> full_scale_square(size_t n, size_t half_period) {
    std::vector<int16_t> out(n);
    for (size_t i = 0; i < n; ++i) out[i] = (i / half_period) % 2 == 0 ? 32767 : -32768;
    return out;
}

// A sine of `hz` at `rate`, rounded to the nearest integer.
inline std::vector<int16_t> sine_tone(size_t n, double hz, double rate, double amplitude) {
    std::vector<int16_t> out(n);
    for (size_t i = 0; i < n; ++i) {
        out[i] = static_cast<int16_t>(std::lround(amplitude * std::sin(2 * PI * hz * i / rate)));
    }
    return out;
}

// A sine of `period` samples (over 2 pi) with a little noise on it: something
// like a voice or an effect, different for each seed.
inline std::vector<int16_t> noisy_tone(size_t n, double period, int amplitude, uint32_t seed) {
    std::vector<int16_t> out(n);
    for (size_t i = 0; i < n; ++i) {
        seed = seed * 1664525u + 1013904223u;
        out[i] = static_cast<int16_t>(amplitude * std::sin(static_cast<double>(i) / period) + (seed >> 26));
    }
    return out;
}

// Two sines and some noise, up to about 7300: voice-like.
inline std::vector<int16_t> voice(size_t n, uint32_t seed) {
    std::vector<int16_t> out(n);
    for (size_t i = 0; i < n; ++i) {
        seed = seed * 1664525u + 1013904223u;
        const double t = static_cast<double>(i);
        out[i] = static_cast<int16_t>(5000 * std::sin(t / 7) + 2000 * std::sin(t / 2.1) + (seed >> 24));
    }
    return out;
}

// Half-scale white noise, which the plain coder still follows.
inline std::vector<int16_t> noise(size_t n, uint32_t seed) {
    std::vector<int16_t> out(n);
    for (int16_t& sample : out) {
        seed = seed * 1664525u + 1013904223u;
        sample = static_cast<int16_t>(seed >> 17);
    }
    return out;
}

// 0, step, 2 step, ... wrapping below 30000.
inline std::vector<int16_t> ramp(size_t n, size_t step) {
    std::vector<int16_t> out(n);
    for (size_t i = 0; i < n; ++i) out[i] = static_cast<int16_t>(i * step % 30000);
    return out;
}

// What a decoder gives back from the plain coder's codes: its predictor track.
inline std::vector<int16_t> plain_decoded(const std::vector<int16_t>& samples) {
    std::vector<uint8_t> coded(ima_coded_size(samples.size()));
    std::vector<int16_t> track(samples.size());
    encode_ima_blocks(samples.data(), samples.size(), coded.data(), track.data());
    return track;
}
