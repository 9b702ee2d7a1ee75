// IMA ADPCM block coding of mono 16-bit samples.
//
// A block codes 1 + k samples (k <= 1024): the first sample stored exactly as
// 16-bit little-endian, the step index in force, a zero byte, then k 4-bit
// codes two to a byte, the earlier code in the low nibble. The predictor
// restarts from the stored sample at each block; the step index carries over
// from block to block and starts at 0 for every sound.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>

inline constexpr size_t IMA_BLOCK_SAMPLES = 1025;
inline constexpr size_t IMA_BLOCK_HEADER_BYTES = 4;
inline constexpr size_t IMA_FULL_BLOCK_BYTES = IMA_BLOCK_HEADER_BYTES + (IMA_BLOCK_SAMPLES - 1) / 2;
inline constexpr int IMA_MAX_STEP_INDEX = 88;

// The standard IMA ADPCM step sizes.
inline constexpr int32_t IMA_STEP_TABLE[IMA_MAX_STEP_INDEX + 1] = {
    7,    8,     9,     10,    11,    12,    13,    14,    16,    17,    19,    21,    23,    25,   28,
    31,   34,    37,    41,    45,    50,    55,    60,    66,    73,    80,    88,    97,    107,  118,
    130,  143,   157,   173,   190,   209,   230,   253,   279,   307,   337,   371,   408,   449,  494,
    544,  598,   658,   724,   796,   876,   963,   1060,  1166,  1282,  1411,  1552,  1707,  1878, 2066,
    2272, 2499,  2749,  3024,  3327,  3660,  4026,  4428,  4871,  5358,  5894,  6484,  7132,  7845, 8630,
    9493, 10442, 11487, 12635, 13899, 15289, 16818, 18500, 20350, 22385, 24623, 27086, 29794, 32767};

// Step-index change by a code's three magnitude bits.
inline constexpr int8_t IMA_INDEX_TABLE[8] = {-1, -1, -1, -1, 2, 4, 6, 8};

// The step index after a code, by current index and magnitude bits, with the
// clamp to 0..88 folded in so the hot loop needs no branch for it.
using ImaNextIndexTable = std::array<std::array<uint8_t, 8>, IMA_MAX_STEP_INDEX + 1>;

constexpr ImaNextIndexTable make_ima_next_index_table() {
    ImaNextIndexTable table{};
    for (int index = 0; index <= IMA_MAX_STEP_INDEX; ++index) {
        for (int magnitude = 0; magnitude < 8; ++magnitude) {
            const int next = std::clamp(index + IMA_INDEX_TABLE[magnitude], 0, IMA_MAX_STEP_INDEX);
            table[index][magnitude] = static_cast<uint8_t>(next);
        }
    }
    return table;
}

inline constexpr ImaNextIndexTable IMA_NEXT_INDEX_TABLE = make_ima_next_index_table();

// The predictor change by step index and magnitude bits: step >> 3, plus step,
// step >> 1 and step >> 2 for the bits 4, 2 and 1. Built with the reference's
// shifts and additions, which a multiplication would not round the same way.
using ImaDeltaTable = std::array<std::array<int32_t, 8>, IMA_MAX_STEP_INDEX + 1>;

constexpr ImaDeltaTable make_ima_delta_table() {
    ImaDeltaTable table{};
    for (int index = 0; index <= IMA_MAX_STEP_INDEX; ++index) {
        const int32_t step = IMA_STEP_TABLE[index];
        for (int magnitude = 0; magnitude < 8; ++magnitude) {
            table[index][magnitude] = (step >> 3) + ((magnitude & 4) ? step : 0) + ((magnitude & 2) ? step >> 1 : 0) +
                                      ((magnitude & 1) ? step >> 2 : 0);
        }
    }
    return table;
}

inline constexpr ImaDeltaTable IMA_DELTA_TABLE = make_ima_delta_table();

struct ImaState {
    int32_t predictor;
    int32_t step_index;
};

// Moves the predictor and the step index by one code. The coders and the
// decoder all go through here, so their tracks can't drift apart.
inline void apply_code(ImaState& state, uint32_t code) {
    const int32_t delta = IMA_DELTA_TABLE[state.step_index][code & 7];
    state.predictor = std::clamp(state.predictor + ((code & 8) ? -delta : delta), -32768, 32767);
    state.step_index = IMA_NEXT_INDEX_TABLE[state.step_index][code & 7];
}

// Codes in the block that starts with `samples_left` (at least 1) samples
// still to code: all but its first sample, at most 1024.
inline size_t ima_block_codes(size_t samples_left) { return std::min(samples_left - 1, IMA_BLOCK_SAMPLES - 1); }

// Bytes of a block that holds `codes` codes.
inline size_t ima_block_bytes(size_t codes) { return IMA_BLOCK_HEADER_BYTES + (codes + 1) / 2; }

// One block of a sound of n samples: where it starts among the samples and
// among the coded bytes, and how many codes follow its first sample. Every
// walk over a sound's blocks goes
//   for (ImaBlock b = first_ima_block(n); b.first < n; b = next_ima_block(b, n))
struct ImaBlock {
    size_t first = 0;   // index of the block's first sample, stored in its header
    size_t codes = 0;   // codes of the samples after it
    size_t offset = 0;  // byte offset of the block's header in the sound's data
};

inline ImaBlock first_ima_block(size_t n) { return {0, n == 0 ? 0 : ima_block_codes(n), 0}; }

inline ImaBlock next_ima_block(const ImaBlock& block, size_t n) {
    ImaBlock next{block.first + 1 + block.codes, 0, block.offset + ima_block_bytes(block.codes)};
    if (next.first < n) next.codes = ima_block_codes(n - next.first);
    return next;
}

// The block header: the first sample as 16-bit little-endian, the step
// index in force, then a reserved byte that is always zero.
inline constexpr size_t IMA_HEADER_STEP_INDEX_AT = 2;
inline constexpr size_t IMA_HEADER_RESERVED_AT = 3;

struct ImaBlockHeader {
    int16_t first_sample;
    uint8_t step_index;  // as stored: a damaged block may hold one above 88
    uint8_t reserved;
};

inline void write_ima_block_header(uint8_t* block, int16_t first_sample, int step_index) {
    block[0] = static_cast<uint8_t>(static_cast<uint16_t>(first_sample) & 0xFF);
    block[1] = static_cast<uint8_t>(static_cast<uint16_t>(first_sample) >> 8);
    block[IMA_HEADER_STEP_INDEX_AT] = static_cast<uint8_t>(step_index);
    block[IMA_HEADER_RESERVED_AT] = 0;
}

inline ImaBlockHeader read_ima_block_header(const uint8_t* block) {
    return {static_cast<int16_t>(block[0] | block[1] << 8), block[IMA_HEADER_STEP_INDEX_AT],
            block[IMA_HEADER_RESERVED_AT]};
}

// Code i of a block's codes, which follow its header two to a byte, the
// earlier of two in the low nibble.
inline uint32_t ima_code_at(const uint8_t* codes, size_t i) { return (codes[i / 2] >> (4 * (i % 2))) & 0x0Fu; }

// Puts code i in place; the bytes start zeroed, so an odd count leaves the last high nibble 0.
inline void put_ima_code(uint8_t* codes, size_t i, uint32_t code) {
    codes[i / 2] = static_cast<uint8_t>(codes[i / 2] | (code & 0x0Fu) << (4 * (i % 2)));
}

// Bytes that `encode_ima_blocks` writes for n samples: 516 for each full block,
// then 4 + ceil((r - 1) / 2) for the last block of r samples; 0 for n = 0.
uint64_t ima_coded_size(uint64_t n);

// Codes n samples into `out`, which must hold ima_coded_size(n) bytes.
// Returns the number of bytes written. When `predictor_track` is given, it
// receives n values: the predictor after each sample, which is exactly what a
// decoder of the output reproduces.
size_t encode_ima_blocks(const int16_t* samples, size_t n, uint8_t* out, int16_t* predictor_track = nullptr);

// Whether `size` coded bytes decode as n samples: `size` is ima_coded_size(n)
// and no block header holds a step index above 88. Reads nothing past `size`.
bool ima_blocks_decodable(const uint8_t* coded, size_t size, size_t n);

// Decodes n samples from `size` coded bytes into `out`, moving the predictor
// exactly as the coder does, so decoding reproduces the coder's own track.
// Returns false, writing nothing, unless ima_blocks_decodable.
bool decode_ima_blocks(const uint8_t* coded, size_t size, size_t n, int16_t* out);
