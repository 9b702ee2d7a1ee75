#include "wav/wav_input.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

#include "common/byte_order.h"
#include "wav/fixed_point.h"
#include "wav/halfband.h"
#include "wav/resample.h"

namespace {

constexpr size_t RIFF_HEADER_BYTES = 12;
constexpr size_t CHUNK_HEADER_BYTES = 8;
constexpr uint32_t FMT_BODY_BYTES = 16;
constexpr uint32_t EXTENSIBLE_BODY_BYTES = 40;
constexpr size_t SUB_FORMAT_AT = 24;
// The GUID of every standard sub-format after its first two bytes, which hold the format tag.
constexpr uint8_t SUB_FORMAT_GUID_TAIL[14] = {0x00, 0x00, 0x00, 0x00, 0x10, 0x00, 0x80,
                                              0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71};
// The size a streaming writer leaves, and RF64's mark for a size kept in "ds64".
constexpr uint32_t UNSET_SIZE = 0xFFFFFFFF;
// "ds64": RIFF size, data size and sample count (64 bits each), the table's
// entry count, then the table.
constexpr uint32_t DS64_BODY_BYTES = 28;
constexpr size_t DS64_DATA_SIZE_AT = 8;
constexpr size_t DS64_TABLE_COUNT_AT = 24;
constexpr size_t DS64_ENTRY_BYTES = 12;  // a chunk id and its 64-bit size
// Files list one or two chunks there, those over 4 GiB; the first 16 are
// read, so a file of tiny chunks can't make every one a search of a long table.
constexpr uint64_t DS64_MAX_TABLE_ENTRIES = 16;
constexpr uint16_t MAX_CHANNELS = 8;
// The wide form: 32-bit samples, 16 bits above the output's.
constexpr int WIDE_SHIFT = 16;

bool has_id(const uint8_t* bytes, const char* id) { return std::memcmp(bytes, id, 4) == 0; }

// The sizes of an RF64 or BW64 file's "ds64" chunk that stand in for 32-bit
// sizes of 0xFFFFFFFF. Its RIFF size and sample count are not needed: no
// RIFF size is consulted, and samples are counted from the data's size.
struct Ds64Sizes {
    bool found = false;
    uint64_t data_size = 0;
    const uint8_t* table = nullptr;  // entries of other chunks: an id and a 64-bit size
    uint64_t table_entries = 0;      // those that lie whole in the chunk and the image, at most 16
};

// A chunk's size: its 32-bit field, or where that says 0xFFFFFFFF in a file
// with a ds64 chunk, the 64-bit size given there for the chunk's id.
uint64_t chunk_size_of(const uint8_t* header, const Ds64Sizes& ds64) {
    const uint32_t size32 = read_u32le(header + 4);
    if (size32 != UNSET_SIZE || !ds64.found) return size32;
    if (has_id(header, "data")) return ds64.data_size;
    for (uint64_t i = 0; i < ds64.table_entries; ++i) {
        const uint8_t* entry = ds64.table + i * DS64_ENTRY_BYTES;
        if (std::memcmp(entry, header, 4) == 0) return read_u64le(entry + 4);
    }
    return size32;
}

// Whether the bytes at `offset` look like a chunk header: an id of four
// printable ASCII bytes and a size that fits in the rest of the image.
bool chunk_header_at(const uint8_t* image, uint64_t offset, size_t size) {
    if (offset + CHUNK_HEADER_BYTES > size) return false;
    for (size_t i = 0; i < 4; ++i) {
        if (image[offset + i] < 0x20 || image[offset + i] > 0x7E) return false;
    }
    return read_u32le(image + offset + 4) <= size - (offset + CHUNK_HEADER_BYTES);
}

// Stereo frames and 44100 Hz pairs both merge by an arithmetic shift, which
// rounds toward minus infinity.
int16_t average(int32_t a, int32_t b) { return static_cast<int16_t>((a + b) >> 1); }

int32_t sample_value(const uint8_t* bytes, int bits) {
    if (bits == 8) return (static_cast<int32_t>(bytes[0]) - 128) * 256;
    return static_cast<int16_t>(read_u16le(bytes));
}

bool plain_rate(uint32_t rate) { return rate == 22050 || rate == 44100; }

enum class Encoding { none, pcm, ieee_float, alaw, mulaw };

// How each sample is stored, whatever header said it.
struct SampleFormat {
    Encoding encoding = Encoding::none;
    int container_bits = 0;
    int valid_bits = 0;
};

SampleFormat sample_format(const WavInfo& info) {
    SampleFormat format;
    format.container_bits = info.bits_per_sample;
    format.valid_bits = info.bits_per_sample;
    uint16_t tag = info.format_tag;
    if (tag == FORMAT_EXTENSIBLE) {
        tag = info.sub_format;
        // No valid bits given: all of them.
        if (info.valid_bits != 0) format.valid_bits = info.valid_bits;
    }
    switch (tag) {
        case FORMAT_PCM: format.encoding = Encoding::pcm; break;
        case FORMAT_FLOAT: format.encoding = Encoding::ieee_float; break;
        case FORMAT_ALAW: format.encoding = Encoding::alaw; break;
        case FORMAT_MULAW: format.encoding = Encoding::mulaw; break;
        default: break;
    }
    // A-law and mu-law exist only as plain tags.
    if (info.format_tag == FORMAT_EXTENSIBLE && format.encoding != Encoding::pcm &&
        format.encoding != Encoding::ieee_float) {
        format.encoding = Encoding::none;
    }
    return format;
}

// What the plain run takes: PCM, 8 or 16 bits, 1 or 2 channels. An extensible
// header around such samples counts as well, so it converts alike.
bool plain_format(const WavInfo& info, const SampleFormat& format) {
    return format.encoding == Encoding::pcm && (format.container_bits == 8 || format.container_bits == 16) &&
           format.valid_bits == format.container_bits && (info.channels == 1 || info.channels == 2);
}

bool convertible_format(const WavInfo& info, const SampleFormat& format) {
    if (info.channels < 1 || info.channels > MAX_CHANNELS) return false;
    const int bits = format.container_bits;
    switch (format.encoding) {
        case Encoding::pcm:
            return (bits == 8 || bits == 16 || bits == 24 || bits == 32) && format.valid_bits >= 1 &&
                   format.valid_bits <= bits;
        case Encoding::ieee_float: return (bits == 32 || bits == 64) && format.valid_bits == bits;
        case Encoding::alaw:
        case Encoding::mulaw: return bits == 8;
        case Encoding::none: return false;
    }
    return false;
}

// G.711 A-law and mu-law, expanded to 16 bits.
int32_t alaw_value(uint8_t code) {
    code ^= 0x55;
    const int segment = (code >> 4) & 7;
    int32_t magnitude = (code & 0x0F) << 4;
    magnitude += segment == 0 ? 8 : 0x108;
    if (segment > 1) magnitude <<= segment - 1;
    return (code & 0x80) ? magnitude : -magnitude;
}

int32_t mulaw_value(uint8_t code) {
    constexpr int32_t BIAS = 0x84;
    code = static_cast<uint8_t>(~code);
    const int32_t magnitude = ((((code & 0x0F) << 3) + BIAS) << ((code >> 4) & 7)) - BIAS;
    return (code & 0x80) ? -magnitude : magnitude;
}

// A float sample at the wide scale: full scale is +-2^31, beyond it clamped, NaN 0.
int32_t wide_from_float(double value) {
    if (!(value == value)) return 0;
    if (value >= 1) return std::numeric_limits<int32_t>::max();
    if (value <= -1) return std::numeric_limits<int32_t>::min();
    const double scaled = std::floor(value * 2147483648.0 + 0.5);
    return scaled >= 2147483647.0 ? std::numeric_limits<int32_t>::max() : static_cast<int32_t>(scaled);
}

// One stored sample at the wide scale (full scale 2^31), the bits below the
// valid ones cleared.
int32_t wide_value(const uint8_t* bytes, const SampleFormat& format) {
    switch (format.encoding) {
        case Encoding::alaw: return alaw_value(bytes[0]) * 65536;
        case Encoding::mulaw: return mulaw_value(bytes[0]) * 65536;
        case Encoding::ieee_float:
            if (format.container_bits == 32) {
                const uint32_t raw = read_u32le(bytes);
                float value;
                std::memcpy(&value, &raw, sizeof value);
                return wide_from_float(value);
            } else {
                const uint64_t raw = read_u64le(bytes);
                double value;
                std::memcpy(&value, &raw, sizeof value);
                return wide_from_float(value);
            }
        case Encoding::pcm:
        case Encoding::none: break;
    }
    uint32_t raw = 0;
    const int bytes_per_sample = format.container_bits / 8;
    for (int b = 0; b < bytes_per_sample; ++b) raw |= uint32_t{bytes[b]} << (8 * (4 - bytes_per_sample + b));
    if (format.container_bits == 8) raw ^= 0x80000000u;  // 8-bit samples are unsigned
    const uint32_t kept = format.valid_bits >= 32 ? ~0u : ~((uint32_t{1} << (32 - format.valid_bits)) - 1);
    return static_cast<int32_t>(raw & kept);
}

int64_t floor_divide(int64_t value, int64_t divisor) {
    const int64_t quotient = value / divisor;
    return (value % divisor != 0 && value < 0) ? quotient - 1 : quotient;
}

// The mean of each frame's channels at the wide scale.
std::vector<int32_t> wide_mono(const WavInfo& info, const SampleFormat& format) {
    const size_t sample_bytes = static_cast<size_t>(format.container_bits / 8);
    const size_t frame_bytes = info.channels * sample_bytes;
    const size_t frames = info.data_length / frame_bytes;
    std::vector<int32_t> mono(frames);
    const uint8_t* frame = info.data;
    for (size_t i = 0; i < frames; ++i) {
        int64_t sum = 0;
        for (size_t c = 0; c < info.channels; ++c, frame += sample_bytes) sum += wide_value(frame, format);
        mono[i] = static_cast<int32_t>(floor_divide(sum, info.channels));
    }
    return mono;
}

MonoSamples wide_to_22050(const WavInfo& info, const SampleFormat& format, Halving halving) {
    const std::vector<int32_t> mono = wide_mono(info, format);
    const size_t frames = mono.size();
    if (info.sample_rate == 22050) {
        MonoSamples samples(frames);
        for (size_t i = 0; i < frames; ++i) samples[i] = round_to_16(mono[i], WIDE_SHIFT);
        return samples;
    }
    if (info.sample_rate == 44100) {
        MonoSamples samples(frames / 2);
        if (halving == Halving::half_band) {
            halve_half_band_wide(mono.data(), frames, samples.data());
        } else {
            for (size_t i = 0; i < samples.size(); ++i) {
                samples[i] = round_to_16(int64_t{mono[2 * i]} + mono[2 * i + 1], WIDE_SHIFT + 1);
            }
        }
        return samples;
    }
    return resample_to_22050(make_resample_filter(info.sample_rate), mono.data(), frames);
}

}  // namespace

const char* read_wav(const uint8_t* image, size_t size, WavInfo& info, WavFormats formats) {
    info = WavInfo{};
    if (size < RIFF_HEADER_BYTES || !has_id(image + 8, "WAVE")) return SKIP_NOT_WAV;
    if (has_id(image, "RF64")) {
        info.form = RiffForm::rf64;
    } else if (has_id(image, "BW64")) {
        info.form = RiffForm::bw64;
    } else if (!has_id(image, "RIFF")) {
        return SKIP_NOT_WAV;
    }
    if (info.form != RiffForm::riff && formats != WavFormats::converted) return SKIP_NOT_WAV;
    if (size < RIFF_HEADER_BYTES + CHUNK_HEADER_BYTES) return SKIP_NOT_PCM;

    Ds64Sizes ds64;
    // 64-bit offsets: a chunk size near 4 GiB simply ends the walk.
    uint64_t offset = RIFF_HEADER_BYTES;
    while (offset + CHUNK_HEADER_BYTES <= size) {
        const uint8_t* header = image + offset;
        uint64_t chunk_size = chunk_size_of(header, ds64);
        const uint64_t body = offset + CHUNK_HEADER_BYTES;
        const uint64_t remaining = size - body;
        // A "fmt " chunk whose fields run past the image is passed over, like a short one.
        if (has_id(header, "fmt ") && chunk_size >= FMT_BODY_BYTES && body + FMT_BODY_BYTES <= size) {
            const uint8_t* fmt = image + body;
            info.format_tag = read_u16le(fmt);
            info.channels = read_u16le(fmt + 2);
            info.sample_rate = read_u32le(fmt + 4);
            info.bits_per_sample = read_u16le(fmt + 14);
            info.valid_bits = 0;
            info.sub_format = 0;
            // The extension is read only where it is whole, in the chunk and in the image.
            if (info.format_tag == FORMAT_EXTENSIBLE && chunk_size >= EXTENSIBLE_BODY_BYTES &&
                body + EXTENSIBLE_BODY_BYTES <= size) {
                info.valid_bits = read_u16le(fmt + 18);
                if (std::memcmp(fmt + SUB_FORMAT_AT + 2, SUB_FORMAT_GUID_TAIL, sizeof SUB_FORMAT_GUID_TAIL) == 0) {
                    info.sub_format = read_u16le(fmt + SUB_FORMAT_AT);
                }
            }
        } else if (has_id(header, "ds64") && info.form != RiffForm::riff && chunk_size >= DS64_BODY_BYTES &&
                   remaining >= DS64_BODY_BYTES) {
            const uint8_t* sizes = image + body;
            ds64.found = true;
            ds64.data_size = read_u64le(sizes + DS64_DATA_SIZE_AT);
            ds64.table = sizes + DS64_BODY_BYTES;
            // Only the entries whole in the chunk and in the image.
            const uint64_t table_room = (std::min(chunk_size, remaining) - DS64_BODY_BYTES) / DS64_ENTRY_BYTES;
            ds64.table_entries =
                std::min({uint64_t{read_u32le(sizes + DS64_TABLE_COUNT_AT)}, table_room, DS64_MAX_TABLE_ENTRIES});
        } else if (has_id(header, "data")) {
            info.data = image + body;
            // A writer that streams, or one stopped before it went back to fix
            // the size, leaves 0 or 0xFFFFFFFF: the samples run to the end of
            // the image. After a 0 there may instead be a real next chunk (an
            // empty data chunk before a LIST chunk): what follows is taken as a
            // chunk when it looks like a header, four printable ASCII bytes and
            // a size that fits in the image. Samples rarely do: the first two
            // would be loud and positive and the next two near 0.
            info.data_size_unset = chunk_size == UNSET_SIZE ||
                                   (chunk_size == 0 && remaining > 0 && !chunk_header_at(image, body, size));
            if (info.data_size_unset) chunk_size = remaining;
            // Images stay below 4 GiB (MAX_WAV_BYTES); a larger one is read only that far.
            info.data_length = static_cast<uint32_t>(std::min<uint64_t>({chunk_size, remaining, UINT32_MAX}));
        }
        // Chunks are padded to an even length; a size beyond the image ends
        // the walk (and a 64-bit one can't overflow the offset).
        offset = chunk_size > remaining ? size : body + chunk_size + (chunk_size & 1u);
    }

    if (info.data == nullptr) return SKIP_NOT_PCM;
    const SampleFormat format = sample_format(info);
    // The plain run takes the plain tag only; --convert takes its extensible form too.
    const bool plain = plain_format(info, format) &&
                       (info.format_tag == FORMAT_PCM || formats == WavFormats::converted);
    if (formats == WavFormats::converted && (plain || convertible_format(info, format))) {
        const bool convertible_rate = info.sample_rate >= RESAMPLE_MIN_RATE && info.sample_rate <= RESAMPLE_MAX_RATE;
        return convertible_rate ? nullptr : SKIP_BAD_RATE;
    }
    if (!plain) return SKIP_NOT_PCM;
    if (!plain_rate(info.sample_rate)) return SKIP_BAD_RATE;
    return nullptr;
}

MonoSamples to_mono_22050(const WavInfo& info, Halving halving) {
    const SampleFormat format = sample_format(info);
    if (!plain_format(info, format) || !plain_rate(info.sample_rate)) return wide_to_22050(info, format, halving);

    const int bits = format.container_bits;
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
