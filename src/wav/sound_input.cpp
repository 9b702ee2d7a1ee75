/*
 * Passes each call on to the WAV reader; open_sound must fill the source before the other two read
 * it.
 */
#include "wav/sound_input.h"

#include "wav/wav_input.h"

SoundRefusal open_sound(const uint8_t* image, size_t size, WavFormats formats, SoundSource& source) {
    return read_wav(image, size, source.wav, formats);
}

MonoSamples sound_samples(const SoundSource& source, Halving halving) { return to_mono_22050(source.wav, halving); }

bool halved_by_choice(const SoundSource& source) { return halved_by_choice(source.wav); }
