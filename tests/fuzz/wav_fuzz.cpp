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
#include "wav/wav_input.h"

namespace {

// No more rates that need a filter than stay shared: the ends of the range,
// whole ratios, common rates, and rates whose phases are interpolated.
constexpr uint32_t CONVERSION_RATES[] = {OUTPUT_RATE, RESAMPLE_MIN_RATE, 11025,  12345,
                                         44100,       44101,             48000,  191999, RESAMPLE_MAX_RATE};

uint32_t conversion_rate(uint32_t rate) {
    const auto end = std::end(CONVERSION_RATES);
    if (std::find(std::begin(CONVERSION_RATES), end, rate) != end) return rate;
    return CONVERSION_RATES[rate % std::size(CONVERSION_RATES)];
}

void check(const uint8_t* bytes, size_t size, WavFormats formats) {
    WavInfo info;
    if (read_wav(bytes, size, info, formats) != SoundRefusal::none) return;
    info.sample_rate = conversion_rate(info.sample_rate);
    // RF64 and BW64 only with --convert.
    if (formats == WavFormats::plain && (info.form != RiffForm::riff || std::memcmp(bytes, "RIFF", 4) != 0)) std::abort();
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
