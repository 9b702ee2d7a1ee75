#include "tonebin/sound_coding.h"

#include <new>
#include <utility>

#include "wav/sound_input.h"

namespace {

// Codes as code_sound does, unless the cache holds codes for exactly this
// input: the coder and every sample compared, never a name.
CodedSound code_sound_once(const MonoSamples& samples, ImaCoder coder, const MonoSamples* plain_source,
                           const CodingCache* cache) {
    if (cache == nullptr) return code_sound(samples, coder, plain_source);
    const uint8_t mode[2] = {static_cast<uint8_t>(coder), static_cast<uint8_t>(plain_source != nullptr)};
    const std::vector<InputPiece> input = {
        {mode, sizeof mode},
        {samples.data(), samples.size() * sizeof(int16_t)},
        {plain_source ? plain_source->data() : nullptr, plain_source ? plain_source->size() * sizeof(int16_t) : 0}};
    if (std::optional<std::vector<uint8_t>> kept = cache->find(input)) {
        CodedSound coded;
        coded.bytes = std::move(*kept);
        coded.samples = samples.size();
        return coded;
    }
    CodedSound coded = code_sound(samples, coder, plain_source);
    cache->keep(input, coded.bytes);
    return coded;
}

void code_sound_of_job(SoundJob& job, const SoundCoding& coding) {
    const MonoSamples samples = sound_samples(job.source, coding.halving);
    // A 44100 Hz file of the plain formats has two forms at 22050 Hz. The
    // search aims at the filtered one, the pair average's plain codes one
    // more candidate, so --best never ends up farther from it than the plain
    // pack; an old entry is judged against the filtered one, whatever this
    // run codes, so a --best pack's codes are kept by a plain run too.
    const bool two_forms = halved_by_choice(job.source);
    const bool filtered = coding.halving == Halving::filtered;
    const bool search = coding.coder == ImaCoder::search;
    const bool judged = coding.reused != nullptr && job.reused_entry != nullptr;
    MonoSamples pair_averaged;
    MonoSamples filtered_sound;
    if (two_forms && search && filtered) pair_averaged = sound_samples(job.source, Halving::pair_average);
    if (two_forms && judged && !filtered && job.reused_entry->samples == samples.size()) {
        filtered_sound = sound_samples(job.source, Halving::filtered);
    }
    job.image = std::vector<uint8_t>();
    if (judged) {
        std::optional<CodedSound> plain;
        const SoundToCode sound{samples, filtered_sound.empty() ? samples : filtered_sound};
        job.coded = keep_reused_entry(*coding.reused, *job.reused_entry, sound, plain);
        job.reused = job.coded.has_value();
        if (job.reused) return;
        if (plain && !search) job.coded = std::move(plain);
    }
    if (!job.coded) {
        job.coded =
            code_sound_once(samples, coding.coder, pair_averaged.empty() ? nullptr : &pair_averaged, coding.cache);
    }
    // Coded again to the codes it had (a plain pack's sound, untouched): kept all the same.
    if (judged) job.reused = codes_are_entrys(*coding.reused, *job.reused_entry, *job.coded);
}

}  // namespace

void code_job(SoundJob& job, const SoundCoding& coding) {
    if (job.refusal != SoundRefusal::none) return;
    // The pool's workers can't let an exception out: running out of memory
    // leaves the job without coded data, which the run reports in walk order.
    try {
        code_sound_of_job(job, coding);
    } catch (const std::bad_alloc&) {
        job.coded.reset();
    }
    job.image = std::vector<uint8_t>();
}
