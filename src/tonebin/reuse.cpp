#include "tonebin/reuse.h"

#include "ima/ima_adpcm.h"
#include "ima/ima_search.h"
#include "platform/platform.h"
#include "walk/sound_walk.h"

std::optional<std::string> load_reused_pack(const std::string& path, ReusedPack& pack) {
    const ReadResult read = read_whole_file(path, PACK_SIZE_LIMIT - 1, pack.image);
    if (read != ReadResult::read) return read_failure(read, path);
    pack.check = check_pack(pack.image.data(), pack.image.size());
    if (!pack.check.problems.empty()) return read_failure(ReadResult::unreadable, path);
    pack.unmatched = unmatched_entries(pack.check.entries);
    return std::nullopt;
}

const PackEntry* take_reused_entry(ReusedPack& pack, const std::string& entry_name) {
    return take_entry(pack.unmatched, entry_name);
}

std::optional<CodedSound> keep_reused_entry(const ReusedPack& pack, const PackEntry& entry, const SoundToCode& sound,
                                            std::optional<CodedSound>& plain) {
    const MonoSamples& samples = sound.samples;
    if (entry.samples != samples.size()) return std::nullopt;
    MonoSamples old;
    if (decode_entry(pack.image.data(), pack.image.size(), entry, old) != DecodeResult::decoded) return std::nullopt;
    if (old != samples) {
        CodedSound& codes = plain.emplace();
        codes.samples = samples.size();
        codes.bytes.resize(static_cast<size_t>(ima_coded_size(samples.size())));
        // The coder's own track is what a decoder of its codes gives.
        MonoSamples plain_decoded(samples.size());
        encode_ima_blocks(samples.data(), samples.size(), codes.bytes.data(), plain_decoded.data());
        const size_t n = samples.size();
        if (squared_error(old.data(), sound.sound.data(), n) >= squared_error(plain_decoded.data(), sound.sound.data(), n)) {
            return std::nullopt;
        }
    }
    CodedSound kept;
    kept.bytes.assign(pack.image.begin() + entry.offset, pack.image.begin() + entry.offset + entry.size);
    kept.samples = entry.samples;
    return kept;
}
