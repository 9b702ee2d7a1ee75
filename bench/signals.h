// Test signals made in code for the benchmarks: nothing comes from outside.
#pragma once

#include <cmath>
#include <cstdint>
#include <vector>

inline std::vector<int16_t> white_noise(size_t n, uint32_t seed = 2463534242u) {
    std::vector<int16_t> out(n);
    for (int16_t& sample : out) {
        seed ^= seed << 13;
        seed ^= seed >> 17;
        seed ^= seed << 5;
        sample = static_cast<int16_t>(seed);
    }
    return out;
}

// A voice-band signal: a gliding pitch of 100 to 250 Hz with falling
// harmonics, two formant-like peaks, syllables at about 4 Hz, and pauses of
// near silence between phrases.
inline std::vector<int16_t> speech_like(size_t n, double rate = 22050.0, uint32_t seed = 12345u) {
    std::vector<int16_t> out(n);
    const double two_pi = 6.283185307179586;
    double phase = 0.0;
    for (size_t i = 0; i < n; ++i) {
        const double t = static_cast<double>(i) / rate;
        const double pitch = 175.0 + 75.0 * std::sin(two_pi * 0.3 * t);
        phase += two_pi * pitch / rate;
        double voiced = 0.0;
        for (int h = 1; h <= 12; ++h) {
            const double freq = pitch * h;
            const double formants =
                std::exp(-std::pow((freq - 700.0) / 300.0, 2)) + 0.6 * std::exp(-std::pow((freq - 1800.0) / 400.0, 2));
            voiced += (0.25 / h + formants) * std::sin(h * phase);
        }
        const double syllable = 0.5 + 0.5 * std::sin(two_pi * 4.0 * t);
        const bool pause = std::fmod(t, 2.5) > 2.0;  // half a second of pause every 2.5 s
        seed = seed * 1664525u + 1013904223u;
        const double hiss = (static_cast<double>(seed >> 16) / 32768.0 - 1.0) * 30.0;
        out[i] = static_cast<int16_t>(pause ? hiss : 6000.0 * syllable * voiced + hiss);
    }
    return out;
}
