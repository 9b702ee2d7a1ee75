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

}  // namespace

int extract_command(const std::string& path, const std::string& out_folder, const std::vector<std::string>& wanted,
                    Placement placement) {
    LoadedPack pack;
    if (!load_sound_pack(path, pack)) return 1;
    const std::string shown_folder = printable_name(out_folder);
    // Both folders, even when one gets no sound, so the output can be packed again as it is.
    for (const char* folder : SCAN_FOLDERS) {
        if (!make_folder_below(out_folder, folder)) {
            print_error("can't open folder %s/%s", shown_folder.c_str(), folder);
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
    std::set<std::string> wanted_keys;
    for (const std::string& name : wanted) wanted_keys.insert(match_key(name));
    for (const PackEntry& entry : pack.check.entries) {
        const std::string key = match_key(entry.name);
        if (!wanted_keys.empty() && wanted_keys.count(key) == 0) continue;
        found.insert(key);
        const std::string shown = printable_name(entry.name);
        // The pack check let only FOLDER/FILE names through; this file system may still refuse some.
        const size_t slash = entry.name.find('/');
        const std::string folder = entry.name.substr(0, slash);
        const std::string file = entry.name.substr(slash + 1);
        if (!can_hold_file_name(folder) || !can_hold_file_name(file)) {
            print_error("refused entry name \"%s\"", shown.c_str());
            status = 1;
            continue;
        }
        const std::string file_path = out_folder + "/" + entry.name;
        // Replacing would take the first file of the name; not replacing, the check waits for the placing.
        if (placement == Placement::replace && written_here(file_path)) {
            print_error("skipped duplicate entry \"%s\"", shown.c_str());
            status = 1;
            continue;
        }
        MonoSamples samples;
        if (decode_entry(pack.image.data(), pack.image.size(), entry, samples) != DecodeResult::decoded) {
            print_error("can't decode %s", shown.c_str());
            status = 1;
            continue;
        }
        const std::vector<uint8_t> wav = pcm16_wav_file(1, PACK_SAMPLE_RATE, samples);
        const PlaceResult placed = make_folder_below(out_folder, folder)
                                       ? write_file_below(out_folder, folder, file, {wav.data(), wav.size()}, placement)
                                       : PlaceResult::failed;
        status = placed == PlaceResult::placed ? status : 1;
        if (placed == PlaceResult::exists && written_here(file_path)) {
            print_error("skipped duplicate entry \"%s\"", shown.c_str());
            continue;
        }
        if (placed == PlaceResult::exists) {
            print_error("exists %s/%s", shown_folder.c_str(), shown.c_str());
            continue;
        }
        if (placed == PlaceResult::failed) {
            print_error("can't write %s/%s", shown_folder.c_str(), shown.c_str());
            continue;
        }
        // An id that can't be read only weakens the check for a repeated name after it.
        if (const std::optional<FileId> id = find_file_id(file_path)) written.push_back(*id);
        ++extracted;
    }
    for (const std::string& name : wanted) {
        if (found.count(match_key(name)) == 0) {
            print_error("no entry \"%s\" in %s", printable_name(name).c_str(), printable_name(path).c_str());
            status = 1;
        }
    }
    std::printf("extracted %s into %s\n", count_of(extracted, "sound", "sounds").c_str(), shown_folder.c_str());
    return status;
}
