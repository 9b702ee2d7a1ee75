// A sound as a pack stores it, coded by the coder a run chose.
#pragma once

#include <cstdint>
#include <vector>

#include "common/mono_samples.h"

// One sound's IMA ADPCM blocks and its sample count.
struct CodedSound {
    std::vector<uint8_t> bytes;  // ima_coded_size(samples) bytes
    uint64_t samples = 0;
};

enum class ImaCoder {
    plain,   // the reference coder's greedy choice, sample by sample
    search,  // the search coder: the same stream, closer to the samples, slower
};

// Codes `samples` with the chosen coder. For the search, `plain_source` is
// as for encode_ima_blocks_best (ignored unless it has as many samples).
CodedSound code_sound(const MonoSamples& samples, ImaCoder coder, const MonoSamples* plain_source = nullptr);
