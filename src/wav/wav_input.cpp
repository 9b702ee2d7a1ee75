#include "wav/wav_input.h"

#include <cstring>

#include "common/byte_order.h"
#include "wav/halfband.h"

namespace {

constexpr size_t RIFF_HEADER_BYTES = 12;
constexpr size_t CHUNK_HEADER_BYTES = 8;
constexpr uint32_t PCM_FORMAT_TAG = 1;
constexpr uint32_t FMT_BODY_BYTES = 16;

bool has_id(const uint8_t* bytes, const char* id) { return std::memcmp(bytes, id, 4) == 0; }

// Stereo frames and 44100 Hz pairs both merge by an arithmetic shift, which
// rounds toward minus infinity.
int16_t average(int32_t a, int32_t b) { return static_cast<int16_t>((a + b) >> 1); }

int32_t sample_value(const uint8_t* bytes, int bits) {
    if (bits == 8) return (static_cast<int32_t>(bytes[0]) - 128) * 256;
    return static_cast<int16_t>(read_u16le(bytes));
}

}  // namespace

const char* read_wav(const uint8_t* image, size_t size, WavInfo& info) {
    info = WavInfo{};
    if (size < RIFF_HEADER_BYTES || !has_id(image, "RIFF") || !has_id(image + 8, "WAVE")) {
        return SKIP_NOT_WAV;
    }
    if (size < RIFF_HEADER_BYTES + CHUNK_HEADER_BYTES) return SKIP_NOT_PCM;

    // 64-bit offsets: a chunk size near 4 GiB simply ends the walk.
    uint64_t offset = RIFF_HEADER_BYTES;
    while (offset + CHUNK_HEADER_BYTES <= size) {
        const uint8_t* header = image + offset;
        const uint32_t chunk_size = read_u32le(header + 4);
        const uint64_t body = offset + CHUNK_HEADER_BYTES;
        // A "fmt " chunk whose fields run past the image is passed over, like a short one.
        if (has_id(header, "fmt ") && chunk_size >= FMT_BODY_BYTES && body + FMT_BODY_BYTES <= size) {
            const uint8_t* fmt = image + body;
            info.format_tag = read_u16le(fmt);
            info.channels = read_u16le(fmt + 2);
            info.sample_rate = read_u32le(fmt + 4);
            info.bits_per_sample = read_u16le(fmt + 14);
        } else if (has_id(header, "data")) {
            info.data = image + body;
            const uint64_t remaining = size - body;
            info.data_length = chunk_size <= remaining ? chunk_size : static_cast<uint32_t>(remaining);
        }
        // Chunks are padded to an even length.
        offset = body + chunk_size + (chunk_size & 1u);
    }

    if (info.data == nullptr || info.format_tag != PCM_FORMAT_TAG ||
        (info.channels != 1 && info.channels != 2) ||
        (info.bits_per_sample != 8 && info.bits_per_sample != 16)) {
        return SKIP_NOT_PCM;
    }
    if (info.sample_rate != 22050 && info.sample_rate != 44100) return SKIP_BAD_RATE;
    return nullptr;
}

MonoSamples to_mono_22050(const WavInfo& info, Halving halving) {
    const int bits = info.bits_per_sample;
    const size_t sample_bytes = static_cast<size_t>(bits / 8);
    const size_t frame_bytes = info.channels * sample_bytes;
    const size_t frames = info.data_length / frame_bytes;
    const bool halve = info.sample_rate == 44100;

    MonoSamples samples(frames);

    const uint8_t* frame = info.data;
    int16_t* out = samples.data();
    if (info.channels == 1) {
        for (size_t i = 0; i < frames; ++i, frame += frame_bytes) {
            out[i] = static_cast<int16_t>(sample_value(frame, bits));
        }
    } else {
        for (size_t i = 0; i < frames; ++i, frame += frame_bytes) {
            out[i] = average(sample_value(frame, bits), sample_value(frame + sample_bytes, bits));
        }
    }

    if (halve && halving == Halving::half_band) {
        MonoSamples halved(frames / 2);
        halve_half_band(samples.data(), frames, halved.data());
        return halved;
    }
    if (halve) {
        // In place: sample i only reads samples 2i and 2i + 1, never one already written.
        const size_t n = frames / 2;
        for (size_t i = 0; i < n; ++i) out[i] = average(out[2 * i], out[2 * i + 1]);
        samples.resize(n);
    }
    return samples;
}
