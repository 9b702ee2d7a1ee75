// The one rounding of every conversion to 16 bits: to the nearest value, a
// half rounded up (toward plus infinity), then clamped to 16 bits.
#pragma once

#include <algorithm>
#include <cstdint>

// `value` / 2^shift, rounded and clamped; shift is 1 or more.
inline int16_t round_to_16(int64_t value, int shift) {
    const int64_t rounded = (value + (int64_t{1} << (shift - 1))) >> shift;
    return static_cast<int16_t>(std::clamp<int64_t>(rounded, -32768, 32767));
}
