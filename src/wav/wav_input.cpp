#include "wav/wav_input.h"

#include <algorithm>
#include <bitset>
#include <cmath>
#include <cstring>
#include <iterator>
#include <limits>
#include <vector>

#include "common/byte_order.h"
#include "wav/fixed_point.h"
#include "wav/resample.h"

namespace {

constexpr size_t RIFF_HEADER_BYTES = 12;
constexpr size_t CHUNK_HEADER_BYTES = 8;
constexpr uint32_t FMT_BODY_BYTES = 16;
constexpr uint32_t EXTENSIBLE_BODY_BYTES = 40;
constexpr size_t CHANNEL_MASK_AT = 20;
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

// One stored sample of A-law, mu-law or float at the wide scale (full scale 2^31).
int32_t expanded_value(const uint8_t* bytes, const SampleFormat& format) {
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
        case Encoding::pcm:  // read by pcm_value
        case Encoding::none: break;
    }
    return 0;
}

// The bits of a PCM sample's container that hold the sample.
uint32_t valid_mask(const SampleFormat& format) {
    return format.valid_bits >= 32 ? ~0u : ~((uint32_t{1} << (32 - format.valid_bits)) - 1);
}

// One PCM sample of BYTES bytes at the wide scale, the bits below the valid ones cleared.
template <int BYTES>
int32_t pcm_value(const uint8_t* bytes, uint32_t valid) {
    uint32_t raw = 0;
    for (int b = 0; b < BYTES; ++b) raw |= uint32_t{bytes[b]} << (8 * (4 - BYTES + b));
    if (BYTES == 1) raw ^= 0x80000000u;  // 8-bit samples are unsigned
    return static_cast<int32_t>(raw & valid);
}

// Speakers in mask bit order: front left, right, centre, LFE, back left,
// right, front left and right of centre, back centre, side left, right, then
// the six above the listener.
constexpr uint32_t FRONT_LEFT = 0x1;
constexpr uint32_t FRONT_RIGHT = 0x2;
constexpr uint32_t KNOWN_SPEAKERS = (uint32_t{1} << SPEAKER_COUNT) - 1;

// What a file without a usable mask holds, by channel count: mono is a
// centre, then stereo, 3.0, quad, 5.0, 5.1, 6.1 and 7.1.
constexpr uint32_t USUAL_LAYOUTS[] = {0x4, 0x3, 0x7, 0x33, 0x37, 0x3F, 0x70F, 0x63F};

// The fold-down to mono by speaker, in units of 2^-15: 23170 is 0.7071.
constexpr int32_t WEIGHT_UNIT = 32768;
constexpr int32_t SPEAKER_WEIGHTS[SPEAKER_COUNT] = {23170, 23170, 32768, 0,     16384, 16384, 23170, 23170, 23170,
                                                    16384, 16384, 16384, 16384, 16384, 16384, 16384, 16384, 16384};
constexpr int WEIGHT_SHIFT = 15;

// Frames mixed at a time when nothing asks for more: a window's worth keeps
// the conversion of a file of any length in a few small buffers.
constexpr size_t FRAMES_PER_WINDOW = 4096;

// Frames mixed to one sample each at the wide scale, rounded down and
// clamped, every sample read by `value`.
template <typename Value>
void mix_with(const uint8_t* frame, size_t count, const std::vector<int32_t>& weights, size_t sample_bytes, Value value,
              int32_t* mono) {
    for (size_t i = 0; i < count; ++i) {
        int64_t sum = 0;
        for (int32_t weight : weights) {
            sum += int64_t{weight} * value(frame);
            frame += sample_bytes;
        }
        mono[i] = static_cast<int32_t>(std::clamp<int64_t>(sum >> WEIGHT_SHIFT, std::numeric_limits<int32_t>::min(),
                                                           std::numeric_limits<int32_t>::max()));
    }
}

// The frames of `span` mixed, each PCM width read by a loop of its own.
void mix_frames(const WavInfo& info, const SampleFormat& format, const std::vector<int32_t>& weights, FrameSpan span,
                std::vector<int32_t>& mono) {
    const size_t sample_bytes = static_cast<size_t>(format.container_bits / 8);
    mono.resize(span.count);
    const uint8_t* frame = info.data + span.first * info.channels * sample_bytes;
    const uint32_t valid = valid_mask(format);
    if (format.encoding != Encoding::pcm) {
        mix_with(frame, span.count, weights, sample_bytes, [&](const uint8_t* b) { return expanded_value(b, format); }, mono.data());
        return;
    }
    switch (sample_bytes) {
        case 1: mix_with(frame, span.count, weights, 1, [valid](const uint8_t* b) { return pcm_value<1>(b, valid); }, mono.data()); break;
        case 2: mix_with(frame, span.count, weights, 2, [valid](const uint8_t* b) { return pcm_value<2>(b, valid); }, mono.data()); break;
        case 3: mix_with(frame, span.count, weights, 3, [valid](const uint8_t* b) { return pcm_value<3>(b, valid); }, mono.data()); break;
        default: mix_with(frame, span.count, weights, 4, [valid](const uint8_t* b) { return pcm_value<4>(b, valid); }, mono.data()); break;
    }
}

MonoSamples wide_to_22050(const WavInfo& info, const SampleFormat& format) {
    const size_t frames = info.data_length / (info.channels * static_cast<size_t>(format.container_bits / 8));
    const std::vector<int32_t> weights = speaker_weights(info);
    std::vector<int32_t> mono;
    MonoSamples samples;
    if (info.sample_rate == OUTPUT_RATE) {
        samples.reserve(frames);
        for (size_t first = 0; first < frames; first += FRAMES_PER_WINDOW) {
            mix_frames(info, format, weights, {first, std::min(FRAMES_PER_WINDOW, frames - first)}, mono);
            for (int32_t value : mono) samples.push_back(round_to_16(value, WIDE_SHIFT));
        }
        return samples;
    }
    const std::shared_ptr<const ResampleFilter> filter = shared_resample_filter(info.sample_rate);
    Resampling resampling = start_resampling(*filter, frames);
    samples.reserve(resampling.count);
    for (FrameSpan span = next_frames(resampling); span.count > 0; span = next_frames(resampling)) {
        mix_frames(info, format, weights, span, mono);
        resample_frames(resampling, mono.data(), samples);
    }
    return samples;
}

// The first 12 bytes: RIFF, or under --convert RF64 or BW64, around WAVE.
SoundRefusal read_riff_header(const uint8_t* image, size_t size, WavFormats formats, WavInfo& info) {
    if (size < RIFF_HEADER_BYTES || !has_id(image + 8, "WAVE")) return SoundRefusal::unrecognised;
    if (has_id(image, "RF64")) {
        info.form = RiffForm::rf64;
    } else if (has_id(image, "BW64")) {
        info.form = RiffForm::bw64;
    } else if (!has_id(image, "RIFF")) {
        return SoundRefusal::unrecognised;
    }
    if (info.form != RiffForm::riff && formats != WavFormats::converted) return SoundRefusal::unrecognised;
    return SoundRefusal::none;
}

// A "fmt " chunk whose body holds `room` bytes in the image. One whose fields
// run past the image is passed over, like a short one; a later one replaces
// all an earlier one said, its extension included.
void read_fmt_chunk(const uint8_t* fmt, uint64_t chunk_size, uint64_t room, WavInfo& info) {
    if (chunk_size < FMT_BODY_BYTES || room < FMT_BODY_BYTES) return;
    info.format_tag = read_u16le(fmt);
    info.channels = read_u16le(fmt + 2);
    info.sample_rate = read_u32le(fmt + 4);
    info.bits_per_sample = read_u16le(fmt + 14);
    info.valid_bits = 0;
    info.channel_mask = 0;
    info.sub_format = 0;
    // The extension is read only where it is whole, in the chunk and in the image.
    if (info.format_tag != FORMAT_EXTENSIBLE || chunk_size < EXTENSIBLE_BODY_BYTES || room < EXTENSIBLE_BODY_BYTES) {
        return;
    }
    info.valid_bits = read_u16le(fmt + 18);
    info.channel_mask = read_u32le(fmt + CHANNEL_MASK_AT);
    if (std::memcmp(fmt + SUB_FORMAT_AT + 2, SUB_FORMAT_GUID_TAIL, sizeof SUB_FORMAT_GUID_TAIL) == 0) {
        info.sub_format = read_u16le(fmt + SUB_FORMAT_AT);
    }
}

// A "ds64" chunk whose body holds `room` bytes in the image; a short one is passed over.
void read_ds64_chunk(const uint8_t* sizes, uint64_t chunk_size, uint64_t room, Ds64Sizes& ds64) {
    if (chunk_size < DS64_BODY_BYTES || room < DS64_BODY_BYTES) return;
    ds64.found = true;
    ds64.data_size = read_u64le(sizes + DS64_DATA_SIZE_AT);
    ds64.table = sizes + DS64_BODY_BYTES;
    // Only the entries whole in the chunk and in the image.
    const uint64_t table_room = (std::min(chunk_size, room) - DS64_BODY_BYTES) / DS64_ENTRY_BYTES;
    ds64.table_entries = std::min({uint64_t{read_u32le(sizes + DS64_TABLE_COUNT_AT)}, table_room, DS64_MAX_TABLE_ENTRIES});
}

// A "data" chunk whose body starts at `body`. Returns the size the chunk
// takes, which a size left unset makes the rest of the image.
uint64_t read_data_chunk(const uint8_t* image, size_t size, uint64_t body, uint64_t chunk_size, WavInfo& info) {
    const uint64_t remaining = size - body;
    info.data = image + body;
    // A writer that streams, or one stopped before it went back to fix
    // the size, leaves 0 or 0xFFFFFFFF: the samples run to the end of
    // the image. After a 0 there may instead be a real next chunk (an
    // empty data chunk before a LIST chunk): what follows is taken as a
    // chunk when it looks like a header, four printable ASCII bytes and
    // a size that fits in the image. Samples rarely do: the first two
    // would be loud and positive and the next two near 0.
    info.data_size_unset =
        chunk_size == UNSET_SIZE || (chunk_size == 0 && remaining > 0 && !chunk_header_at(image, body, size));
    if (info.data_size_unset) chunk_size = remaining;
    // Images stay below 4 GiB (MAX_WAV_BYTES); a larger one is read only that far.
    info.data_length = static_cast<uint32_t>(std::min<uint64_t>({chunk_size, remaining, UINT32_MAX}));
    return chunk_size;
}

// Every chunk after the RIFF header, to the end of the image; a later "fmt "
// or "data" chunk replaces an earlier one.
void walk_chunks(const uint8_t* image, size_t size, WavInfo& info) {
    Ds64Sizes ds64;
    // 64-bit offsets: a chunk size near 4 GiB simply ends the walk.
    uint64_t offset = RIFF_HEADER_BYTES;
    while (offset + CHUNK_HEADER_BYTES <= size) {
        const uint8_t* header = image + offset;
        uint64_t chunk_size = chunk_size_of(header, ds64);
        const uint64_t body = offset + CHUNK_HEADER_BYTES;
        const uint64_t remaining = size - body;
        if (has_id(header, "fmt ")) {
            read_fmt_chunk(image + body, chunk_size, remaining, info);
        } else if (has_id(header, "ds64") && info.form != RiffForm::riff) {
            read_ds64_chunk(image + body, chunk_size, remaining, ds64);
        } else if (has_id(header, "data")) {
            chunk_size = read_data_chunk(image, size, body, chunk_size, info);
        }
        // Chunks are padded to an even length; a size beyond the image ends
        // the walk (and a 64-bit one can't overflow the offset).
        offset = chunk_size > remaining ? size : body + chunk_size + (chunk_size & 1u);
    }
}

// Whether the walked file is one of `formats`: the encoding first, then the rate.
SoundRefusal judge_format(const WavInfo& info, WavFormats formats) {
    if (info.data == nullptr) return SoundRefusal::unsupported_encoding;
    const SampleFormat format = sample_format(info);
    // The plain run takes the plain tag only; --convert takes its extensible form too.
    const bool plain = plain_format(info, format) && (info.format_tag == FORMAT_PCM || formats == WavFormats::converted);
    if (formats == WavFormats::converted && (plain || convertible_format(info, format))) {
        const bool convertible_rate = info.sample_rate >= RESAMPLE_MIN_RATE && info.sample_rate <= RESAMPLE_MAX_RATE;
        return convertible_rate ? SoundRefusal::none : SoundRefusal::unsupported_rate;
    }
    if (!plain) return SoundRefusal::unsupported_encoding;
    if (!plain_rate(info.sample_rate)) return SoundRefusal::unsupported_rate;
    return SoundRefusal::none;
}

}  // namespace

SoundRefusal read_wav(const uint8_t* image, size_t size, WavInfo& info, WavFormats formats) {
    info = WavInfo{};
    const SoundRefusal form = read_riff_header(image, size, formats, info);
    if (form != SoundRefusal::none) return form;
    if (size < RIFF_HEADER_BYTES + CHUNK_HEADER_BYTES) return SoundRefusal::unsupported_encoding;
    walk_chunks(image, size, info);
    return judge_format(info, formats);
}

bool halved_by_choice(const WavInfo& info) {
    return info.sample_rate == 44100 && plain_format(info, sample_format(info));
}

SpeakerLayout speaker_layout(const WavInfo& info) {
    SpeakerLayout layout;
    const uint32_t mask = info.channel_mask;
    if (mask != 0 && (mask & ~KNOWN_SPEAKERS) == 0 && std::bitset<32>(mask).count() == info.channels) {
        layout.mask = mask;
        layout.from_header = true;
    } else if (info.channels >= 1 && info.channels <= std::size(USUAL_LAYOUTS)) {
        layout.mask = USUAL_LAYOUTS[info.channels - 1];
    }
    return layout;
}

std::vector<int32_t> speaker_weights(const WavInfo& info) {
    if (info.channels == 1) return {WEIGHT_UNIT};
    const uint32_t mask = speaker_layout(info).mask;
    if (mask == (FRONT_LEFT | FRONT_RIGHT)) return {WEIGHT_UNIT / 2, WEIGHT_UNIT / 2};
    std::vector<int32_t> weights(info.channels, 0);
    size_t channel = 0;
    for (int speaker = 0; speaker < SPEAKER_COUNT && channel < weights.size(); ++speaker) {
        if (mask & (uint32_t{1} << speaker)) weights[channel++] = SPEAKER_WEIGHTS[speaker];
    }
    return weights;
}

MonoSamples to_mono_22050(const WavInfo& info, Halving halving) {
    const SampleFormat format = sample_format(info);
    if (!plain_format(info, format) || !plain_rate(info.sample_rate) ||
        (info.sample_rate == 44100 && halving == Halving::filtered)) {
        return wide_to_22050(info, format);
    }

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

    if (halve) {
        // In place: sample i only reads samples 2i and 2i + 1, never one already written.
        const size_t n = frames / 2;
        for (size_t i = 0; i < n; ++i) out[i] = average(out[2 * i], out[2 * i + 1]);
        samples.resize(n);
    }
    return samples;
}
