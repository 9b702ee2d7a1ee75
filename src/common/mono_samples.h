#pragma once

#include <cstdint>
#include <vector>

// Signed 16-bit samples, one channel, 22050 samples per second.
using MonoSamples = std::vector<int16_t>;
