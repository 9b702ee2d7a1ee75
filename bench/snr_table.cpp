// Sound quality of the coders on a USA folder, every figure with the pack's
// own decoding rule, against the tool's mono 22050 Hz signal of each file.
//   snr_table export USA OUT      writes that signal (pair average) of every accepted file as OUT/N.wav
//   snr_table measure USA [CODED...] prints per file: plain, search and --best SNR in dB, and for each
//                                 CODED folder (OUT/N.wav coded as IMA ADPCM WAV, say by ffmpeg) that
//                                 coder's; then the medians, the median gain of each over plain on the
//                                 same file, and the processor time of the search per sample
// --best is the filtered signal searched, held against the filtered signal;
// "search" is the same search on the signal every other coder is fed.
#include <algorithm>
#include <cstdio>
#include <ctime>
#include <string>
#include <vector>

#include "common/byte_order.h"
#include "ima/ima_adpcm.h"
#include "ima/ima_search.h"
#include "platform/platform.h"
#include "tonepak/compare.h"
#include "walk/sound_walk.h"
#include "wav/sound_input.h"
#include "wav/wav_write.h"

namespace {

struct Source {
    std::string name;
    SoundSource sound;
    std::vector<uint8_t> image;
};

std::vector<Source> accepted_files(const std::string& usa) {
    std::vector<Source> out;
    for (const WalkedFolder& folder : walk_sound_folders(usa)) {
        for (const WalkedFile& file : folder.files) {
            Source source;
            source.name = file.entry_name;
            if (failed(read_whole_file(file.path, MAX_WAV_BYTES, source.image))) continue;
            if (open_sound(source.image.data(), source.image.size(), WavFormats::plain, source.sound) !=
                SoundRefusal::none)
                continue;
            out.push_back(std::move(source));
        }
    }
    return out;
}

std::vector<int16_t> decoded_by(const std::vector<int16_t>& samples, bool search) {
    std::vector<uint8_t> coded(ima_coded_size(samples.size()));
    if (search) {
        encode_ima_blocks_best(samples.data(), samples.size(), coded.data());
    } else {
        encode_ima_blocks(samples.data(), samples.size(), coded.data());
    }
    std::vector<int16_t> out(samples.size());
    decode_ima_blocks(coded.data(), coded.size(), samples.size(), out.data());
    return out;
}

// Decodes a mono IMA ADPCM WAV file (any block size) with the pack's rule:
// each block's header sample and index, then its codes, low nibble first.
std::vector<int16_t> decode_ima_wav(const std::vector<uint8_t>& file, size_t n) {
    std::vector<int16_t> out;
    size_t at = 12;
    size_t block_align = 0;
    while (at + 8 <= file.size()) {
        const uint32_t size = read_u32le(&file[at + 4]);
        if (std::equal(file.begin() + at, file.begin() + at + 4, "fmt ")) block_align = read_u16le(&file[at + 8 + 12]);
        if (std::equal(file.begin() + at, file.begin() + at + 4, "data") && block_align > 4) {
            for (size_t block = at + 8; block + 4 <= std::min(file.size(), at + 8 + size) && out.size() < n;
                 block += block_align) {
                ImaState state{static_cast<int16_t>(read_u16le(&file[block])), std::min<int>(file[block + 2], 88)};
                out.push_back(static_cast<int16_t>(state.predictor));
                const size_t end = std::min({block + block_align, file.size(), at + 8 + size});
                for (size_t byte = block + 4; byte < end && out.size() < n; ++byte) {
                    for (uint32_t code : {file[byte] & 0x0Fu, static_cast<uint32_t>(file[byte] >> 4)}) {
                        if (out.size() == n) break;
                        apply_code(state, code);
                        out.push_back(static_cast<int16_t>(state.predictor));
                    }
                }
            }
        }
        at += 8 + size + (size & 1);
    }
    out.resize(n);
    return out;
}

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values.empty() ? 0 : values[(values.size() - 1) / 2];
}

}  // namespace

int main(int argc, char** argv) {
    const std::vector<std::string> args(argv + 1, argv + argc);
    if (args.size() == 3 && args[0] == "export") {
        int i = 0;
        for (const Source& source : accepted_files(args[1])) {
            const std::vector<uint8_t> file = pcm16_wav_file(1, 22050, sound_samples(source.sound));
            const ByteSpan part{file.data(), file.size()};
            if (failed(replace_file(args[2] + "/" + std::to_string(i++) + ".wav", &part, 1, {}))) return 1;
        }
        return 0;
    }
    if (args.size() >= 2 && args[0] == "measure") {
        const std::vector<std::string> coded_folders(args.begin() + 2, args.end());
        std::vector<std::vector<double>> snr(3 + coded_folders.size());
        std::vector<std::vector<double>> gain(snr.size());
        double search_seconds = 0;
        size_t searched_samples = 0;
        int i = 0;
        std::printf("%-24s %8s %8s %8s", "FILE", "plain", "search", "--best");
        for (size_t c = 0; c < coded_folders.size(); ++c) std::printf(" %7s%zu", "coded", c + 1);
        std::printf("\n");
        for (const Source& source : accepted_files(args[1])) {
            const std::vector<int16_t> signal = sound_samples(source.sound);
            const std::vector<int16_t> clean = sound_samples(source.sound, Halving::filtered);
            std::vector<double> row = {snr_db(signal, decoded_by(signal, false))};
            const std::clock_t start = std::clock();
            row.push_back(snr_db(signal, decoded_by(signal, true)));
            search_seconds += static_cast<double>(std::clock() - start) / CLOCKS_PER_SEC;
            searched_samples += signal.size();
            row.push_back(snr_db(clean, decoded_by(clean, true)));
            for (const std::string& folder : coded_folders) {
                std::vector<uint8_t> coded;
                read_whole_file(folder + "/" + std::to_string(i) + ".wav", UINT32_MAX, coded);
                row.push_back(snr_db(signal, decode_ima_wav(coded, signal.size())));
            }
            std::printf("%-24s", source.name.c_str());
            for (size_t c = 0; c < row.size(); ++c) {
                std::printf(" %8.2f", row[c]);
                snr[c].push_back(row[c]);
                gain[c].push_back(row[c] - row[0]);
            }
            std::printf("\n");
            ++i;
        }
        std::printf("median %17.2f", median(snr[0]));
        for (size_t c = 1; c < snr.size(); ++c) std::printf(" %8.2f", median(snr[c]));
        std::printf("\ngain %19s", "");
        for (size_t c = 1; c < snr.size(); ++c) std::printf(" %+8.2f", median(gain[c]));
        std::printf("\nsearch (with the plain fallback): %.3f us per sample of processor time\n",
                    searched_samples ? search_seconds * 1e6 / static_cast<double>(searched_samples) : 0.0);
        return 0;
    }
    std::fputs("usage: snr_table export USA OUT | measure USA [CODED...]\n", stderr);
    return 2;
}
