/*
 * Measures how far a pack's sounds are from the WAV files they were made from and prints the
 * result. compare_pack walks the folders and hands each file to compare_file, which takes the
 * matching entry out of a shared table of unmatched ones; whatever is left there at the end has no
 * source. The figures are then sorted, which the median relies on. compare_command loads the pack,
 * runs this once and prints the same Comparison as JSON or text.
 */
#include "tonepak/compare.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>
#include <utility>

#include "command_line/command_line.h"
#include "common/json.h"
#include "common/text.h"
#include "pack/pack_reader.h"
#include "tonepak/commands.h"
#include "tonepak/loaded_pack.h"
#include "walk/sound_walk.h"
#include "wav/sound_input.h"

// `decoded` must hold at least as many samples as `source`, whose length drives the loop. For
// example, source {1000, -1000} against {990, -990} gives signal 2000000 and error 200, a ratio of
// 10000, so 40 dB.
double snr_db(const std::vector<int16_t>& source, const std::vector<int16_t>& decoded) {
    // Integer sums, so the figure doesn't depend on the order of additions.
    uint64_t signal = 0;
    uint64_t error = 0;
    for (size_t i = 0; i < source.size(); ++i) {
        // Widened before subtracting and squaring: two samples can be 65535 apart, and that
        // squared is over 4 billion, too much for 32 bits. The 64-bit sums have room for about 4
        // billion such samples.
        const int64_t difference = int64_t{source[i]} - decoded[i];
        signal += static_cast<uint64_t>(int64_t{source[i]} * source[i]);
        error += static_cast<uint64_t>(difference * difference);
    }
    // Tested before the signal, so a silent source decoded to silence, or an empty one, counts as
    // equal rather than as minus infinity.
    if (error == 0) return std::numeric_limits<double>::infinity();
    if (signal == 0) return -std::numeric_limits<double>::infinity();
    return 10.0 * std::log10(static_cast<double>(signal) / static_cast<double>(error));
}

namespace {

// Measures one walked file against the entry of its name, or notes why it
// can't be: a file that can't be read, one without an entry, an entry that
// can't be decoded or of another length. A file tonebin skips is passed over.
void compare_file(Comparison& comparison, UnmatchedEntries& unmatched, const std::vector<uint8_t>& image,
                  const WalkedFile& file, WavFormats formats, Sources sources) {
    const std::string shown = printable_name(file.entry_name);
    std::vector<uint8_t> wav;
    FileId id;
    const FileFailure read = read_whole_file(file.path, MAX_WAV_BYTES, wav, &id);
    if (failed(read)) {
        // Its entry has a source, just not one that can be read.
        comparison.problems.push_back(failure_message("can't read", file.path, read));
        take_entry(unmatched, file.entry_name);
        return;
    }
    // Noted before the format is judged, so a file that is refused next is in the list too.
    comparison.files_read.push_back(id);
    SoundSource sound;
    if (open_sound(wav.data(), wav.size(), formats, sound) != SoundRefusal::none) {
        // The entry is not taken, so one that bears this name stays unmatched.
        return;  // tonebin skips it too
    }
    // Taking the entry removes it from the unmatched ones, so a failure further down is listed as
    // a problem only, not as a missing source as well.
    const PackEntry* entry = take_entry(unmatched, file.entry_name);
    if (entry == nullptr) {
        comparison.without_entry.push_back(file.entry_name);
        return;
    }
    MonoSamples source = sound_samples(sound, Halving::filtered);
    MonoSamples decoded;
    if (decode_entry(image.data(), image.size(), *entry, decoded) != DecodeResult::decoded) {
        comparison.problems.push_back("can't decode " + shown);
        return;
    }
    // snr_db indexes both signals by the source's length, so unequal lengths must stop here.
    if (decoded.size() != source.size()) {
        comparison.problems.push_back(format_text("%s has %s, its WAV file %zu", shown.c_str(),
                                                  count_of(decoded.size(), "sample", "samples").c_str(),
                                                  source.size()));
        return;
    }
    const double snr = snr_db(source, decoded);
    // Swapping with an empty vector gives the memory back at once, where clear() would keep the
    // capacity. It has to follow snr_db, which needs the samples.
    if (sources == Sources::measure_only) MonoSamples().swap(source);
    comparison.measured.push_back({file.entry_name, snr, entry, file.path, std::move(source)});
}

}  // namespace

Comparison compare_pack(const std::vector<uint8_t>& image, const std::vector<PackEntry>& entries,
                        const std::string& usa_folder, WavFormats formats, Sources sources) {
    UnmatchedEntries unmatched = unmatched_entries(entries);
    Comparison comparison;
    for (const WalkedFolder& folder : walk_sound_folders(usa_folder)) {
        // A folder that can't be listed costs only its own files; the walk goes on with the next.
        if (folder.listing != FolderListing::listed) {
            comparison.problems.push_back(failure_message("can't read", folder.path, folder.failure));
            continue;
        }
        for (const WalkedFile& file : folder.files) compare_file(comparison, unmatched, image, file, formats, sources);
    }
    // Infinite figures sort normally, minus infinity first, and snr_db yields no NaN that would
    // break the ordering.
    std::stable_sort(comparison.measured.begin(), comparison.measured.end(),
                     [](const ComparedSound& a, const ComparedSound& b) { return a.snr_db < b.snr_db; });
    for (const auto& [name, entry] : unmatched.by_name) comparison.without_source.push_back(name);
    return comparison;
}

// Needs at least one measured sound, since the size less one would wrap around at zero, and the
// sorted order compare_pack leaves. Four figures give index 1, the second worst; five give index
// 2.
double median_snr_db(const Comparison& comparison) {
    return comparison.measured[(comparison.measured.size() - 1) / 2].snr_db;
}

namespace {

void print_json(const std::string& pack_path, const std::string& usa_folder, const Comparison& comparison) {
    JsonWriter json;
    json_open(json, JsonContainer::object);
    json_member(json, "pack", pack_path);
    json_member(json, "folder", usa_folder);
    json_key(json, "sounds");
    json_open(json, JsonContainer::array, JsonLines::before_each);
    for (const ComparedSound& sound : comparison.measured) {
        json_open(json, JsonContainer::object);
        json_member(json, "name", sound.name);
        json_member(json, "snr_db", sound.snr_db);
        json_member(json, "source", sound.source_path);
        json_close(json);
    }
    json_close(json);
    json_key(json, "median_snr_db");
    // With nothing measured there is no median to ask for, so the member is null.
    if (comparison.measured.empty()) {
        json_put_null(json);
    } else {
        json_put(json, median_snr_db(comparison));
    }
    json_member(json, "no_source", comparison.without_source);
    json_member(json, "no_entry", comparison.without_entry);
    json_member(json, "problems", comparison.problems);
    json_close(json);
    std::fputs((json.text + "\n").c_str(), stdout);
}

}  // namespace

int compare_command(const ParsedArguments& call) {
    const std::string& pack_path = call.operands[0];
    const std::string& usa_folder = call.operands[1];
    const Output output = output_asked(call);
    const WavFormats formats = formats_asked(call);
    LoadedPack pack;
    if (!read_pack_to_use(pack_path, pack)) return 1;
    // The measured sounds point into the entry table of `pack`, which therefore has to outlive the
    // comparison.
    const Comparison comparison = compare_pack(pack.image, pack.check.entries, usa_folder, formats);
    for (const std::string& problem : comparison.problems) print_error("%s", problem.c_str());
    if (output == Output::json) {
        print_json(pack_path, usa_folder, comparison);
        // Only problems make the status 1; names without a source or an entry are reported but do
        // not count as failure.
        return comparison.problems.empty() ? 0 : 1;
    }
    // The same width of 9 as the figures below, so the heading lines up with its column.
    std::printf("%9s  %s\n", "SNR dB", "NAME");
    for (const ComparedSound& sound : comparison.measured) {
        std::printf("%9.2f  %s\n", sound.snr_db, printable_name(sound.name).c_str());
    }
    if (!comparison.measured.empty()) {
        std::printf("median %.2f dB over %s\n", median_snr_db(comparison),
                    count_of(comparison.measured.size(), "sound", "sounds").c_str());
    }
    for (const std::string& name : comparison.without_source) {
        std::printf("no source: %s\n", printable_name(name).c_str());
    }
    for (const std::string& name : comparison.without_entry) {
        std::printf("no entry: %s\n", printable_name(name).c_str());
    }
    return comparison.problems.empty() ? 0 : 1;
}
