// What a tonebin run did, as facts rather than messages: how it ended, what
// it packed and what it skipped and why. The page puts them in its own words
// above the run's lines; the command line prints only the lines.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "common/sound_source.h"

// How a run ended. All but `packed` leave no pack.
enum class RunEnd {
    packed,
    files_skipped,     // --strict, and files were skipped
    no_folder,         // SOUND or VOICE is missing; the subject is its path
    unreadable,        // a folder or file can't be read; the subject is its path
    too_large,         // a file of 2 GiB or more; the subject is its path
    out_of_memory,     // the subject is the file whose image couldn't be held, if one was being read
    name_too_long,     // the subject is the entry name
    pack_too_big,      // the subject is the entry that would take the pack past its limit
    unwritable,        // the subject is the pack's path
    old_pack_refused,  // --reuse: the subject is the old pack's path
};

// A file left out of the pack.
struct SkippedFile {
    std::string entry_name;
    SoundRefusal refusal = SoundRefusal::unrecognised;
    bool convert_takes = false;  // --convert would take it; looked for only on a run without it
    SoundSource source;          // what its reader found, as far as it read; `data` cleared with the image
};

struct RunAccount {
    RunEnd end = RunEnd::packed;  // until a fatal end says otherwise
    std::string subject;          // the path or name the end is about, as found
    size_t sounds = 0;            // entries in the pack written
    uint64_t pack_bytes = 0;
    std::vector<SkippedFile> skipped;  // in walk order
    size_t silent = 0;                 // sounds that hold no samples
    size_t case_twin_names = 0;        // names that several files give, differing only in case
    // --reuse, once packed: sounds that kept their old codes, and the old entries no sound took.
    size_t reused = 0;
    size_t lost = 0;
};

// The account as one JSON object, each name and path made printable:
// {"end": "packed", "subject": "", "sounds": 7, "pack_bytes": 1234,
//  "skipped": [{"name": "SOUND/A.WAV", "reason": "rate", "convert_takes": true, "data_found": true,
//               "format": {"encoding": "pcm", "bits": 24, "rate": 48000, "channels": 2}}],
//  "silent": 0, "case_twin_names": 0, "reused": 0, "lost": 0}
// "reason" is "not_wav", "encoding" or "rate"; "format" is null for a file
// whose header holds none, "encoding" one of "pcm", "float", "alaw", "mulaw"
// and "other".
std::string account_json(const RunAccount& account);
