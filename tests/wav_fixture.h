// WAV images built in code, one per edge case.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

using Bytes = std::vector<uint8_t>;

inline void append_u16(Bytes& out, uint16_t v) {
    out.push_back(static_cast<uint8_t>(v));
    out.push_back(static_cast<uint8_t>(v >> 8));
}

inline void append_u32(Bytes& out, uint32_t v) {
    for (int shift = 0; shift < 32; shift += 8) out.push_back(static_cast<uint8_t>(v >> shift));
}

// A chunk with its declared size; the pad byte is added for odd bodies unless `declared` lies.
inline Bytes chunk(const std::string& id, const Bytes& body, int64_t declared = -1) {
    Bytes out(id.begin(), id.end());
    append_u32(out, declared < 0 ? static_cast<uint32_t>(body.size()) : static_cast<uint32_t>(declared));
    out.insert(out.end(), body.begin(), body.end());
    if (declared < 0 && body.size() % 2 == 1) out.push_back(0);
    return out;
}

inline Bytes fmt_body(uint16_t format_tag, uint16_t channels, uint32_t rate, uint16_t bits) {
    Bytes body;
    append_u16(body, format_tag);
    append_u16(body, channels);
    append_u32(body, rate);
    append_u32(body, rate * channels * bits / 8);
    append_u16(body, static_cast<uint16_t>(channels * bits / 8));
    append_u16(body, bits);
    return body;
}

// RIFF/WAVE around the given chunks.
inline Bytes riff(const std::vector<Bytes>& chunks, const std::string& form = "WAVE") {
    Bytes out = {'R', 'I', 'F', 'F'};
    size_t length = 4;
    for (const Bytes& c : chunks) length += c.size();
    append_u32(out, static_cast<uint32_t>(length));
    out.insert(out.end(), form.begin(), form.end());
    for (const Bytes& c : chunks) out.insert(out.end(), c.begin(), c.end());
    return out;
}

// RF64 or BW64 (`magic`) around the given chunks: RIFF with its 32-bit size
// left at 0xFFFFFFFF, as writers of 64-bit files leave it.
inline Bytes riff64(const std::string& magic, const std::vector<Bytes>& chunks) {
    Bytes out = riff(chunks);
    std::copy(magic.begin(), magic.end(), out.begin());
    std::fill(out.begin() + 4, out.begin() + 8, 0xFF);
    return out;
}

inline void append_u64(Bytes& out, uint64_t v) {
    append_u32(out, static_cast<uint32_t>(v));
    append_u32(out, static_cast<uint32_t>(v >> 32));
}

// A "ds64" chunk: the 64-bit RIFF size, data size and sample count, and a
// table of other chunks' 64-bit sizes; `table_count` is what it claims.
inline Bytes ds64_chunk(uint64_t data_size, const std::vector<std::pair<std::string, uint64_t>>& table = {},
                        int64_t table_count = -1) {
    Bytes body;
    append_u64(body, 0);  // RIFF size: never consulted
    append_u64(body, data_size);
    append_u64(body, 0);  // sample count: never consulted
    append_u32(body, table_count < 0 ? static_cast<uint32_t>(table.size()) : static_cast<uint32_t>(table_count));
    for (const auto& [id, size] : table) {
        body.insert(body.end(), id.begin(), id.end());
        append_u64(body, size);
    }
    return chunk("ds64", body);
}

inline Bytes pcm_wav(uint16_t channels, uint32_t rate, uint16_t bits, const Bytes& data) {
    return riff({chunk("fmt ", fmt_body(1, channels, rate, bits)), chunk("data", data)});
}

inline Bytes samples16(const std::vector<int16_t>& values) {
    Bytes out;
    for (int16_t v : values) append_u16(out, static_cast<uint16_t>(v));
    return out;
}

// A "fmt " body with the extension: container size, valid bits and the
// sub-format GUID whose first two bytes are `sub_format`.
inline Bytes extensible_fmt_body(uint16_t sub_format, uint16_t channels, uint32_t rate, uint16_t container,
                                 uint16_t valid, uint32_t channel_mask = 0) {
    Bytes body = fmt_body(0xFFFE, channels, rate, container);
    append_u16(body, 22);  // extension size
    append_u16(body, valid);
    append_u32(body, channel_mask);
    append_u16(body, sub_format);
    const Bytes tail = {0x00, 0x00, 0x00, 0x00, 0x10, 0x00, 0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71};
    body.insert(body.end(), tail.begin(), tail.end());
    return body;
}

inline Bytes wav_of(const Bytes& fmt, const Bytes& data) { return riff({chunk("fmt ", fmt), chunk("data", data)}); }

// Little-endian samples of `bytes` bytes each, the low bytes of each value.
inline Bytes samples_of(int bytes, const std::vector<int64_t>& values) {
    Bytes out;
    for (int64_t v : values) {
        for (int b = 0; b < bytes; ++b) out.push_back(static_cast<uint8_t>(static_cast<uint64_t>(v) >> (8 * b)));
    }
    return out;
}

// IEEE floats of the given type (float or double), little-endian.
template <typename Float>
inline Bytes floats(const std::vector<Float>& values) {
    Bytes out;
    using Raw = std::conditional_t<sizeof(Float) == 4, uint32_t, uint64_t>;
    for (Float v : values) {
        Raw raw;
        std::memcpy(&raw, &v, sizeof raw);
        for (size_t b = 0; b < sizeof raw; ++b) out.push_back(static_cast<uint8_t>(raw >> (8 * b)));
    }
    return out;
}

inline Bytes floats32(const std::vector<float>& values) { return floats(values); }
inline Bytes floats64(const std::vector<double>& values) { return floats(values); }
