#include "tonepak/report.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>
#include <vector>

#include "command_line/command_line.h"
#include "common/text.h"
#include "pack/pack_format.h"
#include "platform/platform.h"
#include "tonepak/compare.h"
#include "tonepak/loaded_pack.h"
#include "tonepak/report_assets.h"

namespace {

constexpr double FULL_SCALE = 32768.0;

double dbfs(double level) {
    return level > 0 ? 20.0 * std::log10(level / FULL_SCALE) : -std::numeric_limits<double>::infinity();
}

std::string json_or_null(const std::optional<std::string>& text) { return text ? json_string(*text) : "null"; }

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
    const PackEntry* entry;
    SoundLevels levels;
    uint32_t checksum;
    std::optional<double> snr_db;           // against its WAV file, when one was measured
    std::optional<std::string> source_path;  // that WAV file
    const MonoSamples* source = nullptr;    // its signal, when kept
    bool with_audio = true;
};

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

std::string entry_json(const ReportedEntry& reported, const LoadedPack& pack) {
    const PackEntry& entry = *reported.entry;
    std::string json = "{\"name\":" + json_string(entry.name) + ",\"samples\":" + std::to_string(entry.samples) +
                       ",\"seconds\":" + json_number(reported.levels.seconds) +
                       ",\"peak_dbfs\":" + json_number(reported.levels.peak_dbfs) +
                       ",\"rms_dbfs\":" + json_number(reported.levels.rms_dbfs) +
                       ",\"clipped\":" + std::to_string(reported.levels.clipped) +
                       ",\"fnv\":" + std::to_string(reported.checksum) +
                       ",\"snr_db\":" + (reported.snr_db ? json_number(*reported.snr_db) : "null") +
                       ",\"source\":" + json_or_null(reported.source_path) + ",\"coded\":";
    json += reported.with_audio ? "\"" + base64(pack.image.data() + entry.offset, entry.size) + "\"" : "null";
    json += ",\"source_pcm\":";
    json += reported.with_audio && reported.source != nullptr ? "\"" + base64_samples(*reported.source) + "\"" : "null";
    return json + "}";
}

std::string pack_json(const std::string& path, const LoadedPack& pack, const std::vector<ReportedEntry>& reported) {
    std::string json = "{\"path\":" + json_string(path) + ",\"bytes\":" + std::to_string(pack.image.size()) +
                       ",\"entries\":[";
    for (size_t i = 0; i < reported.size(); ++i) json += (i ? ",\n" : "\n") + entry_json(reported[i], pack);
    return json + "]}";
}

// Audio only for the first `limit` entries in the order given, worst first.
void limit_audio(std::vector<ReportedEntry*> worst_first, const std::optional<size_t>& limit) {
    if (!limit) return;
    for (size_t i = *limit; i < worst_first.size(); ++i) worst_first[i]->with_audio = false;
}

// The page: the assets with the data in place of the references to them.
std::string page(const std::string& data) {
    std::string html = REPORT_HTML;
    const auto put = [&html](const std::string& marker, const std::string& text) {
        const size_t at = html.find(marker);
        if (at != std::string::npos) html.replace(at, marker.size(), text);
    };
    put("<link rel=\"stylesheet\" href=\"report.css\">", std::string("<style>\n") + REPORT_CSS + "</style>");
    put("<script id=\"report-data\" type=\"application/json\"></script>",
        "<script id=\"report-data\" type=\"application/json\">" + data + "</script>");
    put("<script src=\"report.js\"></script>", std::string("<script>\n") + REPORT_JS + "</script>");
    return html;
}

// `inputs` are the files the page was made from: --force never replaces one of them.
int write_page(const std::string& html, const ReportOptions& options, const std::vector<FileId>& inputs) {
    const std::optional<FileId> output = options.force ? find_file_id(options.out_path) : std::nullopt;
    if (output && std::find(inputs.begin(), inputs.end(), *output) != inputs.end()) {
        print_error("can't write %s", printable_name(options.out_path).c_str());
        return 1;
    }
    const ByteSpan bytes{reinterpret_cast<const uint8_t*>(html.data()), html.size()};
    const PlaceResult placed = options.force ? (replace_file(options.out_path, &bytes, 1) ? PlaceResult::placed : PlaceResult::failed)
                                             : write_new_file(options.out_path, &bytes, 1);
    if (placed == PlaceResult::exists) {
        print_error("exists %s", printable_name(options.out_path).c_str());
        return 1;
    }
    if (placed == PlaceResult::failed) {
        print_error("can't write %s", printable_name(options.out_path).c_str());
        return 1;
    }
    std::printf("wrote %s, %zu bytes\n", printable_name(options.out_path).c_str(), html.size());
    return 0;
}

std::string thresholds_json() {
    return "{\"duration_ratio\":" + json_number(DURATION_FLAG_RATIO) + ",\"level_db\":" + json_number(LEVEL_FLAG_DB) + "}";
}

std::string audio_limit_json(const ReportOptions& options) {
    return options.audio_limit ? std::to_string(*options.audio_limit) : "null";
}

}  // namespace

SoundLevels measure_levels(const MonoSamples& samples) {
    SoundLevels levels;
    levels.seconds = static_cast<double>(samples.size()) / PACK_SAMPLE_RATE;
    // Integer sums, so the figures don't depend on the order of additions.
    uint64_t power = 0;
    int32_t peak = 0;
    for (const int16_t sample : samples) {
        const int32_t magnitude = std::abs(int32_t{sample});
        power += static_cast<uint64_t>(magnitude * magnitude);
        peak = std::max(peak, magnitude);
        levels.clipped += sample == INT16_MIN || sample == INT16_MAX;
    }
    levels.peak_dbfs = dbfs(peak);
    levels.rms_dbfs = samples.empty() ? dbfs(0) : dbfs(std::sqrt(static_cast<double>(power) / samples.size()));
    return levels;
}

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

double duration_ratio(uint32_t old_samples, uint32_t new_samples) {
    if (old_samples == 0) return new_samples == 0 ? 1.0 : std::numeric_limits<double>::infinity();
    return static_cast<double>(new_samples) / old_samples;
}

double level_difference_db(const SoundLevels& old_levels, const SoundLevels& new_levels) {
    if (std::isinf(old_levels.rms_dbfs) && std::isinf(new_levels.rms_dbfs)) return 0.0;
    return new_levels.rms_dbfs - old_levels.rms_dbfs;
}

bool is_flagged(double ratio, double level_difference) {
    return std::fabs(ratio - 1.0) > DURATION_FLAG_RATIO || std::fabs(level_difference) > LEVEL_FLAG_DB;
}

int report_command(const std::string& pack_path, const std::string& usa_folder, const ReportOptions& options) {
    LoadedPack pack;
    if (!load_sound_pack(pack_path, pack)) return 1;
    const Comparison comparison = compare_pack(pack.image, pack.check.entries, usa_folder, options.formats, Sources::keep);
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
    for (ReportedEntry& entry : reported) {
        if (!entry.snr_db) worst_first.push_back(&entry);
    }
    limit_audio(worst_first, options.audio_limit);
    const std::string data = "{\"mode\":\"source\",\"usa\":" + json_string(usa_folder) +
                             ",\"audio_limit\":" + audio_limit_json(options) + ",\"packs\":[" +
                             pack_json(pack_path, pack, reported) + "]}";
    std::vector<FileId> inputs = comparison.files_read;
    inputs.push_back(pack.id);
    const int written = write_page(page(data), options, inputs);
    return comparison.problems.empty() ? written : 1;
}

int report_two_packs_command(const std::string& old_pack_path, const std::string& new_pack_path,
                             const ReportOptions& options) {
    LoadedPack old_pack;
    LoadedPack new_pack;
    if (!load_sound_pack(old_pack_path, old_pack) || !load_sound_pack(new_pack_path, new_pack)) return 1;
    std::vector<ReportedEntry> old_reported = reported_entries(old_pack);
    std::vector<ReportedEntry> new_reported = reported_entries(new_pack);
    // Lines are matched by name; repeated names in table order, as everywhere.
    UnmatchedEntries unmatched = unmatched_entries(new_pack.check.entries);
    std::string pairs;
    std::vector<bool> new_matched(new_reported.size(), false);
    std::vector<ReportedEntry*> flagged;
    std::vector<ReportedEntry*> unflagged;
    std::string only_old;
    for (size_t i = 0; i < old_reported.size(); ++i) {
        ReportedEntry& old_entry = old_reported[i];
        const PackEntry* match = take_entry(unmatched, old_entry.entry->name);
        if (match == nullptr) {
            only_old += (only_old.empty() ? "" : ",") + std::to_string(i);
            flagged.push_back(&old_entry);
            continue;
        }
        const size_t j = static_cast<size_t>(match - new_pack.check.entries.data());
        new_matched[j] = true;
        ReportedEntry& new_entry = new_reported[j];
        const double ratio = duration_ratio(old_entry.entry->samples, new_entry.entry->samples);
        const double level = level_difference_db(old_entry.levels, new_entry.levels);
        const bool flag = is_flagged(ratio, level);
        for (ReportedEntry* side : {&old_entry, &new_entry}) (flag ? flagged : unflagged).push_back(side);
        pairs += std::string(pairs.empty() ? "" : ",\n") + "{\"old\":" + std::to_string(i) + ",\"new\":" +
                 std::to_string(j) + ",\"duration_ratio\":" + json_number(ratio) +
                 ",\"level_difference_db\":" + json_number(level) + ",\"flagged\":" + (flag ? "true" : "false") + "}";
    }
    std::string only_new;
    for (size_t j = 0; j < new_reported.size(); ++j) {
        if (new_matched[j]) continue;
        only_new += (only_new.empty() ? "" : ",") + std::to_string(j);
        flagged.push_back(&new_reported[j]);
    }
    flagged.insert(flagged.end(), unflagged.begin(), unflagged.end());
    limit_audio(flagged, options.audio_limit);
    const std::string data = "{\"mode\":\"packs\",\"audio_limit\":" + audio_limit_json(options) +
                             ",\"thresholds\":" + thresholds_json() + ",\"packs\":[" +
                             pack_json(old_pack_path, old_pack, old_reported) + ",\n" +
                             pack_json(new_pack_path, new_pack, new_reported) + "],\"pairs\":[" + pairs +
                             "],\"only_old\":[" + only_old + "],\"only_new\":[" + only_new + "]}";
    return write_page(page(data), options, {old_pack.id, new_pack.id});
}
