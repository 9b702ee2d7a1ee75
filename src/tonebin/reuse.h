// --reuse: the coded sounds of a pack made before, kept for the sounds that
// didn't change, so a repack neither re-searches them nor lowers them to the
// plain coder's codes.
#pragma once

#include <optional>
#include <string>

#include "common/mono_samples.h"
#include "ima/coded_sound.h"
#include "pack/pack_reader.h"
#include "pack_file/pack_file.h"

struct ReusedPack {
    LoadedPack pack;
    UnmatchedEntries unmatched;  // entries not yet offered to a sound
};

// Reads the old pack; only one that passes every check is relied on.
// Returns nullopt, or the message that says why it can't be used.
std::optional<std::string> load_reused_pack(const std::string& path, ReusedPack& reused);

// The old entry of this name, taken in walk order (the n-th file of a name
// meets its n-th entry); nullptr when there is none.
const PackEntry* take_reused_entry(ReusedPack& reused, const std::string& entry_name);

// A sound on its way into the pack, as the old entry is judged against it.
struct SoundToCode {
    const MonoSamples& samples;  // what this run codes
    const MonoSamples& sound;    // the file at 22050 Hz as cleanly as the tool converts it: `samples`,
                                 // or for a 44100 Hz file halved by pairs, its filtered form
};

// The old entry's coded bytes, when they are worth keeping: the entry has the
// sound's length and decodes either to exactly the samples this run codes,
// or strictly closer to the sound (squared error) than the plain coder's
// codes for these samples. An entry no better than those gains nothing from
// being kept: the sound is coded afresh. `plain`, when the entry is not
// exact, receives the plain coder's codes, so a plain run needn't code again.
std::optional<CodedSound> keep_reused_entry(const ReusedPack& reused, const PackEntry& entry, const SoundToCode& sound,
                                            std::optional<CodedSound>& plain);

// Whether these codes are, byte for byte, the old entry's: a sound coded
// afresh to the very codes it had was kept as much as one taken over.
bool codes_are_entrys(const ReusedPack& reused, const PackEntry& entry, const CodedSound& coded);
