/*
 * Builds the HTML report: it reads one or two packs, decodes and measures each entry, writes the
 * results as JSON and puts that between the page's fixed head and tail. One pack can be set
 * against a folder of WAV files, or two packs against each other by entry name. The measured
 * entries are held in table order and linked by pointers into the pack and the comparison, so
 * those must outlive them. Audio is dropped beyond the limit before the JSON is written, since
 * writing an entry reads its audio flag. The output file is placed last, with the input files
 * protected from being replaced.
 */
#include "tonepak/report.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>
#include <vector>

#include "command_line/command_line.h"
#include "common/json.h"
#include "common/text.h"
#include "pack/pack_format.h"
#include "platform/platform.h"
#include "tonepak/assembled_report.h"
#include "tonepak/commands.h"
#include "tonepak/compare.h"
#include "tonepak/loaded_pack.h"

namespace {

// The magnitude of the lowest 16-bit sample: -32768 is exactly 0 dBFS, and 32767 lies just below
// it.
constexpr double FULL_SCALE = 32768.0;

// Silence gives minus infinity without taking the logarithm of zero. Half of full scale, 16384,
// gives about -6.02.
double dbfs(double level) {
    return level > 0 ? 20.0 * std::log10(level / FULL_SCALE) : -std::numeric_limits<double>::infinity();
}

// Each sample goes in low byte first, whatever the machine's own byte order: -2 is 0xFFFE and
// becomes the bytes FE FF.
std::string base64_samples(const MonoSamples& samples) {
    std::vector<uint8_t> bytes(samples.size() * 2);
    for (size_t i = 0; i < samples.size(); ++i) {
        bytes[2 * i] = static_cast<uint8_t>(samples[i] & 0xFF);
        bytes[2 * i + 1] = static_cast<uint8_t>((static_cast<uint16_t>(samples[i]) >> 8) & 0xFF);
    }
    return base64(bytes.data(), bytes.size());
}

// One entry of a pack as the page shows it.
struct ReportedEntry {
    // Points into the pack's entry table, so the LoadedPack must stay alive and its table
    // unchanged while this is in use.
    const PackEntry* entry;
    SoundLevels levels;
    uint32_t checksum;
    std::optional<double> snr_db;            // against its WAV file, when one was measured
    std::optional<std::string> source_path;  // that WAV file
    // Points into the Comparison that measured the entry, which must live until the JSON is
    // written.
    const MonoSamples* source = nullptr;     // its signal, when kept
    bool with_audio = true;
};

// The result has one element per table entry, in the same order. write_pack_report and match_lines
// depend on this when they use a table index to find the measured entry.
std::vector<ReportedEntry> reported_entries(const LoadedPack& pack) {
    std::vector<ReportedEntry> reported;
    for (const PackEntry& entry : pack.check.entries) {
        MonoSamples decoded;
        // A checked pack decodes; the check and the decoder share every bound.
        decode_entry(pack.image.data(), pack.image.size(), entry, decoded);
        reported.push_back({&entry, measure_levels(decoded), fnv1a32_samples(decoded), {}, {}, nullptr, true});
    }
    return reported;
}

void put_entry(JsonWriter& json, const ReportedEntry& reported, const LoadedPack& pack) {
    const PackEntry& entry = *reported.entry;
    json_open(json, JsonContainer::object);
    json_member(json, "name", entry.name);
    json_member(json, "samples", entry.samples);
    json_member(json, "seconds", reported.levels.seconds);
    json_member(json, "peak_dbfs", reported.levels.peak_dbfs);
    json_member(json, "rms_dbfs", reported.levels.rms_dbfs);
    json_member(json, "clipped", reported.levels.clipped);
    json_member(json, "fnv", reported.checksum);
    json_member(json, "snr_db", reported.snr_db);
    json_member(json, "source", reported.source_path);
    using Text = std::optional<std::string>;
    // The entry's coded bytes straight from the pack image, not the decoded samples. The slice
    // needs a checked pack, whose offsets and sizes lie within the image.
    json_member(json, "coded",
                reported.with_audio ? Text(base64(pack.image.data() + entry.offset, entry.size)) : std::nullopt);
    const bool with_source = reported.with_audio && reported.source != nullptr;
    json_member(json, "source_pcm", with_source ? Text(base64_samples(*reported.source)) : std::nullopt);
    json_close(json);
}

void put_pack(JsonWriter& json, const std::string& path, const LoadedPack& pack,
              const std::vector<ReportedEntry>& reported) {
    json_open(json, JsonContainer::object);
    json_member(json, "path", path);
    json_member(json, "bytes", uint64_t{pack.image.size()});
    json_key(json, "entries");
    json_open(json, JsonContainer::array, JsonLines::before_each);
    for (const ReportedEntry& entry : reported) put_entry(json, entry, pack);
    json_close(json);
    json_close(json);
}

// Audio only for the first `limit` entries in the order given, worst first.
void limit_audio(std::vector<ReportedEntry*> worst_first, const std::optional<size_t>& limit) {
    if (!limit) return;
    for (size_t i = *limit; i < worst_first.size(); ++i) worst_first[i]->with_audio = false;
}

// The page with the pack's data in its slot. The JSON writer escapes every
// '<', so no name or path in the data ends its element.
std::string page(const JsonWriter& data) {
    // sizeof counts the string's closing null character, which must not end up in the page.
    constexpr size_t HEAD_SIZE = sizeof REPORT_PAGE_HEAD - 1;
    constexpr size_t TAIL_SIZE = sizeof REPORT_PAGE_TAIL - 1;
    std::string html;
    html.reserve(HEAD_SIZE + data.text.size() + TAIL_SIZE);
    return html.append(REPORT_PAGE_HEAD, HEAD_SIZE).append(data.text).append(REPORT_PAGE_TAIL, TAIL_SIZE);
}

// `inputs` are the files the page was made from: --force never replaces one of them.
int write_page(const std::string& html, const ReportOptions& options, const std::vector<FileId>& inputs) {
    const ByteSpan bytes{reinterpret_cast<const uint8_t*>(html.data()), html.size()};
    PlaceOutcome placed;
    if (options.force) {
        placed.failure = replace_file(options.out_path, &bytes, 1, inputs);
        // replace_file gives only a failure, so it is turned into a result here and both ways of
        // writing share the checks below.
        if (failed(placed.failure)) placed.result = PlaceResult::failed;
    } else {
        placed = write_new_file(options.out_path, &bytes, 1);
    }
    if (placed.result == PlaceResult::exists) {
        print_error("exists %s", printable_name(options.out_path).c_str());
        return 1;
    }
    // Tested before the general failure, which is also set in this case and would print the less
    // exact message.
    if (placed.failure.fault == FileFault::an_input) {
        print_error("can't write %s: the page is made from it", printable_name(options.out_path).c_str());
        return 1;
    }
    if (placed.result == PlaceResult::failed) {
        print_failure("can't write", options.out_path, placed.failure);
        return 1;
    }
    std::printf("wrote %s, %zu bytes\n", printable_name(options.out_path).c_str(), html.size());
    return 0;
}

// As a 64-bit count: size_t is a type of its own where it is 32 bits wide (WebAssembly).
void put_audio_limit(JsonWriter& json, const std::optional<size_t>& limit) {
    json_member(json, "audio_limit", limit ? std::optional<uint64_t>(*limit) : std::nullopt);
}

// The same two constants is_flagged tests against, so the limits the page is given agree with the
// flags in its data.
void put_thresholds(JsonWriter& json) {
    json_key(json, "thresholds");
    json_open(json, JsonContainer::object);
    json_member(json, "duration_ratio", DURATION_FLAG_RATIO);
    json_member(json, "level_db", LEVEL_FLAG_DB);
    json_close(json);
}

// A line in both voice sets: its entry in each, by table index, and how they differ.
struct LinePair {
    uint64_t old_index;
    uint64_t new_index;
    double duration_ratio;
    double level_difference_db;
    bool flagged;
};

struct MatchedLines {
    std::vector<LinePair> pairs;
    std::vector<uint64_t> only_old;
    std::vector<uint64_t> only_new;
    std::vector<ReportedEntry*> flagged_first;  // flagged lines and lines in one set first, each side of a pair
};

// Lines are matched by name; repeated names in table order, as everywhere.
MatchedLines match_lines(std::vector<ReportedEntry>& old_reported, std::vector<ReportedEntry>& new_reported,
                         const LoadedPack& new_pack) {
    MatchedLines lines;
    UnmatchedEntries unmatched = unmatched_entries(new_pack.check.entries);
    std::vector<bool> new_matched(new_reported.size(), false);
    std::vector<ReportedEntry*> unflagged;
    for (size_t i = 0; i < old_reported.size(); ++i) {
        ReportedEntry& old_entry = old_reported[i];
        const PackEntry* match = take_entry(unmatched, old_entry.entry->name);
        if (match == nullptr) {
            lines.only_old.push_back(i);
            lines.flagged_first.push_back(&old_entry);
            continue;
        }
        // The match points into the new pack's table, so its distance from the start is the index.
        const size_t j = static_cast<size_t>(match - new_pack.check.entries.data());
        new_matched[j] = true;
        ReportedEntry& new_entry = new_reported[j];
        const double ratio = duration_ratio(old_entry.entry->samples, new_entry.entry->samples);
        const double level = level_difference_db(old_entry.levels, new_entry.levels);
        const bool flag = is_flagged(ratio, level);
        // Both sides of a pair go into the same list, one after the other. The audio limit counts
        // entries, so a pair uses up two.
        for (ReportedEntry* side : {&old_entry, &new_entry}) (flag ? lines.flagged_first : unflagged).push_back(side);
        lines.pairs.push_back({i, j, ratio, level, flag});
    }
    // New entries that no old entry claimed are found only once every old entry has had its turn.
    for (size_t j = 0; j < new_reported.size(); ++j) {
        if (new_matched[j]) continue;
        lines.only_new.push_back(j);
        lines.flagged_first.push_back(&new_reported[j]);
    }
    // Unflagged pairs come last and so lose their audio first. With one flagged pair, one line in
    // a single set and one unflagged pair, a limit of 3 keeps audio for the first three entries
    // and drops it for the unflagged pair.
    lines.flagged_first.insert(lines.flagged_first.end(), unflagged.begin(), unflagged.end());
    return lines;
}

// Lines are given as indexes into the entries arrays, which put_pack writes in table order;
// reordering those arrays would break the links.
void put_matched_lines(JsonWriter& json, const MatchedLines& lines) {
    json_key(json, "pairs");
    json_open(json, JsonContainer::array, JsonLines::after_commas);
    for (const LinePair& pair : lines.pairs) {
        json_open(json, JsonContainer::object);
        json_member(json, "old", pair.old_index);
        json_member(json, "new", pair.new_index);
        json_member(json, "duration_ratio", pair.duration_ratio);
        json_member(json, "level_difference_db", pair.level_difference_db);
        json_member(json, "flagged", pair.flagged);
        json_close(json);
    }
    json_close(json);
    json_member(json, "only_old", lines.only_old);
    json_member(json, "only_new", lines.only_new);
}

}  // namespace

// Peak and RMS are taken over the raw 16-bit values and then set against full scale. For the
// samples 3 and -4 the peak is 4, the power sum is 25 and the RMS is the root of 12.5, about 3.54.
SoundLevels measure_levels(const MonoSamples& samples) {
    SoundLevels levels;
    levels.seconds = static_cast<double>(samples.size()) / PACK_SAMPLE_RATE;
    // Integer sums, so the figures don't depend on the order of additions.
    uint64_t power = 0;
    int32_t peak = 0;
    for (const int16_t sample : samples) {
        // Widened first, because the magnitude of -32768 does not fit 16 bits. Its square is 2^30,
        // which still fits the 32-bit product, and 2^32 such squares add up to 2^62, within the
        // 64-bit sum.
        const int32_t magnitude = std::abs(int32_t{sample});
        power += static_cast<uint64_t>(magnitude * magnitude);
        peak = std::max(peak, magnitude);
        // Adds one for a sample at either end of the 16-bit range.
        levels.clipped += sample == INT16_MIN || sample == INT16_MAX;
    }
    levels.peak_dbfs = dbfs(peak);
    // An empty sound is treated as silence; dividing by its size would be zero by zero.
    levels.rms_dbfs = samples.empty() ? dbfs(0) : dbfs(std::sqrt(static_cast<double>(power) / samples.size()));
    return levels;
}

// FNV-1a over the samples' bytes, low byte first, so the same sound gives the same value on any
// machine. The order matters: each byte is mixed in before the multiplication. An empty sound
// gives the starting value.
uint32_t fnv1a32_samples(const MonoSamples& samples) {
    uint32_t hash = 2166136261u;
    for (const int16_t sample : samples) {
        const auto bits = static_cast<uint16_t>(sample);
        for (const uint8_t byte : {static_cast<uint8_t>(bits & 0xFF), static_cast<uint8_t>(bits >> 8)}) {
            hash = (hash ^ byte) * 16777619u;
        }
    }
    return hash;
}

// New length over old: 22050 samples grown to 24255 give 1.1. Two empty sounds count as equal, and
// a sound that was empty and no longer is gives infinity, which is_flagged always flags.
double duration_ratio(uint32_t old_samples, uint32_t new_samples) {
    if (old_samples == 0) return new_samples == 0 ? 1.0 : std::numeric_limits<double>::infinity();
    return static_cast<double>(new_samples) / old_samples;
}

double level_difference_db(const SoundLevels& old_levels, const SoundLevels& new_levels) {
    // Two silent sounds don't differ, whereas subtracting their infinities would give
    // not-a-number. When only one is silent the difference is infinite and gets flagged.
    if (std::isinf(old_levels.rms_dbfs) && std::isinf(new_levels.rms_dbfs)) return 0.0;
    return new_levels.rms_dbfs - old_levels.rms_dbfs;
}

// Either difference is enough, in either direction. A value exactly at its limit is not flagged.
bool is_flagged(double ratio, double level_difference) {
    return std::fabs(ratio - 1.0) > DURATION_FLAG_RATIO || std::fabs(level_difference) > LEVEL_FLAG_DB;
}

int write_pack_report(const std::string& pack_path, const std::optional<std::string>& usa_folder,
                      const ReportOptions& options) {
    LoadedPack pack;
    if (!read_pack_to_use(pack_path, pack)) return 1;
    // Keeps the WAV signals, as the entries point at them until put_entry has encoded them.
    // Without a folder the comparison is empty: nothing is measured, and the entries keep table
    // order for the audio limit.
    const Comparison comparison =
        usa_folder ? compare_pack(pack.image, pack.check.entries, *usa_folder, options.formats, Sources::keep)
                   : Comparison{};
    for (const std::string& problem : comparison.problems) print_error("%s", problem.c_str());
    std::vector<ReportedEntry> reported = reported_entries(pack);
    std::vector<ReportedEntry*> worst_first;
    for (const ComparedSound& sound : comparison.measured) {
        // reported follows the table, as the measured entries point into it.
        ReportedEntry* entry = &reported[static_cast<size_t>(sound.entry - pack.check.entries.data())];
        entry->snr_db = sound.snr_db;
        entry->source_path = sound.source_path;
        entry->source = &sound.source;
        worst_first.push_back(entry);
    }
    // Entries without a measurement follow the measured ones, so they are the first to lose audio
    // under a limit. The pointers collected here hold only as long as reported isn't resized.
    for (ReportedEntry& entry : reported) {
        if (!entry.snr_db) worst_first.push_back(&entry);
    }
    limit_audio(worst_first, options.audio_limit);
    JsonWriter data;
    json_open(data, JsonContainer::object);
    json_member(data, "mode", "source");
    json_member(data, "usa", usa_folder);
    put_audio_limit(data, options.audio_limit);
    json_key(data, "packs");
    json_open(data, JsonContainer::array);
    put_pack(data, pack_path, pack, reported);
    json_close(data);
    json_close(data);
    // Every file the page draws on, the pack included, so that --force can't replace one of them.
    std::vector<FileId> inputs = comparison.files_read;
    inputs.push_back(pack.id);
    const int written = write_page(page(data), options, inputs);
    // Problems in the comparison don't stop the page from being written, but the run still ends
    // with status 1.
    return comparison.problems.empty() ? written : 1;
}

int write_two_packs_report(const std::string& old_pack_path, const std::string& new_pack_path,
                           const ReportOptions& options) {
    LoadedPack old_pack;
    LoadedPack new_pack;
    // The second pack is read only when the first could be used, so one run reports trouble with
    // one pack at most.
    if (!read_pack_to_use(old_pack_path, old_pack) || !read_pack_to_use(new_pack_path, new_pack)) return 1;
    std::vector<ReportedEntry> old_reported = reported_entries(old_pack);
    std::vector<ReportedEntry> new_reported = reported_entries(new_pack);
    const MatchedLines lines = match_lines(old_reported, new_reported, new_pack);
    // Must come before put_pack, which leaves out the audio of entries whose flag is cleared here.
    limit_audio(lines.flagged_first, options.audio_limit);
    JsonWriter data;
    json_open(data, JsonContainer::object);
    json_member(data, "mode", "packs");
    put_audio_limit(data, options.audio_limit);
    put_thresholds(data);
    json_key(data, "packs");
    json_open(data, JsonContainer::array, JsonLines::after_commas);
    put_pack(data, old_pack_path, old_pack, old_reported);
    put_pack(data, new_pack_path, new_pack, new_reported);
    json_close(data);
    put_matched_lines(data, lines);
    json_close(data);
    return write_page(page(data), options, {old_pack.id, new_pack.id});
}

int report_command(const ParsedArguments& call) {
    const std::vector<std::string>& paths = call.operands;
    std::optional<size_t> audio;
    if (const GivenOption* count = call.given(AUDIO)) audio = count->number;
    // The output is the last path in every form. The parser has let through only two or three
    // paths, so paths[1] below is an input whenever there are three.
    const ReportOptions options{paths.back(), call.has(FORCE), audio, formats_asked(call)};
    if (paths.size() == 2) return write_pack_report(paths[0], std::nullopt, options);
    // A folder beside the pack is the game's sounds; a file is a second pack.
    // A path the system won't describe is taken for a folder, whose reading then says what is wrong.
    const PathKind second = path_kind(paths[1]);
    if (second == PathKind::folder || second == PathKind::unknown) {
        return write_pack_report(paths[0], paths[1], options);
    }
    return write_two_packs_report(paths[0], paths[1], options);
}
