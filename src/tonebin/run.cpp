#include "tonebin/run.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "common/text.h"
#include "pack/pack_builder.h"
#include "pack/pack_reader.h"
#include "tonebin/coding_pool.h"
#include "tonebin/progress.h"
#include "tonebin/reuse.h"
#include "walk/skip_reason.h"
#include "platform/platform.h"
#include "walk/sound_walk.h"
#include "wav/sound_input.h"

namespace {

constexpr double BYTES_PER_MB = 1048576.0;

// Prints a fatal message; paths and names in it were made printable by the caller.
int fail(const std::string& message) {
    std::fprintf(stderr, "%s\n", message.c_str());
    return 1;
}

// The pack as it grows, and how many files were left out of it.
struct PackSoFar {
    PackBuilder builder;
    size_t skipped = 0;
    size_t reused = 0;  // sounds whose coded bytes came from the --reuse pack
};

// Adds finished sounds to the pack and prints skip messages, oldest first,
// until at most `keep` files are in flight. Returns 0, or 1 after a fatal
// message. Whatever the number of workers, this is where output happens, in
// walk order.
int commit_until(CodingPool& pool, PackSoFar& pack, size_t keep, Progress& progress) {
    PackBuilder& builder = pack.builder;
    while (jobs_in_flight(pool) > keep) {
        const SoundJob job = take_oldest(pool);
        if (job.refusal != SoundRefusal::none) {
            clear_progress(progress);
            std::fprintf(stderr, "skipped %s: %s\n", printable_name(job.entry_name).c_str(),
                         skip_reason_text(job.refusal));
            ++pack.skipped;
            advance_progress(progress);
            continue;
        }
        // A worker that ran out of memory hands its job back without coded data.
        if (!job.coded) throw std::bad_alloc();
        if (job.reused) ++pack.reused;
        if (add_sound(builder, job.entry_name, *job.coded) == AddResult::too_big) {
            clear_progress(progress);
            return fail("pack too big at " + printable_name(job.entry_name));
        }
        advance_progress(progress);
    }
    return 0;
}

// Files whose names differ only in case (Door1.wav, DOOR1.WAV) are packed as
// the format allows, but a game loads only one of them: each such name is
// told once, after the walk's own messages.
void warn_of_case_twins(const PackBuilder& builder) {
    std::vector<std::string> names;
    for (const PackEntry& entry : builder.entries) names.push_back(entry.name);
    std::sort(names.begin(), names.end());
    for (size_t first = 0; first < names.size();) {
        size_t end = first + 1;
        while (end < names.size() && names[end] == names[first]) ++end;
        if (end - first > 1) {
            std::fprintf(stderr, "warning: %zu files give the name %s\n", end - first, printable_name(names[first]).c_str());
        }
        first = end;
    }
}

// Whatever ends the run early, a fatal message or running out of memory, a
// streamed pack's temporary file goes with it.
struct AbandonUnfinishedPack {
    PackBuilder& builder;
    ~AbandonUnfinishedPack() { abandon_pack(builder); }
};

// Running out of memory ends the run in main, whose message must not share a line with the count.
struct WipeProgressOnExit {
    Progress& progress;
    ~WipeProgressOnExit() { clear_progress(progress); }
};

// One run as its files go through it.
struct RunState {
    const RunOptions& options;
    ReusedPack& reused;
    CodingPool& pool;
    PackSoFar& pack;
    Progress& progress;
    uint64_t total_wav_bytes = 0;
    std::vector<FileId> inputs;  // every .wav file read, so the pack never replaces one of them
};

// A fatal error found while reading comes after every message of the files before it.
int stop_run(RunState& run, const std::string& message) {
    if (const int status = commit_until(run.pool, run.pack, 0, run.progress)) return status;
    clear_progress(run.progress);
    return fail(message);
}

// Reads one file and hands it to the pool. Returns 0, or 1 after a fatal message.
int submit_file(RunState& run, const WalkedFile& file) {
    SoundJob job;
    job.entry_name = file.entry_name;
    if (job.entry_name.size() > PACK_MAX_NAME_BYTES) return stop_run(run, "name too long: " + printable_name(job.entry_name));
    FileId id;
    const FileFailure read = read_whole_file(file.path, MAX_WAV_BYTES, job.image, &id);
    if (failed(read)) return stop_run(run, read_failure(read, file.path));
    run.inputs.push_back(id);
    run.total_wav_bytes += job.image.size();

    job.refusal = open_sound(job.image.data(), job.image.size(), run.options.formats, job.source);
    if (job.refusal != SoundRefusal::none) {
        job.image = std::vector<uint8_t>();
    } else if (run.options.reused_pack_path) {
        job.reused_entry = take_reused_entry(run.reused, job.entry_name);
    }
    submit(run.pool, std::move(job));
    return commit_until(run.pool, run.pack, run.options.jobs, run.progress);
}

int pack_folder(RunState& run, const WalkedFolder& folder) {
    switch (folder.listing) {
        case FolderListing::listed: break;
        case FolderListing::missing: return stop_run(run, "no folder " + printable_name(folder.path));
        // A folder that exists but can't be listed would otherwise drop its sounds silently.
        case FolderListing::unreadable: return stop_run(run, read_failure(folder.failure, folder.path));
    }
    for (const WalkedFile& file : folder.files) {
        if (const int status = submit_file(run, file)) return status;
    }
    return 0;
}

// Puts the finished pack in place and prints the summary. Returns 0, or 1 after a fatal message.
int write_pack(const RunState& run) {
    const RunOptions& options = run.options;
    PackBuilder& builder = run.pack.builder;
    const std::optional<FileId> output = find_file_id(options.pack_path);
    if (output && std::find(run.inputs.begin(), run.inputs.end(), *output) != run.inputs.end()) {
        return fail("can't write " + printable_name(options.pack_path));
    }
    if (!finish_pack(builder, options.pack_path)) return fail("can't write " + printable_name(options.pack_path));
    // A pack written to standard output must not get the summary appended to it.
    FILE* const summary = output && output == standard_output_id() ? stderr : stdout;
    std::fprintf(summary, "%d sounds, %.1f MB of WAV into %.1f MB\n", static_cast<int>(entry_count(builder)),
                 static_cast<double>(run.total_wav_bytes) / BYTES_PER_MB,
                 static_cast<double>(file_size(builder)) / BYTES_PER_MB);
    if (options.reused_pack_path) {
        std::fprintf(stderr, "reused %zu of %s from %s\n", run.pack.reused,
                     count_of(entry_count(builder), "sound", "sounds").c_str(),
                     printable_name(*options.reused_pack_path).c_str());
    }
    return 0;
}

}  // namespace

int run_pack(const RunOptions& options) {
    ReusedPack reused;
    SoundCoding coding = options.coding;
    if (options.reused_pack_path) {
        if (const std::optional<std::string> problem = load_reused_pack(*options.reused_pack_path, reused)) {
            return fail(*problem);
        }
        coding.reused = &reused;
    }
    const std::vector<WalkedFolder> folders = walk_sound_folders(options.usa_folder);
    uint64_t walked_files = 0;
    for (const WalkedFolder& folder : folders) walked_files += folder.files.size();
    PackSoFar pack;
    pack.builder.size_limit = options.pack_size_limit;
    // Every file walked may become an entry; the table's room is known before the first sound.
    stream_pack(pack.builder, options.pack_path, walked_files);
    const AbandonUnfinishedPack abandon_on_exit{pack.builder};
    CodingPool pool;
    start_pool(pool, options.jobs, coding);
    Progress progress = start_progress(walked_files);
    const WipeProgressOnExit wipe_on_exit{progress};
    RunState run{options, reused, pool, pack, progress, 0, {}};

    for (const WalkedFolder& folder : folders) {
        if (const int status = pack_folder(run, folder)) return status;
    }
    if (const int status = commit_until(pool, pack, 0, progress)) return status;
    stop_pool(pool);
    clear_progress(progress);
    warn_of_case_twins(pack.builder);
    // Every file left out has been named; the old pack stays.
    if (options.strict && pack.skipped > 0) return 1;
    return write_pack(run);
}
