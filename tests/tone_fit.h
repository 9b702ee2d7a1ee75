// Measuring a tone at 22050 Hz: its amplitude and phase by a least-squares
// fit, and the level of whatever is there, away from the ends.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <vector>

struct ToneFit {
    double amplitude;  // of full scale
    double phase;      // radians, against a sine that starts at time 0
    double rest_db;    // what the fitted tone leaves, against the tone
};

// Fits a sine and a cosine of `hz` to out[edge .. size - edge).
inline ToneFit fit_tone(const std::vector<int16_t>& out, double hz, size_t edge) {
    const double two_pi = 6.283185307179586;
    double ss = 0, sc = 0, cc = 0, ys = 0, yc = 0;
    for (size_t n = edge; n + edge < out.size(); ++n) {
        const double w = two_pi * hz * static_cast<double>(n) / 22050;
        const double s = std::sin(w), c = std::cos(w);
        ss += s * s;
        sc += s * c;
        cc += c * c;
        ys += out[n] * s;
        yc += out[n] * c;
    }
    const double det = ss * cc - sc * sc;
    const double a = (ys * cc - yc * sc) / det;
    const double b = (yc * ss - ys * sc) / det;
    double rest = 0;
    for (size_t n = edge; n + edge < out.size(); ++n) {
        const double w = two_pi * hz * static_cast<double>(n) / 22050;
        const double e = out[n] - a * std::sin(w) - b * std::cos(w);
        rest += e * e;
    }
    const double rest_rms = std::sqrt(rest / static_cast<double>(out.size() - 2 * edge));
    return {std::hypot(a, b) / 32768, std::atan2(b, a),
            20 * std::log10(std::max(rest_rms, 1e-9) / (std::hypot(a, b) / std::sqrt(2.0)))};
}

// The RMS of out[edge .. size - edge) in dB against a sine of `amplitude` (of full scale).
inline double level_db(const std::vector<int16_t>& out, double amplitude, size_t edge) {
    double sum = 0;
    for (size_t n = edge; n + edge < out.size(); ++n) sum += static_cast<double>(out[n]) * out[n];
    const double rms = std::sqrt(sum / static_cast<double>(out.size() - 2 * edge));
    return 20 * std::log10(std::max(rms, 1e-3) / (amplitude * 32768 / std::sqrt(2.0)));
}
