// Fuzz target: WAV input on any bytes, as the plain run and as --convert
// read it. Beyond not crashing, an accepted file must give exactly the sample
// count its chunk sizes and rate imply, from data inside the image, whichever
// way 44100 Hz is halved; the plain run takes RIFF files only.
//
// Making a resampler filter costs far more than converting a small file, so
// an accepted file is converted as if at one of a few rates (its own when it
// is one of them): each filter is made once per process and shared after.
// The resampler's tests check the filters over a table of every kind of rate.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "wav/resample.h"
#include "wav/sound_input.h"

namespace {

// No more rates that need a filter than stay shared: the ends of the range,
// whole ratios, common rates, and rates whose phases are interpolated.
constexpr uint32_t CONVERSION_RATES[] = {OUTPUT_RATE, RESAMPLE_MIN_RATE, 11025, 12345, 44100, 44101, 48000,
                                         191999,      RESAMPLE_MAX_RATE};

uint32_t conversion_rate(uint32_t rate) {
    const auto end = std::end(CONVERSION_RATES);
    if (std::find(std::begin(CONVERSION_RATES), end, rate) != end) return rate;
    return CONVERSION_RATES[rate % std::size(CONVERSION_RATES)];
}

void check(const uint8_t* bytes, size_t size, WavFormats formats) {
    SoundSource source;
    if (open_sound(bytes, size, formats, source) != SoundRefusal::none) return;
    source.layout.rate = conversion_rate(source.layout.rate);
    // RF64 and BW64 only with --convert.
    if (formats == WavFormats::plain && (!source.header.container.empty() || std::memcmp(bytes, "RIFF", 4) != 0)) {
        std::abort();
    }
    if (source.data < bytes + 20 || source.data + source.header.data_bytes > bytes + size) std::abort();
    const size_t frames = source.header.data_bytes / (source.layout.channels * (source.layout.bits / 8u));
    if (source.frames != frames) std::abort();
    const size_t expected = static_cast<size_t>(uint64_t{frames} * 22050 / source.layout.rate);
    if (sound_samples(source).size() != expected) std::abort();
    if (source.layout.rate == 44100 && sound_samples(source, Halving::filtered).size() != expected) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size) {
    check(bytes, size, WavFormats::plain);
    check(bytes, size, WavFormats::converted);
    return 0;
}
