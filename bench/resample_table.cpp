// The resampler of --convert against sox's `rate -v` on the same tones: the
// passband gain, the level left of a full-scale tone above 12.2 kHz, and the
// timing (the phase of a tone against the instant each output sample stands
// for). Writes a Markdown table. Needs sox on the PATH.
//
//   build/bench/bench/resample_table [scratch folder]
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "common/byte_order.h"
#include "platform/platform.h"
#include "tone_fit.h"
#include "wav/sound_input.h"

namespace {

constexpr double TWO_PI = 6.283185307179586;
constexpr size_t EDGE = 400;

// One second of a sine as a 32-bit float mono WAV file, which both read exactly.
std::vector<uint8_t> float_tone(uint32_t rate, double hz, double amplitude) {
    std::vector<uint8_t> file(44 + 4 * size_t{rate});
    std::memcpy(&file[0], "RIFF", 4);
    write_u32le(&file[4], static_cast<uint32_t>(file.size() - 8));
    std::memcpy(&file[8], "WAVEfmt ", 8);
    write_u32le(&file[16], 16);
    write_u16le(&file[20], 3);
    write_u16le(&file[22], 1);
    write_u32le(&file[24], rate);
    write_u32le(&file[28], rate * 4);
    write_u16le(&file[32], 4);
    write_u16le(&file[34], 32);
    std::memcpy(&file[36], "data", 4);
    write_u32le(&file[40], 4 * rate);
    for (uint32_t i = 0; i < rate; ++i) {
        const float value = static_cast<float>(amplitude * std::sin(TWO_PI * hz * i / rate));
        uint32_t raw;
        std::memcpy(&raw, &value, 4);
        write_u32le(&file[44 + 4 * size_t{i}], raw);
    }
    return file;
}

MonoSamples converted(const std::vector<uint8_t>& file) {
    SoundSource sound;
    if (open_sound(file.data(), file.size(), WavFormats::converted, sound) != SoundRefusal::none) return {};
    return sound_samples(sound);
}

struct Figures {
    double pass_db = 0;  // largest deviation from 0 dB
    double alias_db = -200;
    double timing_us = 0;  // largest time offset of a passband tone
};

void measure(Figures& figures, const MonoSamples& out, double hz, double amplitude, bool passband) {
    if (out.size() < 3 * EDGE) return;
    if (passband) {
        const ToneFit fit = fit_tone(out, hz, EDGE);
        figures.pass_db = std::max(figures.pass_db, std::fabs(20 * std::log10(fit.amplitude / amplitude)));
        figures.timing_us = std::max(figures.timing_us, std::fabs(fit.phase) / (TWO_PI * hz) * 1e6);
    } else {
        figures.alias_db = std::max(figures.alias_db, level_db(out, amplitude, EDGE));
    }
}

// "no such tone" below 24400 Hz; "silent" when every output sample is 0.
std::string alias_text(uint32_t rate, double db) {
    if (rate / 2 <= 12200) return "no such tone";
    if (db < -140) return "silent";
    char text[32];
    std::snprintf(text, sizeof text, "%.1f dB", db);
    return text;
}

}  // namespace

int main(int argc, char** argv) {
    const std::string scratch = argc > 1 ? argv[1] : "build/bench";
    const std::string in_path = scratch + "/tone-in.wav";
    const std::string out_path = scratch + "/tone-out.wav";
    std::printf("| input rate | passband 20 Hz-9.9 kHz, worst | alias above 12.2 kHz, worst | timing, worst |\n");
    std::printf("|---|---|---|---|\n");
    for (uint32_t rate : {8000u, 11025u, 16000u, 24000u, 32000u, 44101u, 48000u, 88200u, 96000u, 176400u, 192000u}) {
        Figures ours;
        Figures sox;
        std::vector<std::pair<double, bool>> tones;
        const double top = std::min(9900.0, 0.45 * rate);
        for (double hz = 20; hz < top; hz *= 1.25) tones.push_back({hz, true});
        tones.push_back({top, true});
        for (double hz = 12200; hz < 0.995 * rate / 2; hz *= 1.04) tones.push_back({hz, false});
        for (const auto& [hz, passband] : tones) {
            const double amplitude = passband ? 0.5 : 0.999;
            const std::vector<uint8_t> file = float_tone(rate, hz, amplitude);
            measure(ours, converted(file), hz, amplitude, passband);
            const ByteSpan part = {file.data(), file.size()};
            if (failed(replace_file(in_path, &part, 1, {}))) return 1;
            const std::string command = "sox -V1 -D " + in_path + " -b 16 " + out_path + " rate -v 22050";
            if (std::system(command.c_str()) != 0) return 1;
            std::vector<uint8_t> sox_file;
            if (failed(read_whole_file(out_path, UINT32_MAX, sox_file))) return 1;
            measure(sox, converted(sox_file), hz, amplitude, passband);
        }
        const std::string alias_ours = alias_text(rate, ours.alias_db);
        const std::string alias_sox = alias_text(rate, sox.alias_db);
        std::printf("| %u Hz | tonebin %.3f dB, sox %.3f dB | tonebin %s, sox %s | tonebin %.3f µs, sox %.3f µs |\n",
                    rate, ours.pass_db, sox.pass_db, alias_ours.c_str(), alias_sox.c_str(), ours.timing_us,
                    sox.timing_us);
        std::fflush(stdout);
    }
    return 0;
}
