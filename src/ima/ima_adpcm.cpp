#include "ima/ima_adpcm.h"

#include <array>

namespace {

// Chooses the code of one sample and applies it. The reference coder's
// successive approximation (step, then step >> 1, then step >> 2) picks the
// largest magnitude whose delta does not pass the difference; since the
// deltas grow with the magnitude, that is the count of deltas it reaches.
// Seven independent compares replace a chain of dependent ones, and nothing
// branches on the signal, which on noise would mispredict all the time.
inline uint32_t encode_sample(ImaState& state, int32_t sample) {
    const std::array<int32_t, 8>& deltas = IMA_DELTA_TABLE[state.step_index];
    int32_t diff = sample - state.predictor;
    const int32_t negative = diff >> 31;  // all ones when diff < 0
    const int32_t reach = ((diff ^ negative) - negative) + deltas[0];
    uint32_t magnitude = 0;
    for (int m = 1; m < 8; ++m) magnitude += static_cast<uint32_t>(reach >= deltas[m]);
    const uint32_t code = magnitude | (static_cast<uint32_t>(negative) & 8u);
    apply_code(state, code);
    return code;
}

}  // namespace

uint64_t ima_coded_size(uint64_t n) {
    if (n == 0) return 0;
    const uint64_t full_blocks = (n - 1) / IMA_BLOCK_SAMPLES;
    const uint64_t last_block_samples = n - full_blocks * IMA_BLOCK_SAMPLES;
    return full_blocks * IMA_FULL_BLOCK_BYTES + IMA_BLOCK_HEADER_BYTES + last_block_samples / 2;
}

namespace {

template <bool RecordTrack>
size_t encode_blocks(const int16_t* samples, size_t n, uint8_t* out, int16_t* track) {
    ImaState state{0, 0};
    ImaBlock block = first_ima_block(n);
    for (; block.first < n; block = next_ima_block(block, n)) {
        uint8_t* header = out + block.offset;
        state.predictor = samples[block.first];
        write_ima_block_header(header, samples[block.first], state.step_index);
        if constexpr (RecordTrack) *track++ = samples[block.first];

        // Two codes to a byte, written whole: the coder's hot loop.
        const int16_t* next = samples + block.first + 1;
        uint8_t* code_bytes = header + IMA_BLOCK_HEADER_BYTES;
        for (size_t i = 0; i < block.codes; i += 2) {
            const uint32_t low = encode_sample(state, next[i]);
            if constexpr (RecordTrack) *track++ = static_cast<int16_t>(state.predictor);
            if (i + 1 == block.codes) {
                *code_bytes++ = static_cast<uint8_t>(low);  // odd count: the last high nibble stays 0
                break;
            }
            const uint32_t high = encode_sample(state, next[i + 1]);
            if constexpr (RecordTrack) *track++ = static_cast<int16_t>(state.predictor);
            *code_bytes++ = static_cast<uint8_t>(low | (high << 4));
        }
    }
    return block.offset;
}

}  // namespace

size_t encode_ima_blocks(const int16_t* samples, size_t n, uint8_t* out, int16_t* predictor_track) {
    if (predictor_track != nullptr) return encode_blocks<true>(samples, n, out, predictor_track);
    return encode_blocks<false>(samples, n, out, nullptr);
}

bool ima_blocks_decodable(const uint8_t* coded, size_t size, size_t n) {
    if (size != ima_coded_size(n)) return false;
    for (ImaBlock block = first_ima_block(n); block.first < n; block = next_ima_block(block, n)) {
        if (read_ima_block_header(coded + block.offset).step_index > IMA_MAX_STEP_INDEX) return false;
    }
    return true;
}

bool decode_ima_blocks(const uint8_t* coded, size_t size, size_t n, int16_t* out) {
    if (!ima_blocks_decodable(coded, size, n)) return false;
    for (ImaBlock block = first_ima_block(n); block.first < n; block = next_ima_block(block, n)) {
        const ImaBlockHeader header = read_ima_block_header(coded + block.offset);
        ImaState state{header.first_sample, header.step_index};
        out[block.first] = header.first_sample;
        const uint8_t* codes = coded + block.offset + IMA_BLOCK_HEADER_BYTES;
        for (size_t i = 0; i < block.codes; ++i) {
            apply_code(state, ima_code_at(codes, i));
            out[block.first + 1 + i] = static_cast<int16_t>(state.predictor);
        }
    }
    return true;
}
