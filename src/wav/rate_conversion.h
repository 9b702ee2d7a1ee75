// Bringing a file of any rate --convert takes to 22050 Hz at 32 bits: its
// frames decoded and mixed a window at a time (wav/fold_down.h), through the
// resampler (wav/resample.h) unless they are at 22050 Hz already, and
// rounded to 16 bits once, at the end (wav/fixed_point.h).
#pragma once

#include "common/mono_samples.h"
#include "common/sound_source.h"

MonoSamples wide_to_22050(const SoundSource& source);
