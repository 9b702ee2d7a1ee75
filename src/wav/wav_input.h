// The WAV reader behind sound input (wav/sound_input.h): checks one WAV file
// image, says what its chunks hold and decodes its frames to 32 bits. Mixing,
// halving and rate conversion are the stages beside it.
#pragma once

#include <cstddef>
#include <cstdint>

#include "common/sound_source.h"

// Checks the image and fills `source`, also when it refuses the file (what
// was found stays there, for a description). Returns SoundRefusal::none when
// the file is one of `formats`, otherwise why not. Never reads outside
// [image, image + size).
SoundRefusal read_wav(const uint8_t* image, size_t size, WavFormats formats, SoundSource& source);
