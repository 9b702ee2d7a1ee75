// The plain run's way from 44100 Hz to 22050 Hz: each pair of samples
// averaged. It folds what lies above 11 kHz back and lags half an input
// sample; Halving::filtered takes the resampler instead.
#pragma once

#include <cstdint>

#include "common/mono_samples.h"

// The one rate halved this way.
inline constexpr uint32_t PAIRED_RATE = 44100;

// The mean of two 16-bit samples by an arithmetic shift, which rounds toward
// minus infinity: the plain run's stereo frames merge this way too.
inline int16_t pair_average(int32_t a, int32_t b) { return static_cast<int16_t>((a + b) >> 1); }

// Sample i becomes the mean of samples 2i and 2i + 1; an odd last sample is dropped.
void halve_by_pairs(MonoSamples& samples);
