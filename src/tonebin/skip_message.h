// tonebin's words for a file it leaves out of the pack.
#pragma once

#include "wav/sound_input.h"

// The reason of "skipped NAME: REASON" for a refused file.
const char* skip_reason_text(SoundRefusal refusal);
