// Why a run leaves a file out of the pack, in the words both programs use:
// tonebin's skip message and tonepak info's verdict.
#pragma once

#include "wav/sound_input.h"

// The reason of "skipped NAME: REASON" for a refused file.
const char* skip_reason_text(SoundRefusal refusal);
