// The floor of a run: the IMA ADPCM coder's own time on every sample that a
// run over the folder codes. Files are read and converted first, untimed.
// Usage: coder_floor USA [REPEATS]   prints "samples N" and "coder_seconds S" (median)
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "ima/ima_adpcm.h"
#include "platform/platform.h"
#include "wav/sound_input.h"

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fputs("usage: coder_floor USA [REPEATS]\n", stderr);
        return 2;
    }
    const int repeats = argc > 2 ? std::atoi(argv[2]) : 5;
    std::vector<MonoSamples> sounds;
    size_t total = 0;
    size_t largest = 0;
    for (const char* folder : {"SOUND", "VOICE"}) {
        for (const auto& entry : std::filesystem::directory_iterator(std::string(argv[1]) + "/" + folder)) {
            std::vector<uint8_t> image;
            SoundSource sound;
            if (failed(read_whole_file(entry.path().string(), INT32_MAX, image))) continue;
            if (open_sound(image.data(), image.size(), WavFormats::plain, sound) != SoundRefusal::none) continue;
            MonoSamples samples = sound_samples(sound);
            total += samples.size();
            largest = std::max(largest, samples.size());
            sounds.push_back(std::move(samples));
        }
    }
    std::vector<uint8_t> out(ima_coded_size(largest));
    std::vector<double> seconds;
    for (int r = 0; r < repeats; ++r) {
        const auto start = std::chrono::steady_clock::now();
        for (const MonoSamples& sound : sounds) encode_ima_blocks(sound.data(), sound.size(), out.data());
        seconds.push_back(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    }
    std::sort(seconds.begin(), seconds.end());
    std::printf("samples %zu\ncoder_seconds %.6f\n", total, seconds[seconds.size() / 2]);
    return 0;
}
