#include <algorithm>
#include <cstdio>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "command_line/command_line.h"
#include "common/json.h"
#include "common/page_account.h"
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

// The names in one folder of the output by their spelling with a to z
// upper-cased, the rule entry names are made by.
using Spellings = std::map<std::string, std::set<std::string>>;

// One extraction into a folder, as its entries are written.
struct Extraction {
    const LoadedPack& pack;
    std::string out_folder;
    std::string shown_folder;
    Placement placement;
    // The files this extraction put in place. A name that leads to one of
    // them is a repeated entry, by whatever rule of case or form the file
    // system counts names the same.
    std::vector<FileId> written;
    // Each folder's names, listed when the first entry goes there, then kept
    // up to date with the files this extraction puts in place.
    std::map<std::string, Spellings> spellings;
    size_t extracted = 0;
    int status = 0;
};

bool written_here(const Extraction& extraction, const std::string& file_path) {
    const std::optional<FileId> id = find_file_id(file_path);
    return id && std::find(extraction.written.begin(), extraction.written.end(), *id) != extraction.written.end();
}

// The names already in `folder` that `file` is another spelling of: equal to
// it with a to z upper-cased, but not byte for byte. None when `file` itself
// is there, which the placing refuses or replaces as it is. Fails when the
// folder can't be listed.
FileFailure find_other_spellings(Extraction& extraction, const std::string& folder, const std::string& file,
                                 std::vector<std::string>& others) {
    auto listed = extraction.spellings.find(folder);
    if (listed == extraction.spellings.end()) {
        std::vector<std::string> names;
        const ListedFolder listing = list_folder(extraction.out_folder + "/" + folder, names);
        if (listing.listing != FolderListing::listed) return listing.failure;
        listed = extraction.spellings.emplace(folder, Spellings{}).first;
        for (const std::string& name : names) listed->second[upper_ascii(name)].insert(name);
    }
    const auto same = listed->second.find(upper_ascii(file));
    if (same != listed->second.end() && same->second.count(file) == 0) {
        others.assign(same->second.begin(), same->second.end());
    }
    return {};
}

// Says why an entry was not written; the extraction then ends with status 1.
void fail_entry(Extraction& extraction, const char* format, const std::string& name) {
    print_error(format, name.c_str());
    extraction.status = 1;
}

// Decodes the entry and puts its WAV file in place as `name` in `folder`, or says why not.
void write_entry_file(Extraction& extraction, const PackEntry& entry, const std::string& folder,
                      const std::string& name) {
    const std::string shown = printable_name(entry.name);
    const std::string shown_path = extraction.shown_folder + "/" + shown;
    const std::string file_path = extraction.out_folder + "/" + folder + "/" + name;
    // Replacing would take the first file of the name; not replacing, the check waits for the placing.
    if (extraction.placement == Placement::replace && written_here(extraction, file_path)) {
        return fail_entry(extraction, "skipped duplicate entry \"%s\"", shown);
    }
    MonoSamples samples;
    if (decode_entry(extraction.pack.image.data(), extraction.pack.image.size(), entry, samples) !=
        DecodeResult::decoded) {
        return fail_entry(extraction, "can't decode %s", shown);
    }
    const std::vector<uint8_t> wav = pcm16_wav_file(1, PACK_SAMPLE_RATE, samples);
    const PlaceOutcome placed = write_file_below(extraction.out_folder, folder, name, {wav.data(), wav.size()},
                                                 extraction.placement, {extraction.pack.id});
    if (placed.result == PlaceResult::exists && written_here(extraction, file_path)) {
        return fail_entry(extraction, "skipped duplicate entry \"%s\"", shown);
    }
    if (placed.result == PlaceResult::exists) return fail_entry(extraction, "exists %s", shown_path);
    if (placed.failure.fault == FileFault::an_input) {
        return fail_entry(extraction, "can't write %s: the sounds are extracted from it", shown_path);
    }
    if (placed.result == PlaceResult::failed) {
        return fail_entry(extraction, "%s", failure_message("can't write", file_path, placed.failure));
    }
    extraction.spellings[folder][upper_ascii(name)].insert(name);
    // An id that can't be read only weakens the check for a repeated name after it.
    if (const std::optional<FileId> id = find_file_id(file_path)) extraction.written.push_back(*id);
    ++extraction.extracted;
}

// Writes one entry as a WAV file below the output folder, under the spelling
// of its name already there, if any, or says why not.
void extract_entry(Extraction& extraction, const PackEntry& entry) {
    const std::string shown = printable_name(entry.name);
    // The pack check let only FOLDER/FILE names through; this file system may still refuse some.
    const size_t slash = entry.name.find('/');
    const std::string folder = entry.name.substr(0, slash);
    const std::string file = entry.name.substr(slash + 1);
    if (!can_hold_file_name(folder) || !can_hold_file_name(file)) {
        return fail_entry(extraction, "refused entry name \"%s\"", shown);
    }
    std::vector<std::string> others;
    FileFailure looked = make_folder_below(extraction.out_folder, folder);
    if (!failed(looked)) looked = find_other_spellings(extraction, folder, file, others);
    if (failed(looked)) {
        return fail_entry(extraction, "%s",
                          failure_message("can't write", extraction.out_folder + "/" + entry.name, looked));
    }
    for (const std::string& other : others) {
        if (written_here(extraction, extraction.out_folder + "/" + folder + "/" + other)) {
            return fail_entry(extraction, "skipped duplicate entry \"%s\"", shown);
        }
    }
    // Wherever case makes no difference, a file of another spelling is this
    // sound's file, so it is one everywhere: no second spelling is made beside
    // it. --force writes over it under its own name, where there is one.
    if (!others.empty() && (extraction.placement == Placement::keep || others.size() > 1)) {
        std::string there;
        for (const std::string& other : others) {
            there +=
                (there.empty() ? "" : " and ") + extraction.shown_folder + "/" + printable_name(folder + "/" + other);
        }
        return fail_entry(extraction, "exists %s", there + " (for " + shown + ")");
    }
    write_entry_file(extraction, entry, folder, others.empty() ? file : others.front());
}

// Why a salvage leaves an entry out, in a user's words.
const char* left_out_because(EntryDamage damage) {
    switch (damage) {
        case EntryDamage::none: break;
        case EntryDamage::name_not_plain: return "its name is not FOLDER/FILE";
        case EntryDamage::record_damaged: return "its record in the table is damaged";
        case EntryDamage::data_past_end: return "its data runs past the end of the pack";
        case EntryDamage::data_in_table: return "its data lies inside the table";
        case EntryDamage::undecodable: return "its data can't be decoded";
        case EntryDamage::data_shared: return "its data overlaps another entry's";
    }
    return "";
}

// The entries to take: every one of a pack that passes the check, the whole
// ones of a damaged pack.
PackSalvage entries_to_take(const LoadedPack& pack) {
    if (!pack.check.problems.empty()) return salvage_pack(pack.image.data(), pack.image.size());
    PackSalvage all{true, {}, 0};
    for (const PackEntry& entry : pack.check.entries) all.entries.push_back({entry, EntryDamage::none, {}});
    return all;
}

// What the page says of an extract in its own words:
// {"extracted": 15, "left_out": [{"name": "VOICE/LINE16.WAV", "reason": "its data runs past the end of the pack"}],
//  "records_cut": 0}, each name made printable.
std::string extract_account(size_t extracted, const std::vector<const JudgedEntry*>& left_out, uint64_t records_cut) {
    JsonWriter json;
    json_open(json, JsonContainer::object);
    json_member(json, "extracted", uint64_t{extracted});
    json_key(json, "left_out");
    json_open(json, JsonContainer::array);
    for (const JudgedEntry* judged : left_out) {
        json_open(json, JsonContainer::object);
        json_member(json, "name", printable_name(judged->entry.name));
        json_member(json, "reason", left_out_because(judged->damage));
        json_close(json);
    }
    json_close(json);
    json_member(json, "records_cut", records_cut);
    json_close(json);
    return json.text;
}

// Extracts an entry judged whole, saying so where its data looks damaged all
// the same, or names an entry left out and why.
void take_judged_entry(Extraction& extraction, const JudgedEntry& judged, std::vector<const JudgedEntry*>& left_out) {
    if (judged.damage == EntryDamage::none) {
        const size_t extracted_before = extraction.extracted;
        extract_entry(extraction, judged.entry);
        if (extraction.extracted > extracted_before && !judged.doubt.empty()) {
            print_error("wrote %s, but its data looks damaged: %s; it may not sound as packed",
                        printable_name(judged.entry.name).c_str(), judged.doubt.c_str());
            extraction.status = 1;
        }
        return;
    }
    print_error("left out %s: %s", printable_name(judged.entry.name).c_str(), left_out_because(judged.damage));
    left_out.push_back(&judged);
    extraction.status = 1;
}

}  // namespace

int extract_command(const ParsedArguments& call) {
    const std::string& path = call.operands[0];
    const std::string& out_folder = call.operands[1];
    const std::vector<std::string> wanted(call.operands.begin() + 2, call.operands.end());
    const Placement placement = call.has(FORCE) ? Placement::replace : Placement::keep;
    const DamagedPack damaged = call.has(SALVAGE) ? DamagedPack::taken : DamagedPack::refused;
    LoadedPack pack;
    if (!read_pack_to_use(path, pack, damaged)) return 1;
    const PackSalvage taken = entries_to_take(pack);
    Extraction extraction{pack, out_folder, printable_name(out_folder), placement, {}, {}, 0, 0};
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
    std::vector<const JudgedEntry*> left_out;
    for (const JudgedEntry& judged : taken.entries) {
        const std::string key = match_key(judged.entry.name);
        if (!wanted_keys.empty() && wanted_keys.count(key) == 0) continue;
        found.insert(key);
        take_judged_entry(extraction, judged, left_out);
    }
    const bool all_found = found.size() == wanted_keys.size();
    // Entries without a record can't be named; they are counted, and with
    // names given, only where one of those names is nowhere else.
    const bool cut_told = taken.records_cut > 0 && (wanted.empty() || !all_found);
    if (cut_told) {
        const std::string count = count_of(static_cast<size_t>(taken.records_cut), "entry", "entries");
        print_error("left out %s: the table runs past the end of the pack", count.c_str());
        extraction.status = 1;
    }
    for (const std::string& name : wanted) {
        if (found.count(match_key(name)) == 0) {
            print_error("no entry \"%s\" in %s", printable_name(name).c_str(), printable_name(path).c_str());
            extraction.status = 1;
        }
    }
    std::printf("extracted %s into %s\n", count_of(extraction.extracted, "sound", "sounds").c_str(),
                extraction.shown_folder.c_str());
    if (page_takes_account()) {
        give_account(extract_account(extraction.extracted, left_out, cut_told ? taken.records_cut : 0));
    }
    return extraction.status;
}
