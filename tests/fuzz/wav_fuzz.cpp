// Fuzz target: WAV input on any bytes. Beyond not crashing, an accepted file
// must give exactly the sample count its chunk sizes imply, from data inside
// the image.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "wav/wav_input.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size) {
    WavInfo info;
    if (read_wav(bytes, size, info) != nullptr) return 0;
    if (info.data < bytes + 20 || info.data + info.data_length > bytes + size) std::abort();
    const MonoSamples samples = to_mono_22050(info);
    const size_t frames = info.data_length / (info.channels * info.bits_per_sample / 8u);
    const size_t expected = info.sample_rate == 44100 ? frames / 2 : frames;
    if (samples.size() != expected) std::abort();
    return 0;
}
