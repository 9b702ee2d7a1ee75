#include <algorithm>
#include <cstdio>
#include <optional>
#include <set>
#include <string>

#include "command_line/command_line.h"
#include "common/text.h"
#include "pack/pack_format.h"
#include "tonepak/commands.h"
#include "tonepak/loaded_pack.h"
#include "walk/sound_walk.h"
#include "wav/wav_write.h"

namespace {

// What a name given on the command line matches: stored names are upper case
// as tonebin makes them, and a user types sound/door1.wav or, on Windows,
// SOUND\DOOR1.WAV for the same sound.
std::string match_key(const std::string& name) { return upper_ascii(with_entry_separators(name)); }

// One extract run into a folder, as its entries are written.
struct Extraction {
    const LoadedPack& pack;
    std::string out_folder;
    std::string shown_folder;
    Placement placement;
    // The files this run put in place. A name that leads to one of them is a
    // repeated entry, by whatever rule of case or form the file system
    // counts names the same.
    std::vector<FileId> written;
    size_t extracted = 0;
    int status = 0;
};

bool written_here(const Extraction& run, const std::string& file_path) {
    const std::optional<FileId> id = find_file_id(file_path);
    return id && std::find(run.written.begin(), run.written.end(), *id) != run.written.end();
}

// Writes one entry as a WAV file below the output folder, or says why not.
void extract_entry(Extraction& run, const PackEntry& entry) {
    const std::string shown = printable_name(entry.name);
    const auto fail = [&run](const char* format, const std::string& name) {
        print_error(format, name.c_str());
        run.status = 1;
    };
    // The pack check let only FOLDER/FILE names through; this file system may still refuse some.
    const size_t slash = entry.name.find('/');
    const std::string folder = entry.name.substr(0, slash);
    const std::string file = entry.name.substr(slash + 1);
    if (!can_hold_file_name(folder) || !can_hold_file_name(file)) return fail("refused entry name \"%s\"", shown);
    const std::string file_path = run.out_folder + "/" + entry.name;
    // Replacing would take the first file of the name; not replacing, the check waits for the placing.
    if (run.placement == Placement::replace && written_here(run, file_path)) return fail("skipped duplicate entry \"%s\"", shown);
    MonoSamples samples;
    if (decode_entry(run.pack.image.data(), run.pack.image.size(), entry, samples) != DecodeResult::decoded) {
        return fail("can't decode %s", shown);
    }
    const std::vector<uint8_t> wav = pcm16_wav_file(1, PACK_SAMPLE_RATE, samples);
    const FileFailure made = make_folder_below(run.out_folder, folder);
    const PlaceOutcome placed = failed(made) ? PlaceOutcome{PlaceResult::failed, made}
                                             : write_file_below(run.out_folder, folder, file, {wav.data(), wav.size()}, run.placement);
    const std::string shown_path = run.shown_folder + "/" + shown;
    if (placed.result == PlaceResult::exists && written_here(run, file_path)) return fail("skipped duplicate entry \"%s\"", shown);
    if (placed.result == PlaceResult::exists) return fail("exists %s", shown_path);
    if (placed.result == PlaceResult::failed) return fail("%s", failure_message("can't write", file_path, placed.failure));
    // An id that can't be read only weakens the check for a repeated name after it.
    if (const std::optional<FileId> id = find_file_id(file_path)) run.written.push_back(*id);
    ++run.extracted;
}

}  // namespace

int extract_command(const std::string& path, const std::string& out_folder, const std::vector<std::string>& wanted,
                    Placement placement) {
    LoadedPack pack;
    if (!load_sound_pack(path, pack)) return 1;
    Extraction run{pack, out_folder, printable_name(out_folder), placement, {}, 0, 0};
    // Both folders, even when one gets no sound, so the output can be packed again as it is.
    for (const char* folder : SCAN_FOLDERS) {
        if (const FileFailure made = make_folder_below(out_folder, folder); failed(made)) {
            print_failure("can't make folder", out_folder + "/" + folder, made);
            return 1;
        }
    }
    std::set<std::string> wanted_keys;
    for (const std::string& name : wanted) wanted_keys.insert(match_key(name));
    std::set<std::string> found;
    for (const PackEntry& entry : pack.check.entries) {
        const std::string key = match_key(entry.name);
        if (!wanted_keys.empty() && wanted_keys.count(key) == 0) continue;
        found.insert(key);
        extract_entry(run, entry);
    }
    for (const std::string& name : wanted) {
        if (found.count(match_key(name)) == 0) {
            print_error("no entry \"%s\" in %s", printable_name(name).c_str(), printable_name(path).c_str());
            run.status = 1;
        }
    }
    std::printf("extracted %s into %s\n", count_of(run.extracted, "sound", "sounds").c_str(), run.shown_folder.c_str());
    return run.status;
}
