#include "pack_run.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <new>
#include <optional>
#include <string>
#include <vector>

#include "pack/pack_builder.h"
#include "platform/platform.h"
#include "wav/wav_input.h"

namespace {

constexpr size_t MAX_ENTRY_NAME_BYTES = PACK_NAME_BYTES - 1;
// A file of 2 GiB or more counts as unreadable: WAV sizes are 32-bit, and the
// whole file is held in memory.
constexpr uint64_t MAX_WAV_BYTES = INT32_MAX;
constexpr double BYTES_PER_MB = 1048576.0;

bool ends_with_wav(const std::string& name) {
    if (name.size() < 5) return false;
    const char* suffix = name.c_str() + name.size() - 4;
    return suffix[0] == '.' && (suffix[1] | 0x20) == 'w' && (suffix[2] | 0x20) == 'a' && (suffix[3] | 0x20) == 'v';
}

// Upper-cases a to z only, whatever the locale: other bytes, UTF-8 included, stay as they are.
std::string upper_ascii(std::string text) {
    for (char& c : text) {
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    }
    return text;
}

// Lists the folder's entry names in byte-wise order, so the same folder gives
// the same pack on any file system.
FolderListing list_sorted_folder(const std::string& folder_path, std::vector<std::string>& names) {
    const FolderListing listing = list_folder(folder_path, names);
    std::sort(names.begin(), names.end());
    return listing;
}

int fail(const char* format, const std::string& argument) {
    std::fprintf(stderr, format, argument.c_str());
    return 1;
}

int fail_out_of_memory() {
    std::fputs("out of memory\n", stderr);
    return 1;
}

int pack_folders(const std::string& usa_folder, const std::string& pack_path) {
    PackBuilder builder;
    uint64_t total_wav_bytes = 0;
    std::vector<FileId> inputs;  // every .wav file read, so the pack never replaces one of them

    for (const char* folder : SCAN_FOLDERS) {
        const std::string folder_path = usa_folder + "/" + folder;
        std::vector<std::string> names;
        switch (list_sorted_folder(folder_path, names)) {
            case FolderListing::listed: break;
            case FolderListing::missing: return fail("no folder %s\n", folder_path);
            // A folder that exists but can't be listed would otherwise drop its sounds silently.
            case FolderListing::unreadable: return fail("can't read %s\n", folder_path);
        }

        for (const std::string& name : names) {
            if (!ends_with_wav(name)) continue;
            const std::string entry_name = upper_ascii(std::string(folder) + "/" + name);
            if (entry_name.size() > MAX_ENTRY_NAME_BYTES) return fail("name too long: %s\n", entry_name);

            const std::string file_path = folder_path + "/" + name;
            std::vector<uint8_t> image;
            FileId id;
            // An image that can't be allocated is a file that can't be read, as for any other reason.
            if (read_whole_file(file_path, MAX_WAV_BYTES, image, &id) != ReadResult::read) {
                return fail("can't read %s\n", file_path);
            }
            inputs.push_back(id);
            total_wav_bytes += image.size();

            WavInfo info;
            if (const char* reason = read_wav(image.data(), image.size(), info)) {
                std::fprintf(stderr, "skipped %s: %s\n", entry_name.c_str(), reason);
                continue;
            }
            const std::optional<MonoSamples> samples = to_mono_22050(info);
            image = std::vector<uint8_t>();
            if (!samples) return fail_out_of_memory();

            switch (add_sound(builder, entry_name, *samples)) {
                case AddResult::added: break;
                case AddResult::too_big: return fail("pack too big at %s\n", entry_name);
                case AddResult::out_of_memory: return fail_out_of_memory();
            }
        }
    }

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

}  // namespace

int run_tonebin(const std::vector<std::string>& args) {
    if (args.size() != 2) {
        std::fputs("tonebin <game's USA folder> <out SOUND.PAK>\n", stderr);
        return 1;
    }
    try {
        return pack_folders(args[0], args[1]);
    } catch (const std::bad_alloc&) {
        // Paths, listings and the table are small; running out there ends the run like anywhere else.
        return fail_out_of_memory();
    }
}
