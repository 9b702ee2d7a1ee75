/*
 * Carries coded sounds over from an old pack into a new one. Loading fills the pack's image and
 * the list of entries not yet matched; each lookup draws on that shared list, while the two
 * comparisons only read the image. Both use an entry's offset and size as they stand, so they rely
 * on a load that returned nullopt.
 */
#include "tonebin/reuse.h"

#include <algorithm>

#include "common/input_words.h"
#include "common/text.h"
#include "ima/ima_adpcm.h"
#include "ima/ima_search.h"

std::optional<std::string> load_reused_pack(const std::string& path, ReusedPack& reused) {
    if (const FileFailure read = read_and_check_pack(path, reused.pack); failed(read)) return read_failure(read, path);
    // Nothing of a damaged pack is relied on; check names every problem.
    const PackCheck& check = reused.pack.check;
    if (!check.is_pack) return not_a_pack_message(path);
    if (!check.problems.empty()) {
        const std::string shown = printable_name(path);
        return shown + " is damaged: " + count_of(check.problems.size(), "problem", "problems") + " (tonepak check " +
               shown + (check.problems.size() == 1 ? " shows it)" : " shows them)");
    }
    reused.unmatched = unmatched_entries(check.entries);
    return std::nullopt;
}

const PackEntry* take_reused_entry(ReusedPack& reused, const std::string& entry_name) {
    return take_entry(reused.unmatched, entry_name);
}

std::optional<CodedSound> keep_reused_entry(const ReusedPack& reused, const PackEntry& entry, const SoundToCode& sound,
                                            std::optional<CodedSound>& plain) {
    const std::vector<uint8_t>& image = reused.pack.image;
    const MonoSamples& samples = sound.samples;
    // This return and the next leave `plain` untouched, so a caller can't count on it being filled
    // whenever nothing is kept.
    if (entry.samples != samples.size()) return std::nullopt;
    MonoSamples old;
    if (decode_entry(image.data(), image.size(), entry, old) != DecodeResult::decoded) return std::nullopt;
    if (old != samples) {
        CodedSound& codes = plain.emplace();
        codes.samples = samples.size();
        codes.bytes.resize(static_cast<size_t>(ima_coded_size(samples.size())));
        // The coder's own track is what a decoder of its codes gives.
        MonoSamples plain_decoded(samples.size());
        encode_ima_blocks(samples.data(), samples.size(), codes.bytes.data(), plain_decoded.data());
        const size_t n = samples.size();
        // Both errors are measured against the sound, not the samples being coded, so it must hold
        // at least n values. A tie goes against the old entry: 900 to 900 returns nullopt, 899 to
        // 900 keeps it. `plain` stays filled either way.
        if (squared_error(old.data(), sound.sound.data(), n) >=
            squared_error(plain_decoded.data(), sound.sound.data(), n)) {
            return std::nullopt;
        }
    }
    CodedSound kept;
    // The bytes are copied, so the result doesn't depend on the old pack's image staying alive.
    kept.bytes.assign(image.begin() + entry.offset, image.begin() + entry.offset + entry.size);
    kept.samples = entry.samples;
    return kept;
}

bool codes_are_entrys(const ReusedPack& reused, const PackEntry& entry, const CodedSound& coded) {
    // The entry passed the check, so its data lies inside the image.
    const auto data = reused.pack.image.begin() + entry.offset;
    // The sizes must be compared first: std::equal walks all of coded.bytes and would read past
    // the entry's data if that were shorter.
    return coded.samples == entry.samples && coded.bytes.size() == entry.size &&
           std::equal(coded.bytes.begin(), coded.bytes.end(), data);
}
