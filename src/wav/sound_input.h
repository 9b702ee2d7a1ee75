// Sound input: the one way a file image becomes mono 16-bit samples at
// 22050 Hz, or the reason it can't. The programs ask only here and put each
// reason into their own words (common/input_words.h); the readers behind it
// print nothing and hold no program's policy.
//
// A new input format is one reader of its own beside wav_input.cpp, which
// fills a SoundSource (common/sound_source.h) and decodes its frames, and
// one line in the table of readers in sound_input.cpp.
#pragma once

#include <cstddef>
#include <cstdint>

#include "common/mono_samples.h"
#include "common/sound_source.h"

// Reads the image's header into `source`, also when it refuses the file
// (what was found stays there, for a description). Never reads outside
// [image, image + size).
SoundRefusal open_sound(const uint8_t* image, size_t size, WavFormats formats, SoundSource& source);

// The samples of a file open_sound took, mono at 22050 Hz. A file of the
// plain run's samples is converted at 16 bits, as it always was, unless it
// is at 44100 Hz and `halving` is filtered; every other one is mixed at 32
// bits (full scale 2^31; see wav/fold_down.h), brought to 22050 Hz at that
// width and rounded to 16 bits once, at the end: to the nearest value, a
// half up, clamped. Float is clamped to full scale and NaN is 0.
MonoSamples sound_samples(const SoundSource& source, Halving halving = Halving::pair_average);

// Whether the file is one whose 44100 Hz samples `Halving` decides on.
bool halved_by_choice(const SoundSource& source);
