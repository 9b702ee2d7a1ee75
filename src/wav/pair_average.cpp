#include "wav/pair_average.h"

#include <cstddef>

void halve_by_pairs(MonoSamples& samples) {
    // In place: sample i only reads samples 2i and 2i + 1, never one already written.
    const size_t n = samples.size() / 2;
    for (size_t i = 0; i < n; ++i) samples[i] = pair_average(samples[2 * i], samples[2 * i + 1]);
    samples.resize(n);
}
