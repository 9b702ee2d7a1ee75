// Sound input: the one way a file image becomes mono 16-bit samples at
// 22050 Hz, or the reason it can't. The programs ask only here and put each
// reason into their own words; the readers behind it print nothing and hold
// no program's policy.
//
// A new input format is one reader of its own beside wav_input.cpp: a record
// of what its header says in SoundSource, a test of its first bytes in
// open_sound, and its conversion in sound_samples.
#pragma once

#include <cstddef>
#include <cstdint>

#include "common/mono_samples.h"
#include "wav/wav_info.h"

// Why a file is not taken.
enum class SoundRefusal {
    none,                  // taken
    unrecognised,          // not a file of any format read here
    unsupported_encoding,  // a known format, its samples stored in a way not taken
    unsupported_rate,      // samples taken, their rate not
};

// Which files are taken.
enum class WavFormats {
    plain,      // PCM, 8 or 16 bits, 1 or 2 channels, 22050 or 44100 Hz
    converted,  // also (--convert): PCM of 8 to 32 bits, float, A-law, mu-law,
                // extensible; 1 to 8 channels; 8000 to 192000 Hz
};

// How a file of the plain run's formats at 44100 Hz becomes 22050 Hz. Every
// other file at a rate but 22050 Hz goes through the resampler (wav/resample.h).
enum class Halving {
    pair_average,  // the plain run's: each pair averaged; folds what lies above 11 kHz back and lags half an input sample
    filtered,      // the resampler's low-pass, as for every other rate: nothing folds back, nothing is delayed
};

// A file as its reader found it. Points into the caller's image, which must
// outlive it.
struct SoundSource {
    WavInfo wav;
};

// Reads the image's header into `source`, also when it refuses the file
// (what was found stays there, for a description). Never reads outside
// [image, image + size).
SoundRefusal open_sound(const uint8_t* image, size_t size, WavFormats formats, SoundSource& source);

// The samples of a file open_sound took, mono at 22050 Hz.
MonoSamples sound_samples(const SoundSource& source, Halving halving = Halving::pair_average);

// Whether the file is one whose 44100 Hz samples `Halving` decides on.
bool halved_by_choice(const SoundSource& source);
