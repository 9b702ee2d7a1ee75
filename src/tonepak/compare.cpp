#include "pack_compare.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>
#include <map>
#include <optional>

#include "pack/pack_builder.h"
#include "sound_walk.h"
#include "wav/wav_input.h"

double snr_db(const std::vector<int16_t>& source, const std::vector<int16_t>& decoded) {
    // Integer sums, so the figure doesn't depend on the order of additions.
    uint64_t signal = 0;
    uint64_t error = 0;
    for (size_t i = 0; i < source.size(); ++i) {
        const int64_t difference = int64_t{source[i]} - decoded[i];
        signal += static_cast<uint64_t>(int64_t{source[i]} * source[i]);
        error += static_cast<uint64_t>(difference * difference);
    }
    if (error == 0) return std::numeric_limits<double>::infinity();
    if (signal == 0) return -std::numeric_limits<double>::infinity();
    return 10.0 * std::log10(static_cast<double>(signal) / static_cast<double>(error));
}

namespace {

struct Measured {
    std::string name;
    double snr;
};

}  // namespace

CompareResult compare_pack(const std::vector<uint8_t>& image, const std::vector<PackTableEntry>& entries,
                           const std::string& usa_folder) {
    // Equal names keep the walk's order in the table, so the n-th file of a
    // name is matched with the n-th entry of that name: the first one left.
    std::multimap<std::string, const PackTableEntry*> unmatched;
    for (const PackTableEntry& entry : entries) unmatched.emplace(entry.name, &entry);

    CompareResult result = CompareResult::compared;
    std::vector<Measured> measured;
    std::vector<std::string> without_entry;
    for (const char* folder : SCAN_FOLDERS) {
        const std::string folder_path = usa_folder + "/" + folder;
        std::vector<std::string> names;
        if (list_sorted_folder(folder_path, names) != FolderListing::listed) {
            std::fprintf(stderr, "tonepak: can't read %s\n", folder_path.c_str());
            result = CompareResult::problems;
            continue;
        }
        for (const std::string& file : names) {
            if (!ends_with_wav(file)) continue;
            const std::string name = upper_ascii(std::string(folder) + "/" + file);
            const std::string path = folder_path + "/" + file;
            const auto match = unmatched.lower_bound(name);
            const bool has_entry = match != unmatched.end() && match->first == name;
            std::vector<uint8_t> wav;
            const ReadResult read = read_whole_file(path, MAX_WAV_BYTES, wav);
            if (read == ReadResult::out_of_memory) return CompareResult::out_of_memory;
            if (read != ReadResult::read) {
                // Its entry has a source, just not one that can be read.
                std::fprintf(stderr, "tonepak: can't read %s\n", path.c_str());
                if (has_entry) unmatched.erase(match);
                result = CompareResult::problems;
                continue;
            }
            WavInfo info;
            if (read_wav(wav.data(), wav.size(), info) != nullptr) continue;  // tonebin skips it too
            if (!has_entry) {
                without_entry.push_back(name);
                continue;
            }
            const PackTableEntry& entry = *match->second;
            unmatched.erase(match);
            const std::optional<MonoSamples> source = to_mono_22050(info, Halving::half_band);
            if (!source) return CompareResult::out_of_memory;
            MonoSamples decoded;
            const DecodeResult decode = decode_entry(image.data(), image.size(), entry, decoded);
            if (decode == DecodeResult::out_of_memory) return CompareResult::out_of_memory;
            if (decode != DecodeResult::decoded) {
                std::fprintf(stderr, "tonepak: can't decode %s\n", printable_name(name).c_str());
                result = CompareResult::problems;
                continue;
            }
            if (decoded.size() != source->size()) {
                std::fprintf(stderr, "tonepak: %s has %zu samples, its WAV file %zu\n", printable_name(name).c_str(),
                             decoded.size(), source->size());
                result = CompareResult::problems;
                continue;
            }
            measured.push_back({name, snr_db(*source, decoded)});
        }
    }

    std::stable_sort(measured.begin(), measured.end(),
                     [](const Measured& a, const Measured& b) { return a.snr < b.snr; });
    std::printf("%9s  %s\n", "SNR dB", "NAME");
    for (const Measured& m : measured) std::printf("%9.2f  %s\n", m.snr, printable_name(m.name).c_str());
    if (!measured.empty()) {
        // The lower middle for an even count: one of the figures above, never a mean of two.
        std::printf("median %.2f dB over %zu sounds\n", measured[(measured.size() - 1) / 2].snr, measured.size());
    }
    for (const auto& [name, entry] : unmatched) std::printf("no source: %s\n", printable_name(name).c_str());
    for (const std::string& name : without_entry) std::printf("no entry: %s\n", printable_name(name).c_str());
    return result;
}
