#include "wav/halfband.h"

#include <algorithm>

#include "wav/fixed_point.h"

namespace {

// The first half of a symmetric 64-tap low-pass with its -6 dB point at
// 11025 Hz: a windowed sinc (Kaiser, beta 6) in 1/65536 units, rounded, the
// centre tap adjusted so the taps sum to exactly 65536. Flat within 0.01 dB
// to 9.5 kHz, -0.2 dB at 10 kHz, at least 62 dB down from 12.5 kHz.
// Fixed integers, so the output is the same on every machine and compiler.
constexpr int32_t HALF_BAND_TAPS[32] = {
    -7,   -12,  18,   26,   -37,  -49,  65,    83,    -105,  -131, 161,
    196,  -237, -284, 338,  400,  -471, -552,  646,   754,   -880, -1028,
    1204, 1417, -1681, -2018, 2466, 3100, -4075, -5800, 9774, 29487};
constexpr int TAP_SHIFT = 16;
constexpr ptrdiff_t REACH = 31;  // taps before the centre pair's first sample

// Output i from samples 2i - 31 .. 2i + 32, each fetched through `at`.
template <typename Fetch>
inline int64_t filtered(ptrdiff_t first, Fetch at) {
    int64_t sum = 0;
    for (ptrdiff_t k = 0; k < 32; ++k) sum += int64_t{HALF_BAND_TAPS[k]} * (at(first + k) + at(first + 63 - k));
    return sum;
}

// `shift` takes the sum to 16 bits: the taps' own 16 bits and the input's beyond 16.
template <typename Sample>
void halve(const Sample* in, size_t frames, int16_t* out, int shift) {
    const ptrdiff_t n = static_cast<ptrdiff_t>(frames / 2);
    const ptrdiff_t last = static_cast<ptrdiff_t>(frames) - 1;
    const auto held = [in, last](ptrdiff_t i) { return int64_t{in[std::clamp<ptrdiff_t>(i, 0, last)]}; };
    const auto inside = [in](ptrdiff_t i) { return int64_t{in[i]}; };
    for (ptrdiff_t i = 0; i < n; ++i) {
        const ptrdiff_t first = 2 * i - REACH;
        const int64_t sum = (first >= 0 && first + 63 <= last) ? filtered(first, inside) : filtered(first, held);
        out[i] = round_to_16(sum, shift);
    }
}

}  // namespace

void halve_half_band(const int16_t* in, size_t frames, int16_t* out) { halve(in, frames, out, TAP_SHIFT); }

void halve_half_band_wide(const int32_t* in, size_t frames, int16_t* out) { halve(in, frames, out, TAP_SHIFT + 16); }
