// Makes a game-like USA folder for the whole-run benchmark:
//   SOUND: 60 effects of 10 s, 44100 Hz stereo 16-bit (10 minutes);
//   VOICE: 200 lines of 3 s, 22050 Hz mono 16-bit (10 minutes);
//   and 2000 tiny files of 50 ms, 1000 in each folder.
// Usage: make_game_folder USA
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "signals.h"
#include "wav/wav_write.h"

namespace {

bool write_wav(const std::string& path, uint16_t channels, uint32_t rate, const std::vector<int16_t>& interleaved) {
    const std::vector<uint8_t> file = pcm16_wav_file(channels, rate, interleaved);
    FILE* out = std::fopen(path.c_str(), "wb");
    if (out == nullptr) return false;
    const bool ok = std::fwrite(file.data(), 1, file.size(), out) == file.size();
    return std::fclose(out) == 0 && ok;
}

// A stereo effect: a falling sweep under a decaying noise burst, a little wider on the right.
std::vector<int16_t> effect(size_t frames, uint32_t seed) {
    const std::vector<int16_t> noise = white_noise(frames, seed);
    std::vector<int16_t> out(2 * frames);
    double phase = 0.0;
    for (size_t i = 0; i < frames; ++i) {
        const double t = static_cast<double>(i) / 44100.0;
        phase += 6.283185307179586 * (900.0 * std::exp(-t) + 60.0) / 44100.0;
        const double burst = std::exp(-3.0 * std::fmod(t, 2.0));
        const double left = 9000.0 * std::sin(phase) + 0.3 * burst * noise[i];
        const double right = 9000.0 * std::sin(phase * 1.01) + 0.25 * burst * noise[i];
        out[2 * i] = static_cast<int16_t>(left);
        out[2 * i + 1] = static_cast<int16_t>(right);
    }
    return out;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fputs("usage: make_game_folder USA\n", stderr);
        return 2;
    }
    const std::string usa = argv[1];
    std::filesystem::create_directories(usa + "/SOUND");
    std::filesystem::create_directories(usa + "/VOICE");
    bool ok = true;
    for (int i = 0; i < 60; ++i) {
        char name[32];
        std::snprintf(name, sizeof name, "/SOUND/fx%02d.wav", i);
        ok = ok && write_wav(usa + name, 2, 44100, effect(10 * 44100, 1000u + static_cast<uint32_t>(i)));
    }
    for (int i = 0; i < 200; ++i) {
        char name[32];
        std::snprintf(name, sizeof name, "/VOICE/line%03d.wav", i);
        ok = ok && write_wav(usa + name, 1, 22050, speech_like(3 * 22050, 22050.0, 77u + static_cast<uint32_t>(i)));
    }
    const std::vector<int16_t> tiny = speech_like(22050 / 20);
    for (int i = 0; i < 2000; ++i) {
        char name[32];
        std::snprintf(name, sizeof name, "/%s/tiny%04d.wav", i % 2 == 0 ? "SOUND" : "VOICE", i);
        ok = ok && write_wav(usa + name, 1, 22050, tiny);
    }
    if (!ok) {
        std::fprintf(stderr, "make_game_folder: can't write %s\n", usa.c_str());
        return 1;
    }
    return 0;
}
