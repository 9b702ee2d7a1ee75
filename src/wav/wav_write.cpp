/*
 * Sizes the whole image up front in one buffer, then fills the header at fixed offsets and copies
 * the samples in behind it, every number little-endian whatever the host's byte order.
 */
#include "wav/wav_write.h"

#include <cstring>

#include "common/byte_order.h"

std::vector<uint8_t> pcm16_wav_file(uint16_t channels, uint32_t sample_rate, const std::vector<int16_t>& interleaved) {
    constexpr size_t HEADER_BYTES = 44;
    const uint32_t data_bytes = static_cast<uint32_t>(interleaved.size() * 2);
    const uint16_t frame_bytes = static_cast<uint16_t>(channels * 2);
    std::vector<uint8_t> file(HEADER_BYTES + data_bytes);
    uint8_t* header = file.data();
    std::memcpy(header, "RIFF", 4);
    // The RIFF size leaves out its own field and the tag before it: three samples give 36 + 6 = 42
    // in a 50-byte file.
    write_u32le(header + 4, static_cast<uint32_t>(HEADER_BYTES - 8) + data_bytes);
    std::memcpy(header + 8, "WAVEfmt ", 8);
    write_u32le(header + 16, 16);
    write_u16le(header + 20, 1);  // PCM
    write_u16le(header + 22, channels);
    write_u32le(header + 24, sample_rate);
    write_u32le(header + 28, sample_rate * frame_bytes);
    write_u16le(header + 32, frame_bytes);
    write_u16le(header + 34, 16);
    std::memcpy(header + 36, "data", 4);
    write_u32le(header + 40, data_bytes);
    for (size_t i = 0; i < interleaved.size(); ++i) {
        write_u16le(header + HEADER_BYTES + 2 * i, static_cast<uint16_t>(interleaved[i]));
    }
    return file;
}
