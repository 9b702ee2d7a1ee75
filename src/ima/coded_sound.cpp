/*
 * Sizes the output for a sound, then has the chosen coder fill it in place.
 */
#include "ima/coded_sound.h"

#include "ima/ima_adpcm.h"
#include "ima/ima_search.h"

CodedSound code_sound(const MonoSamples& samples, ImaCoder coder, const MonoSamples* plain_source) {
    CodedSound sound;
    sound.samples = samples.size();
    sound.bytes.resize(static_cast<size_t>(ima_coded_size(samples.size())));
    if (coder == ImaCoder::plain) {
        encode_ima_blocks(samples.data(), samples.size(), sound.bytes.data());
        return sound;
    }
    // The search coder gets only a pointer and reads samples.size() values through it, so a source
    // of another length is left out.
    const bool other = plain_source != nullptr && plain_source->size() == samples.size();
    encode_ima_blocks_best(samples.data(), samples.size(), sound.bytes.data(), other ? plain_source->data() : nullptr);
    return sound;
}
