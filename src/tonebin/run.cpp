#include "pack_run.h"

#include <algorithm>
#include <map>
#include <cstdint>
#include <cstdio>
#include <new>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "pack/pack_builder.h"
#include "pack/pack_reader.h"
#include "pack_jobs.h"
#include "platform/platform.h"
#include "sound_walk.h"
#include "wav/wav_input.h"

namespace {

constexpr size_t MAX_ENTRY_NAME_BYTES = PACK_NAME_BYTES - 1;
constexpr double BYTES_PER_MB = 1048576.0;
constexpr unsigned MAX_JOBS = 256;

int fail(const char* format, const std::string& argument) {
    std::fprintf(stderr, format, argument.c_str());
    return 1;
}

int fail_out_of_memory() {
    std::fputs("out of memory\n", stderr);
    return 1;
}

struct RunOptions {
    SoundCoding coding;
    unsigned jobs = 1;
    uint64_t pack_size_limit = PACK_SIZE_LIMIT;
    std::optional<std::string> reused_pack_path;  // --reuse
};

// A pack whose coded sounds a run may take over, and its entries not yet taken.
struct ReusedPack {
    std::vector<uint8_t> image;
    PackCheck check;
    // Equal names keep the walk's order in the table, so the n-th file of a
    // name is matched with the n-th entry of that name: the first one left.
    std::multimap<std::string, const PackTableEntry*> unmatched;
};

// Reads the pack to reuse; only one that passes every check is relied on.
bool load_reused_pack(const std::string& path, ReusedPack& pack) {
    if (read_whole_file(path, PACK_SIZE_LIMIT - 1, pack.image) != ReadResult::read) return false;
    pack.check = check_pack(pack.image.data(), pack.image.size());
    if (!pack.check.problems.empty()) return false;
    for (const PackTableEntry& entry : pack.check.entries) pack.unmatched.emplace(entry.name, &entry);
    return true;
}

const PackTableEntry* take_reused_entry(ReusedPack& pack, const std::string& name) {
    const auto match = pack.unmatched.find(name);
    if (match == pack.unmatched.end()) return nullptr;
    const PackTableEntry* entry = match->second;
    pack.unmatched.erase(match);
    return entry;
}

// Adds finished sounds to the pack and prints skip messages, oldest first,
// until at most `keep` files are in flight. Returns 0, or 1 after a fatal
// message. Whatever the number of workers, this is where output happens, in
// walk order.
int commit_until(CodingPool& pool, PackBuilder& builder, size_t keep) {
    while (jobs_in_flight(pool) > keep) {
        const SoundJob job = take_oldest(pool);
        if (job.skip_reason != nullptr) {
            std::fprintf(stderr, "skipped %s: %s\n", job.entry_name.c_str(), job.skip_reason);
            continue;
        }
        if (!job.coded) return fail_out_of_memory();
        switch (add_sound(builder, job.entry_name, *job.coded)) {
            case AddResult::added: break;
            case AddResult::too_big: return fail("pack too big at %s\n", job.entry_name);
            case AddResult::out_of_memory: return fail_out_of_memory();
        }
    }
    return 0;
}

int pack_folders(const std::string& usa_folder, const std::string& pack_path, RunOptions options) {
    ReusedPack reused;
    if (options.reused_pack_path) {
        if (!load_reused_pack(*options.reused_pack_path, reused)) return fail("can't read %s\n", *options.reused_pack_path);
        options.coding.reused_pack = &reused.image;
    }
    PackBuilder builder;
    builder.size_limit = options.pack_size_limit;
    uint64_t total_wav_bytes = 0;
    std::vector<FileId> inputs;  // every .wav file read, so the pack never replaces one of them
    CodingPool pool;
    start_pool(pool, options.jobs, options.coding);
    // A fatal error found while reading comes after every message of the files before it.
    const auto stop = [&](const char* format, const std::string& argument) {
        if (const int status = commit_until(pool, builder, 0)) return status;
        return fail(format, argument);
    };

    for (const char* folder : SCAN_FOLDERS) {
        const std::string folder_path = usa_folder + "/" + folder;
        std::vector<std::string> names;
        switch (list_sorted_folder(folder_path, names)) {
            case FolderListing::listed: break;
            case FolderListing::missing: return stop("no folder %s\n", folder_path);
            // A folder that exists but can't be listed would otherwise drop its sounds silently.
            case FolderListing::unreadable: return stop("can't read %s\n", folder_path);
        }

        for (const std::string& name : names) {
            if (!ends_with_wav(name)) continue;
            SoundJob job;
            job.entry_name = upper_ascii(std::string(folder) + "/" + name);
            if (job.entry_name.size() > MAX_ENTRY_NAME_BYTES) return stop("name too long: %s\n", job.entry_name);

            const std::string file_path = folder_path + "/" + name;
            FileId id;
            // An image that can't be allocated is a file that can't be read, as for any other reason.
            if (read_whole_file(file_path, MAX_WAV_BYTES, job.image, &id) != ReadResult::read) {
                return stop("can't read %s\n", file_path);
            }
            inputs.push_back(id);
            total_wav_bytes += job.image.size();

            job.skip_reason = read_wav(job.image.data(), job.image.size(), job.info);
            if (job.skip_reason != nullptr) job.image = std::vector<uint8_t>();
            if (job.skip_reason == nullptr && options.reused_pack_path) {
                job.reused_entry = take_reused_entry(reused, job.entry_name);
            }
            submit(pool, std::move(job));
            if (const int status = commit_until(pool, builder, options.jobs)) return status;
        }
    }
    if (const int status = commit_until(pool, builder, 0)) return status;
    stop_pool(pool);

    const std::optional<FileId> output = find_file_id(pack_path);
    if (output && std::find(inputs.begin(), inputs.end(), *output) != inputs.end()) {
        return fail("can't write %s\n", pack_path);
    }
    if (!write_pack(builder, pack_path)) return fail("can't write %s\n", pack_path);
    // A pack written to standard output must not get the summary appended to it.
    FILE* const summary = output && output == standard_output_id() ? stderr : stdout;
    std::fprintf(summary, "%d sounds, %.1f MB of WAV into %.1f MB\n", static_cast<int>(entry_count(builder)),
                static_cast<double>(total_wav_bytes) / BYTES_PER_MB,
                static_cast<double>(file_size(builder)) / BYTES_PER_MB);
    return 0;
}

// Reads the options: every argument before the last two, which are always the
// two paths, so a call with two arguments means what it always has. Options
// are --best, --reuse OLD.PAK and --jobs N (1 to MAX_JOBS; by default the
// cores for --best, 1 otherwise). Returns false on anything else.
bool read_options(const std::vector<std::string>& args, RunOptions& options) {
    if (args.size() < 2) return false;
    options.jobs = 0;
    const size_t option_count = args.size() - 2;
    for (size_t i = 0; i < option_count; ++i) {
        const std::string& option = args[i];
        if (option == "--best") {
            options.coding = {Halving::half_band, ImaCoder::search};
        } else if (option == "--reuse" && i + 1 < option_count) {
            options.reused_pack_path = args[++i];
        } else if (option == "--jobs" && i + 1 < option_count) {
            const std::string& count = args[++i];
            if (count.empty() || count.size() > 3 || count.find_first_not_of("0123456789") != std::string::npos) {
                return false;
            }
            options.jobs = static_cast<unsigned>(std::stoul(count));
            if (options.jobs < 1 || options.jobs > MAX_JOBS) return false;
        } else {
            return false;
        }
    }
    // The search keeps every core busy; the plain run is bound by reading,
    // and a second worker measured slower, so it codes in line by default.
    if (options.jobs == 0) {
        const bool search = options.coding.coder == ImaCoder::search;
        options.jobs = search ? std::clamp(std::thread::hardware_concurrency(), 1u, MAX_JOBS) : 1;
    }
    return true;
}

}  // namespace

int run_tonebin(const std::vector<std::string>& args, uint64_t pack_size_limit) {
    RunOptions options;
    options.pack_size_limit = pack_size_limit;
    if (!read_options(args, options)) {
        std::fputs("tonebin <game's USA folder> <out SOUND.PAK>\n", stderr);
        return 1;
    }
    try {
        return pack_folders(args[args.size() - 2], args[args.size() - 1], options);
    } catch (const std::bad_alloc&) {
        // Paths, listings and the table are small; running out there ends the run like anywhere else.
        return fail_out_of_memory();
    }
}
