// Fuzz target: WAV input on any bytes, as the plain run and as --convert
// read it. Beyond not crashing, an accepted file must give exactly the sample
// count its chunk sizes and rate imply, from data inside the image, whichever
// way 44100 Hz is halved.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "wav/wav_input.h"

namespace {

void check(const uint8_t* bytes, size_t size, WavFormats formats) {
    WavInfo info;
    if (read_wav(bytes, size, info, formats) != nullptr) return;
    if (info.data < bytes + 20 || info.data + info.data_length > bytes + size) std::abort();
    const size_t frames = info.data_length / (info.channels * (info.bits_per_sample / 8u));
    const size_t expected = static_cast<size_t>(uint64_t{frames} * 22050 / info.sample_rate);
    if (to_mono_22050(info).size() != expected) std::abort();
    if (info.sample_rate == 44100 && to_mono_22050(info, Halving::filtered).size() != expected) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size) {
    check(bytes, size, WavFormats::plain);
    check(bytes, size, WavFormats::converted);
    return 0;
}
