// How each sound of a run becomes pack data: which form of a 44100 Hz file
// is coded, with which coder, whether an old pack's entry is kept instead,
// and which codings are taken ready-made.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "common/sound_source.h"
#include "ima/coded_sound.h"
#include "pack/pack_format.h"
#include "tonebin/coding_cache.h"
#include "tonebin/reuse.h"

// How every sound of a run is turned into pack data.
struct SoundCoding {
    Halving halving = Halving::pair_average;
    ImaCoder coder = ImaCoder::plain;
    // --reuse: the pack whose entries are offered to the sounds of their names; nullptr for none.
    const ReusedPack* reused = nullptr;
    // Codings made elsewhere for exactly the same input; nullptr for none.
    const CodingCache* cache = nullptr;
};

// One file on its way into the pack, in walk order. A skipped file travels
// too, so its message comes out between the sounds around it.
struct SoundJob {
    std::string entry_name;
    std::string file_name;                      // as the folder's listing gave it
    SoundRefusal refusal = SoundRefusal::none;  // set for a skipped file, which has nothing to code
    bool convert_takes = false;                 // a skipped file that --convert would take
    std::vector<uint8_t> image;                 // released once coded
    SoundSource source;                         // points into `image`
    const PackEntry* reused_entry = nullptr;    // the entry of this name in the reused pack, if any
    std::optional<CodedSound> coded;            // nullopt after coding: memory ran out
    bool reused = false;                        // `coded` is the reused entry's
};

// Converts and codes the job's file, then releases its image; nothing to do
// for a skipped file. Never throws: running out of memory leaves the job
// without coded data.
void code_job(SoundJob& job, const SoundCoding& coding);
