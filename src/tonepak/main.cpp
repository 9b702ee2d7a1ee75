// tonepak: lists, checks and extracts a sound pack.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <new>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "pack/pack_builder.h"
#include "pack/pack_reader.h"
#include "pack_compare.h"
#include "platform/platform.h"
#include "sound_walk.h"
#include "wav/wav_write.h"

namespace {

constexpr const char* USAGE =
    "usage: tonepak list PACK\n"
    "       tonepak check PACK\n"
    "       tonepak extract [--force] PACK OUTDIR [NAME ...]\n"
    "       tonepak compare PACK USA\n"
    "       tonepak --help | --version\n";
constexpr double SAMPLE_RATE = 22050.0;
// Offsets are 32-bit, so no sound pack reaches 4 GiB.
constexpr uint64_t MAX_PACK_BYTES = UINT32_MAX;

int fail_out_of_memory() {
    std::fputs("tonepak: out of memory\n", stderr);
    return 1;
}

bool read_pack_file(const std::string& path, std::vector<uint8_t>& image) {
    switch (read_whole_file(path, MAX_PACK_BYTES, image)) {
        case ReadResult::read: return true;
        case ReadResult::unreadable: std::fprintf(stderr, "tonepak: can't read %s\n", path.c_str()); break;
        case ReadResult::out_of_memory: fail_out_of_memory(); break;
    }
    return false;
}

struct LoadedPack {
    std::vector<uint8_t> image;
    PackCheck check;
};

// Reads and checks the pack; list and extract use only packs that pass every check.
bool load_sound_pack(const std::string& path, LoadedPack& pack) {
    if (!read_pack_file(path, pack.image)) return false;
    pack.check = check_pack(pack.image.data(), pack.image.size());
    if (!pack.check.problems.empty()) {
        std::fprintf(stderr, "tonepak: %s is damaged: %s (tonepak check lists every problem)\n", path.c_str(),
                     pack.check.problems.front().c_str());
        return false;
    }
    return true;
}

int list_pack(const std::string& path) {
    LoadedPack pack;
    if (!load_sound_pack(path, pack)) return 1;
    std::printf("%-24s %10s %10s %10s %9s\n", "NAME", "OFFSET", "SIZE", "SAMPLES", "SECONDS");
    uint64_t total_samples = 0;
    for (const PackTableEntry& entry : pack.check.entries) {
        std::printf("%-24s %10u %10u %10u %9.3f\n", printable_name(entry.name).c_str(), entry.offset, entry.size,
                    entry.samples, entry.samples / SAMPLE_RATE);
        total_samples += entry.samples;
    }
    std::printf("%zu entries, %llu samples, %.3f s, %zu bytes\n", pack.check.entries.size(),
                static_cast<unsigned long long>(total_samples), static_cast<double>(total_samples) / SAMPLE_RATE,
                pack.image.size());
    return 0;
}

int check_pack_file(const std::string& path) {
    std::vector<uint8_t> image;
    if (!read_pack_file(path, image)) return 1;
    const PackCheck check = check_pack(image.data(), image.size());
    for (const std::string& problem : check.problems) std::printf("%s\n", problem.c_str());
    if (check.problems.empty()) {
        std::printf("ok\n");
        return 0;
    }
    std::printf("%zu %s\n", check.problems.size(), check.problems.size() == 1 ? "problem" : "problems");
    return 1;
}

int extract_pack(const std::string& path, const std::string& out_folder, const std::vector<std::string>& wanted,
                 Placement placement) {
    LoadedPack pack;
    if (!load_sound_pack(path, pack)) return 1;
    // Both folders, even when one gets no sound, so the output can be packed again as it is.
    for (const char* folder : SCAN_FOLDERS) {
        if (!make_folder_below(out_folder, folder)) {
            std::fprintf(stderr, "tonepak: can't open folder %s/%s\n", out_folder.c_str(), folder);
            return 1;
        }
    }

    int status = 0;
    size_t extracted = 0;
    // The files this run put in place. A name that leads to one of them is a
    // repeated entry, by whatever rule of case or form the file system
    // counts names the same.
    std::vector<FileId> written;
    const auto written_here = [&written](const std::string& file_path) {
        const std::optional<FileId> id = find_file_id(file_path);
        return id && std::find(written.begin(), written.end(), *id) != written.end();
    };
    std::set<std::string> found;
    const std::set<std::string> wanted_names(wanted.begin(), wanted.end());
    for (const PackTableEntry& entry : pack.check.entries) {
        if (!wanted_names.empty() && wanted_names.count(entry.name) == 0) continue;
        found.insert(entry.name);
        const std::string shown = printable_name(entry.name);
        // The pack check let only FOLDER/FILE names through; this file system may still refuse some.
        const size_t slash = entry.name.find('/');
        const std::string folder = entry.name.substr(0, slash);
        const std::string file = entry.name.substr(slash + 1);
        if (!can_hold_file_name(folder) || !can_hold_file_name(file)) {
            std::fprintf(stderr, "tonepak: refused entry name \"%s\"\n", shown.c_str());
            status = 1;
            continue;
        }
        const std::string file_path = out_folder + "/" + entry.name;
        // Replacing would take the first file of the name; not replacing, the check waits for the placing.
        if (placement == Placement::replace && written_here(file_path)) {
            std::fprintf(stderr, "tonepak: skipped duplicate entry \"%s\"\n", shown.c_str());
            status = 1;
            continue;
        }
        MonoSamples samples;
        switch (decode_entry(pack.image.data(), pack.image.size(), entry, samples)) {
            case DecodeResult::decoded: break;
            case DecodeResult::out_of_memory: return fail_out_of_memory();
            case DecodeResult::damaged:
                std::fprintf(stderr, "tonepak: can't decode %s\n", shown.c_str());
                status = 1;
                continue;
        }
        const std::vector<uint8_t> wav = pcm16_wav_file(1, 22050, samples);
        const PlaceResult placed = make_folder_below(out_folder, folder)
                                       ? write_file_below(out_folder, folder, file, {wav.data(), wav.size()}, placement)
                                       : PlaceResult::failed;
        status = placed == PlaceResult::placed ? status : 1;
        if (placed == PlaceResult::exists && written_here(file_path)) {
            std::fprintf(stderr, "tonepak: skipped duplicate entry \"%s\"\n", shown.c_str());
            continue;
        }
        if (placed == PlaceResult::exists) {
            std::fprintf(stderr, "tonepak: exists %s/%s\n", out_folder.c_str(), shown.c_str());
            continue;
        }
        if (placed == PlaceResult::failed) {
            std::fprintf(stderr, "tonepak: can't write %s/%s\n", out_folder.c_str(), shown.c_str());
            continue;
        }
        // An id that can't be read only weakens the check for a repeated name after it.
        if (const std::optional<FileId> id = find_file_id(file_path)) written.push_back(*id);
        ++extracted;
    }
    for (const std::string& name : wanted) {
        if (found.count(name) == 0) {
            std::fprintf(stderr, "tonepak: no entry \"%s\" in %s\n", printable_name(name).c_str(), path.c_str());
            status = 1;
        }
    }
    std::printf("extracted %zu sounds into %s\n", extracted, out_folder.c_str());
    return status;
}

int compare_pack_file(const std::string& pack_path, const std::string& usa_folder) {
    LoadedPack pack;
    if (!load_sound_pack(pack_path, pack)) return 1;
    switch (compare_pack(pack.image, pack.check.entries, usa_folder)) {
        case CompareResult::compared: return 0;
        case CompareResult::problems: return 1;
        case CompareResult::out_of_memory: return fail_out_of_memory();
    }
    return 1;
}

int run_tonepak(const std::vector<std::string>& args) {
    if (args.size() == 1 && args[0] == "--help") {
        std::fputs(USAGE, stdout);
        return 0;
    }
    if (args.size() == 1 && args[0] == "--version") {
        std::printf("tonepak %s\n", TONEBIN_VERSION);
        return 0;
    }
    if (args.size() == 2 && args[0] == "list") return list_pack(args[1]);
    if (args.size() == 2 && args[0] == "check") return check_pack_file(args[1]);
    if (args.size() == 3 && args[0] == "compare") return compare_pack_file(args[1], args[2]);
    const bool force = args.size() >= 2 && args[0] == "extract" && args[1] == "--force";
    const size_t pack_at = force ? 2 : 1;
    if (args.size() >= pack_at + 2 && args[0] == "extract") {
        return extract_pack(args[pack_at], args[pack_at + 1],
                            std::vector<std::string>(args.begin() + static_cast<ptrdiff_t>(pack_at) + 2, args.end()),
                            force ? Placement::replace : Placement::keep);
    }
    std::fputs(USAGE, stderr);
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    try {
        return run_tonepak(start_process(argc, argv));
    } catch (const std::bad_alloc&) {
        // A pack's table, its image or a sound's WAV file can need more memory
        // than is left. Every file is written whole or not at all, so nothing
        // partial stays behind.
        return fail_out_of_memory();
    }
}
