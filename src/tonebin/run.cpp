#include "tonebin/run.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "common/input_words.h"
#include "common/text.h"
#include "pack/pack_builder.h"
#include "pack/pack_reader.h"
#include "pack_file/pack_output.h"
#include "platform/platform.h"
#include "tonebin/coding_pool.h"
#include "tonebin/progress.h"
#include "tonebin/reuse.h"
#include "tonebin/run_account.h"
#include "walk/sound_walk.h"
#include "wav/sound_input.h"

namespace {

constexpr double BYTES_PER_MB = 1048576.0;

// A sound that went into the pack.
struct PackedSound {
    std::string entry_name;
    std::string file_name;  // as the folder's listing gave it
    bool reused = false;    // its coded bytes came from the --reuse pack
};

// The pack as it grows, with its sounds in walk order (the files left out are in the run's account).
struct PackSoFar {
    std::vector<FileId> inputs;  // every .wav file read, so the pack never replaces one of them
    PackBuilder builder;
    std::vector<PackedSound> sounds;
};

// One run as its files go through it.
struct RunState {
    const RunOptions& options;
    ReusedPack& reused;
    CodingPool& pool;
    PackSoFar& pack;
    Progress& progress;
    RunAccount& account;
    uint64_t total_wav_bytes = 0;
};

// Adds finished sounds to the pack and prints skip messages, oldest first,
// until at most `keep` files are in flight, or until one stops the run.
// Whatever the number of workers, this is where output happens, in walk order.
std::optional<RunFailure> commit_until(RunState& run, size_t keep) {
    PackBuilder& builder = run.pack.builder;
    while (jobs_in_flight(run.pool) > keep) {
        SoundJob job = take_oldest(run.pool);
        if (job.refusal != SoundRefusal::none) {
            clear_progress(run.progress);
            std::fprintf(stderr, "skipped %s: %s\n", printable_name(job.entry_name).c_str(),
                         skip_reason_text(job.refusal));
            SoundSource source = job.source;
            source.data = nullptr;  // the image went when the file was refused
            run.account.skipped.push_back({std::move(job.entry_name), job.refusal, job.convert_takes, source});
            advance_progress(run.progress);
            continue;
        }
        // A worker that ran out of memory hands its job back without coded data.
        if (!job.coded) throw std::bad_alloc();
        if (add_sound(builder, job.entry_name, *job.coded) == AddResult::too_big) {
            return RunFailure{RunEnd::pack_too_big, job.entry_name,
                              "pack too big at " + printable_name(job.entry_name)};
        }
        // An entry without data, packed as always, but the game plays nothing for it.
        if (job.coded->samples == 0) {
            clear_progress(run.progress);
            std::fprintf(stderr, "warning: %s holds no samples\n", printable_name(job.entry_name).c_str());
            ++run.account.silent;
        }
        run.pack.sounds.push_back({std::move(job.entry_name), std::move(job.file_name), job.reused});
        advance_progress(run.progress);
    }
    return std::nullopt;
}

// Files whose names differ only in case (Door1.wav, DOOR1.WAV) are packed as
// the format allows, but a game loads only one of them: each such name is
// told once, after the walk's own messages, with its files in walk order,
// the order their entries are matched in. Returns how many names were told.
size_t warn_of_case_twins(const std::vector<PackedSound>& sounds) {
    std::vector<const PackedSound*> by_name;
    for (const PackedSound& sound : sounds) by_name.push_back(&sound);
    std::stable_sort(by_name.begin(), by_name.end(),
                     [](const PackedSound* a, const PackedSound* b) { return a->entry_name < b->entry_name; });
    size_t told = 0;
    for (size_t first = 0; first < by_name.size();) {
        const std::string& name = by_name[first]->entry_name;
        size_t end = first + 1;
        while (end < by_name.size() && by_name[end]->entry_name == name) ++end;
        if (end - first > 1) {
            ++told;
            std::string files;
            for (size_t i = first; i < end; ++i) {
                files += (i > first ? ", " : "") + printable_name(by_name[i]->file_name);
            }
            std::fprintf(stderr, "warning: %zu files give the name %s: %s\n", end - first, printable_name(name).c_str(),
                         files.c_str());
        }
        first = end;
    }
    return told;
}

// The first names of a list, in its order: "A, B, C, D, E and 2 more".
std::string first_names(const std::vector<std::string>& names) {
    constexpr size_t SHOWN = 5;
    std::string text;
    for (size_t i = 0; i < names.size() && i < SHOWN; ++i) text += (i > 0 ? ", " : "") + printable_name(names[i]);
    if (names.size() > SHOWN) text += " and " + std::to_string(names.size() - SHOWN) + " more";
    return text;
}

// "1 of them was", "2 of them were".
std::string of_them(size_t count, const char* one, const char* many) {
    return std::to_string(count) + " of them " + (count == 1 ? one : many);
}

// What a --reuse run made of the old pack, after the summary: how many sounds
// kept their codes, which were coded afresh, and which of the old entries no
// sound took, with what the run can tell of why. A repack that loses sounds
// (a forgotten --convert, a case twin extract wrote once) says so here, and
// the account keeps the counts.
void tell_reuse_story(const ReusedPack& reused, const PackSoFar& pack, const RunOptions& options, RunAccount& account) {
    const std::string old_pack = printable_name(*options.reused_pack_path);
    std::vector<std::string> packed;
    std::vector<std::string> afresh;
    for (const PackedSound& sound : pack.sounds) {
        packed.push_back(sound.entry_name);
        if (!sound.reused) afresh.push_back(sound.entry_name);
    }
    std::sort(packed.begin(), packed.end());
    std::sort(afresh.begin(), afresh.end());
    account.reused = packed.size() - afresh.size();
    std::fprintf(stderr, "reused %zu of %s from %s\n", account.reused,
                 count_of(packed.size(), "sound", "sounds").c_str(), old_pack.c_str());
    if (!afresh.empty()) std::fprintf(stderr, "coded afresh: %zu (%s)\n", afresh.size(), first_names(afresh).c_str());

    // The entries no sound took, in name order.
    UnmatchedEntries lost = reused.unmatched;
    if (lost.by_name.empty()) return;
    std::vector<std::string> lost_names;
    for (const auto& [name, entry] : lost.by_name) lost_names.push_back(name);
    account.lost = lost_names.size();
    std::string line = "not in the new pack: " + std::to_string(lost_names.size()) + " of " + old_pack +
                       "'s entries (" + first_names(lost_names) + ")";
    // A skipped file takes the entry of its name as it would have as a sound.
    size_t skipped_here = 0;
    size_t convert_takes = 0;  // counted only when the run is not --convert
    for (const SkippedFile& file : account.skipped) {
        if (!take_entry(lost, file.entry_name)) continue;
        ++skipped_here;
        if (file.convert_takes) ++convert_takes;
    }
    if (skipped_here > 0) line += "; " + of_them(skipped_here, "was", "were") + " skipped here";
    if (convert_takes > 0) line += " (--convert takes " + std::to_string(convert_takes) + ")";
    // Left over of a name the pack holds: the old pack held it more often,
    // from files that differ only in case.
    size_t twins = 0;
    for (const auto& [name, entry] : lost.by_name) twins += std::binary_search(packed.begin(), packed.end(), name);
    if (twins > 0) line += "; " + of_them(twins, "repeats a name", "repeat names") + " packed here (case twins)";
    std::fprintf(stderr, "%s\n", line.c_str());
}

// Whatever ends the run early, a fatal message or running out of memory, a
// streamed pack's temporary file goes with it.
struct AbandonUnfinishedPack {
    PackBuilder& builder;
    ~AbandonUnfinishedPack() { abandon_pack(builder); }
};

// Running out of memory ends the run in run_tonebin, whose message must not share a line with the count.
struct WipeProgressOnExit {
    Progress& progress;
    ~WipeProgressOnExit() { clear_progress(progress); }
};

// A fatal error found while reading comes after every message of the files before it.
std::optional<RunFailure> stop_run(RunState& run, RunEnd end, const std::string& subject, const std::string& message) {
    if (std::optional<RunFailure> earlier = commit_until(run, 0)) return earlier;
    return RunFailure{end, subject, message};
}

// A folder or file that couldn't be read stops the run.
std::optional<RunFailure> stop_unread(RunState& run, const FileFailure& failure, const std::string& path) {
    const RunEnd end = failure.fault == FileFault::too_large       ? RunEnd::too_large
                       : failure.fault == FileFault::out_of_memory ? RunEnd::out_of_memory
                                                                   : RunEnd::unreadable;
    return stop_run(run, end, path, read_failure(failure, path));
}

// Reads one file and hands it to the pool, unless the run stops.
std::optional<RunFailure> submit_file(RunState& run, const WalkedFile& file) {
    SoundJob job;
    job.entry_name = file.entry_name;
    job.file_name = file.file_name;
    if (job.entry_name.size() > PACK_MAX_NAME_BYTES) {
        return stop_run(run, RunEnd::name_too_long, job.entry_name, "name too long: " + printable_name(job.entry_name));
    }
    FileId id;
    const FileFailure read = read_whole_file(file.path, MAX_WAV_BYTES, job.image, &id);
    if (failed(read)) return stop_unread(run, read, file.path);
    run.pack.inputs.push_back(id);
    run.total_wav_bytes += job.image.size();

    job.refusal = open_sound(job.image.data(), job.image.size(), run.options.formats, job.source);
    if (job.refusal != SoundRefusal::none) {
        // The page tells which files --convert takes, and the --reuse story
        // which lost entries it would have kept.
        if (run.options.formats == WavFormats::plain) {
            SoundSource converted;
            job.convert_takes =
                open_sound(job.image.data(), job.image.size(), WavFormats::converted, converted) == SoundRefusal::none;
        }
        job.image = std::vector<uint8_t>();
    } else if (run.options.reused_pack_path) {
        job.reused_entry = take_reused_entry(run.reused, job.entry_name);
    }
    submit(run.pool, std::move(job));
    return commit_until(run, run.options.jobs);
}

std::optional<RunFailure> pack_folder(RunState& run, const WalkedFolder& folder) {
    switch (folder.listing) {
        case FolderListing::listed: break;
        case FolderListing::missing:
            return stop_run(run, RunEnd::no_folder, folder.path, "no folder " + printable_name(folder.path));
        // A folder that exists but can't be listed would otherwise drop its sounds silently.
        case FolderListing::unreadable: return stop_unread(run, folder.failure, folder.path);
    }
    for (const WalkedFile& file : folder.files) {
        if (std::optional<RunFailure> failure = submit_file(run, file)) return failure;
    }
    return std::nullopt;
}

// Puts the finished pack in place and prints the summary, unless it can't be written.
std::optional<RunFailure> write_pack(RunState& run) {
    const RunOptions& options = run.options;
    PackBuilder& builder = run.pack.builder;
    // Asked before the pack is placed: running out of memory after it would leave a pack behind an error.
    const std::optional<FileId> output = find_file_id(options.pack_path);
    if (!finish_pack(builder)) {
        return RunFailure{RunEnd::unwritable, options.pack_path, "can't write " + printable_name(options.pack_path)};
    }
    run.account.sounds = entry_count(builder);
    run.account.pack_bytes = file_size(builder);
    // A pack written to standard output must not get the summary appended to it.
    FILE* const summary = output && output == standard_output_id() ? stderr : stdout;
    std::fprintf(summary, "%d sounds, %.1f MB of WAV into %.1f MB\n", static_cast<int>(entry_count(builder)),
                 static_cast<double>(run.total_wav_bytes) / BYTES_PER_MB,
                 static_cast<double>(file_size(builder)) / BYTES_PER_MB);
    // Where both streams go to one log, the story comes after the summary.
    std::fflush(summary);
    if (options.reused_pack_path) tell_reuse_story(run.reused, run.pack, options, run.account);
    return std::nullopt;
}

}  // namespace

std::optional<RunFailure> run_pack(const RunOptions& options, RunAccount& account) {
    ReusedPack reused;
    SoundCoding coding = options.coding;
    if (options.reused_pack_path) {
        if (const std::optional<std::string> problem = load_reused_pack(*options.reused_pack_path, reused)) {
            return RunFailure{RunEnd::old_pack_refused, *options.reused_pack_path, *problem};
        }
        coding.reused = &reused;
    }
    const std::vector<WalkedFolder> folders = walk_sound_folders(options.usa_folder);
    uint64_t walked_files = 0;
    for (const WalkedFolder& folder : folders) walked_files += folder.files.size();
    PackSoFar pack;
    pack.builder.size_limit = options.pack_size_limit;
    // Every file walked may become an entry; the table's room, and the list's, is known before the first sound.
    pack.builder.sink = pack_sink_for(options.pack_path, walked_files, pack.inputs);
    // Held before anything more can fail, running out of memory included.
    const AbandonUnfinishedPack abandon_on_exit{pack.builder};
    pack.sounds.reserve(walked_files);
    CodingPool pool;
    start_pool(pool, options.jobs, coding);
    Progress progress = start_progress(walked_files);
    const WipeProgressOnExit wipe_on_exit{progress};
    RunState run{options, reused, pool, pack, progress, account, 0};

    for (const WalkedFolder& folder : folders) {
        if (std::optional<RunFailure> failure = pack_folder(run, folder)) return failure;
    }
    if (std::optional<RunFailure> failure = commit_until(run, 0)) return failure;
    stop_pool(pool);
    clear_progress(progress);
    account.case_twin_names = warn_of_case_twins(pack.sounds);
    // Every file left out has been named; the old pack stays.
    if (options.strict && !account.skipped.empty()) return RunFailure{RunEnd::files_skipped, "", ""};
    return write_pack(run);
}

int tell_run_end(const std::optional<RunFailure>& failure, RunAccount& account) {
    if (!failure) return 0;
    if (!failure->message.empty()) std::fprintf(stderr, "%s\n", failure->message.c_str());
    account.end = failure->end;
    account.subject = failure->subject;
    return 1;
}
