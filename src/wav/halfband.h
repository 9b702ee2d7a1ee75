// Halving 44100 Hz to 22050 Hz through a low-pass filter, for a cleaner
// signal than averaging pairs: what lies above 11 kHz is removed instead of
// folded back, and the top of the band keeps its level.
#pragma once

#include <cstddef>
#include <cstdint>

// Writes frames / 2 samples to `out` (which must not overlap `in`): output i
// is centred between input samples 2i and 2i + 1, like the pair average.
// Beyond the ends the first and last input samples repeat, so a constant
// stays exactly constant.
void halve_half_band(const int16_t* in, size_t frames, int16_t* out);

// The same for 32-bit input (full scale 2^31), rounded to 16 bits once, at the end.
void halve_half_band_wide(const int32_t* in, size_t frames, int16_t* out);
