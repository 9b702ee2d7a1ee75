/*
 * Maps each refusal to fixed text; a taken file, or a value outside the enum, gives an empty
 * string.
 */
#include "walk/skip_reason.h"

const char* skip_reason_text(SoundRefusal refusal) {
    switch (refusal) {
        case SoundRefusal::unrecognised: return "not a WAV";
        case SoundRefusal::unsupported_encoding: return "not PCM";
        case SoundRefusal::unsupported_rate: return "not 22050 or 44100 Hz";
        case SoundRefusal::none: break;
    }
    return "";
}
