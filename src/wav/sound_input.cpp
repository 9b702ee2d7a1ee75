#include "wav/sound_input.h"

#include <algorithm>
#include <vector>

#include "wav/fold_down.h"
#include "wav/pair_average.h"
#include "wav/rate_conversion.h"
#include "wav/resample.h"
#include "wav/wav_input.h"

namespace {

using SoundReader = SoundRefusal (*)(const uint8_t* image, size_t size, WavFormats formats, SoundSource& source);

// Every format read, one reader each, asked in turn: the first that knows
// the file reads it. A new format is one line here.
constexpr SoundReader SOUND_READERS[] = {
    read_wav,
};

// The plain run's conversion, at 16 bits: each frame's channels averaged,
// then at 44100 Hz each pair of samples.
MonoSamples plain_to_22050(const SoundSource& source) {
    MonoSamples samples(source.frames);
    std::vector<int32_t> wide;
    for (size_t first = 0; first < source.frames; first += FRAMES_PER_WINDOW) {
        source.decode(source, {first, std::min(FRAMES_PER_WINDOW, source.frames - first)}, wide);
        mix_plain(wide, source.layout.channels, samples.data() + first);
    }
    if (source.layout.rate == PAIRED_RATE) halve_by_pairs(samples);
    return samples;
}

}  // namespace

SoundRefusal open_sound(const uint8_t* image, size_t size, WavFormats formats, SoundSource& source) {
    SoundRefusal refusal = SoundRefusal::unrecognised;
    for (const SoundReader read : SOUND_READERS) {
        refusal = read(image, size, formats, source);
        if (refusal != SoundRefusal::unrecognised) break;
    }
    return refusal;
}

MonoSamples sound_samples(const SoundSource& source, Halving halving) {
    const bool paired = source.layout.rate == PAIRED_RATE && halving == Halving::pair_average;
    if (source.plain_samples && (source.layout.rate == OUTPUT_RATE || paired)) return plain_to_22050(source);
    return wide_to_22050(source);
}

bool halved_by_choice(const SoundSource& source) { return source.layout.rate == PAIRED_RATE && source.plain_samples; }
