#pragma once

#include <cstdint>
#include <vector>

// A complete 16-bit PCM WAV file image: the 44-byte RIFF/WAVE header with a
// "fmt " and a "data" chunk, then the interleaved samples.
std::vector<uint8_t> pcm16_wav_file(uint16_t channels, uint32_t sample_rate, const std::vector<int16_t>& interleaved);
