/*
 * Turns refusals and read failures into message text for the caller to print, escaping each path
 * through printable_name.
 */
#include "common/input_words.h"

#include "common/text.h"

const char* skip_reason_text(SoundRefusal refusal) {
    switch (refusal) {
        case SoundRefusal::unrecognised: return "not a WAV";
        case SoundRefusal::unsupported_encoding: return "not PCM";
        case SoundRefusal::unsupported_rate: return "not 22050 or 44100 Hz";
        case SoundRefusal::none: break;
    }
    // Reached for SoundRefusal::none, since a taken file has no reason to give.
    return "";
}

std::string out_of_memory_message(const std::string& path) { return "out of memory: " + printable_name(path); }

std::string read_failure(const FileFailure& failure, const std::string& path) {
    if (failure.fault == FileFault::out_of_memory) return out_of_memory_message(path);
    // Every other fault ends here, even FileFault::none, so call this only after a failure.
    return "can't read " + printable_name(path);
}
