#include "wav/wav_input.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "common/byte_order.h"
#include "common/text.h"
#include "wav/resample.h"

namespace {

constexpr uint16_t FORMAT_PCM = 1;
constexpr uint16_t FORMAT_FLOAT = 3;
constexpr uint16_t FORMAT_ALAW = 6;
constexpr uint16_t FORMAT_MULAW = 7;
constexpr uint16_t FORMAT_EXTENSIBLE = 0xFFFE;

// What the first four bytes call the file. RF64 and BW64 are RIFF with 64-bit
// sizes in a "ds64" chunk, written for long takes; only --convert reads them.
enum class RiffForm { riff, rf64, bw64 };

// What the chunks say. `data` points into the caller's image.
struct WavInfo {
    uint16_t format_tag = 0;
    uint16_t channels = 0;
    uint32_t sample_rate = 0;
    uint16_t bits_per_sample = 0;   // with FORMAT_EXTENSIBLE, the container size
    uint16_t valid_bits = 0;        // FORMAT_EXTENSIBLE: significant bits of each container
    uint16_t sub_format = 0;        // FORMAT_EXTENSIBLE: the sub-format GUID's format, 0 when unknown
    uint32_t channel_mask = 0;      // FORMAT_EXTENSIBLE: the speakers of the channels, in order; 0 for none
    const uint8_t* data = nullptr;  // body of the last "data" chunk; nullptr when there is none
    uint32_t data_length = 0;       // declared size, cut to what the image holds
    // Size left unset (0 with samples after it, 0xFFFFFFFF): data to the end of the image.
    bool data_size_unset = false;
    RiffForm form = RiffForm::riff;
};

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

bool plain_rate(uint32_t rate) { return rate == 22050 || rate == 44100; }

// What the header names: an extensible header's own sub-format.
SampleEncoding named_encoding(const WavInfo& info) {
    switch (info.format_tag == FORMAT_EXTENSIBLE ? info.sub_format : info.format_tag) {
        case FORMAT_PCM: return SampleEncoding::pcm;
        case FORMAT_FLOAT: return SampleEncoding::ieee_float;
        case FORMAT_ALAW: return SampleEncoding::alaw;
        case FORMAT_MULAW: return SampleEncoding::mulaw;
        default: return SampleEncoding::other;
    }
}

// How each sample is stored, whatever header said it.
struct SampleFormat {
    SampleEncoding encoding = SampleEncoding::other;
    int container_bits = 0;
    int valid_bits = 0;
};

SampleFormat sample_format(const WavInfo& info) {
    SampleFormat format;
    format.container_bits = info.bits_per_sample;
    format.valid_bits = info.bits_per_sample;
    format.encoding = named_encoding(info);
    // No valid bits given: all of them.
    if (info.format_tag == FORMAT_EXTENSIBLE && info.valid_bits != 0) format.valid_bits = info.valid_bits;
    // A-law and mu-law exist only as plain tags.
    if (info.format_tag == FORMAT_EXTENSIBLE && format.encoding != SampleEncoding::pcm &&
        format.encoding != SampleEncoding::ieee_float) {
        format.encoding = SampleEncoding::other;
    }
    return format;
}

// What the plain run takes: PCM, 8 or 16 bits, 1 or 2 channels. An extensible
// header around such samples counts as well, so it converts alike.
bool plain_format(const WavInfo& info, const SampleFormat& format) {
    return format.encoding == SampleEncoding::pcm && (format.container_bits == 8 || format.container_bits == 16) &&
           format.valid_bits == format.container_bits && (info.channels == 1 || info.channels == 2);
}

bool convertible_format(const WavInfo& info, const SampleFormat& format) {
    if (info.channels < 1 || info.channels > MAX_CHANNELS) return false;
    const int bits = format.container_bits;
    switch (format.encoding) {
        case SampleEncoding::pcm:
            return (bits == 8 || bits == 16 || bits == 24 || bits == 32) && format.valid_bits >= 1 &&
                   format.valid_bits <= bits;
        case SampleEncoding::ieee_float: return (bits == 32 || bits == 64) && format.valid_bits == bits;
        case SampleEncoding::alaw:
        case SampleEncoding::mulaw: return bits == 8;
        case SampleEncoding::other: return false;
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
int32_t expanded_value(const uint8_t* bytes, SampleEncoding encoding, int container_bits) {
    switch (encoding) {
        case SampleEncoding::alaw: return alaw_value(bytes[0]) * 65536;
        case SampleEncoding::mulaw: return mulaw_value(bytes[0]) * 65536;
        case SampleEncoding::ieee_float:
            if (container_bits == 32) {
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
        case SampleEncoding::pcm:  // read by pcm_value
        case SampleEncoding::other: break;
    }
    return 0;
}

// The bits of a PCM sample's container that hold the sample.
uint32_t valid_mask(int valid_bits) { return valid_bits >= 32 ? ~0u : ~((uint32_t{1} << (32 - valid_bits)) - 1); }

// One PCM sample of BYTES bytes at the wide scale, the bits below the valid ones cleared.
template <int BYTES>
int32_t pcm_value(const uint8_t* bytes, uint32_t valid) {
    uint32_t raw = 0;
    for (int b = 0; b < BYTES; ++b) raw |= uint32_t{bytes[b]} << (8 * (4 - BYTES + b));
    if (BYTES == 1) raw ^= 0x80000000u;  // 8-bit samples are unsigned
    return static_cast<int32_t>(raw & valid);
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
    ds64.table_entries =
        std::min({uint64_t{read_u32le(sizes + DS64_TABLE_COUNT_AT)}, table_room, DS64_MAX_TABLE_ENTRIES});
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
    const bool plain =
        plain_format(info, format) && (info.format_tag == FORMAT_PCM || formats == WavFormats::converted);
    if (formats == WavFormats::converted && (plain || convertible_format(info, format))) {
        const bool convertible_rate = info.sample_rate >= RESAMPLE_MIN_RATE && info.sample_rate <= RESAMPLE_MAX_RATE;
        return convertible_rate ? SoundRefusal::none : SoundRefusal::unsupported_rate;
    }
    if (!plain) return SoundRefusal::unsupported_encoding;
    if (!plain_rate(info.sample_rate)) return SoundRefusal::unsupported_rate;
    return SoundRefusal::none;
}

// Each stored sample of `count` read by `value`, one after another.
template <typename Value>
void decode_with(const uint8_t* sample, size_t count, size_t sample_bytes, Value value, int32_t* wide) {
    for (size_t i = 0; i < count; ++i, sample += sample_bytes) wide[i] = value(sample);
}

// The frames of `span` at the wide scale, each PCM width read by a loop of its own.
void decode_wav_frames(const SoundSource& source, FrameSpan span, std::vector<int32_t>& wide) {
    const int bits = source.layout.bits;
    const size_t sample_bytes = static_cast<size_t>(bits / 8);
    const size_t count = span.count * source.layout.channels;
    wide.resize(count);
    const uint8_t* sample = source.data + span.first * source.layout.channels * sample_bytes;
    const uint32_t valid = valid_mask(source.layout.valid_bits);
    if (source.encoding != SampleEncoding::pcm) {
        const SampleEncoding encoding = source.encoding;
        decode_with(
            sample, count, sample_bytes, [=](const uint8_t* b) { return expanded_value(b, encoding, bits); },
            wide.data());
        return;
    }
    switch (sample_bytes) {
        case 1:
            decode_with(
                sample, count, 1, [valid](const uint8_t* b) { return pcm_value<1>(b, valid); }, wide.data());
            break;
        case 2:
            decode_with(
                sample, count, 2, [valid](const uint8_t* b) { return pcm_value<2>(b, valid); }, wide.data());
            break;
        case 3:
            decode_with(
                sample, count, 3, [valid](const uint8_t* b) { return pcm_value<3>(b, valid); }, wide.data());
            break;
        default:
            decode_with(
                sample, count, 4, [valid](const uint8_t* b) { return pcm_value<4>(b, valid); }, wide.data());
            break;
    }
}

const char* format_name(uint16_t tag) {
    switch (tag) {
        case FORMAT_PCM: return "PCM";
        case FORMAT_FLOAT: return "IEEE float";
        case FORMAT_ALAW: return "A-law";
        case FORMAT_MULAW: return "mu-law";
        case FORMAT_EXTENSIBLE: return "extensible";
        default: return "unknown";
    }
}

// What the chunks say, in the words of a description.
SoundHeader describe(const WavInfo& info) {
    SoundHeader header;
    if (info.form != RiffForm::riff) {
        header.container = info.form == RiffForm::rf64 ? "RF64 (64-bit sizes)" : "BW64 (64-bit sizes)";
    }
    if (info.format_tag != 0) {
        header.format_name = format_name(info.format_tag);
        if (info.format_tag == FORMAT_EXTENSIBLE) {
            header.format_name += std::string(" of ") + format_name(info.sub_format);
        }
        header.format_name += format_text(" (tag 0x%04X)", info.format_tag);
    }
    header.states_valid_bits = info.format_tag == FORMAT_EXTENSIBLE;
    header.stated_valid_bits = info.valid_bits;
    header.data_found = info.data != nullptr;
    header.data_bytes = info.data_length;
    header.data_to_end = info.data_size_unset;
    return header;
}

// The record a run reads the file by; its frames are counted only for a file taken.
SoundSource source_of(const WavInfo& info, SoundRefusal refusal) {
    const SampleFormat format = sample_format(info);
    SoundSource source;
    source.layout = {info.channels, info.sample_rate, info.bits_per_sample, static_cast<uint16_t>(format.valid_bits),
                     info.channel_mask};
    source.encoding = named_encoding(info);
    if (refusal == SoundRefusal::none) {
        source.frames = info.data_length / (info.channels * static_cast<size_t>(format.container_bits / 8));
    }
    source.plain_samples = plain_format(info, format);
    source.decode = decode_wav_frames;
    source.data = info.data;
    source.header = describe(info);
    return source;
}

}  // namespace

SoundRefusal read_wav(const uint8_t* image, size_t size, WavFormats formats, SoundSource& source) {
    WavInfo info;
    SoundRefusal refusal = read_riff_header(image, size, formats, info);
    if (refusal == SoundRefusal::none && size < RIFF_HEADER_BYTES + CHUNK_HEADER_BYTES) {
        refusal = SoundRefusal::unsupported_encoding;
    } else if (refusal == SoundRefusal::none) {
        walk_chunks(image, size, info);
        refusal = judge_format(info, formats);
    }
    source = source_of(info, refusal);
    return refusal;
}
