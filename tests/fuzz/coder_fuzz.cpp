// Fuzz target: the coders on any samples (the bytes read as little-endian
// 16-bit values). The decoder must reproduce each coder's own figures exactly:
// the plain coder's track and the search's summed error. Every block of a
// coded stream starts at its exact first sample with the step index the
// previous block left (0 for the first), so a decoder that carries its own
// index reads the same sound, and --best never decodes worse than plain. The
// search's vector and portable paths give the same codes.
//
// The search costs tens of microseconds a sample under the sanitizers, so it
// runs on a short prefix only, with one count of survivors per
// input (from the first byte); the plain coder takes every sample.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "common/byte_order.h"
#include "ima/ima_adpcm.h"
#include "ima/ima_search.h"

namespace {

// Enough for the step index to reach 88 from 0 (it climbs 8 a sample at most) and work there.
constexpr size_t SEARCH_SAMPLES = 32;

// Checks the headers and the pad nibble of a coded stream by carrying the
// step index from block to block, as a decoder that ignores the header would.
void check_block_headers(const int16_t* samples, size_t n, const uint8_t* coded) {
    int32_t carried_index = 0;
    size_t cursor = 0;
    while (cursor < n) {
        const size_t codes = ima_block_codes(n - cursor);
        if (static_cast<int16_t>(read_u16le(coded)) != samples[cursor]) std::abort();
        if (coded[2] != carried_index || coded[3] != 0) std::abort();
        ImaState state{samples[cursor], carried_index};
        const uint8_t* nibbles = coded + IMA_BLOCK_HEADER_BYTES;
        for (size_t i = 0; i < codes; ++i) {
            apply_code(state, i % 2 == 0 ? nibbles[i / 2] & 0x0Fu : nibbles[i / 2] >> 4u);
        }
        if (codes % 2 == 1 && (nibbles[codes / 2] >> 4u) != 0) std::abort();
        carried_index = state.step_index;
        coded += ima_block_bytes(codes);
        cursor += 1 + codes;
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size) {
    const size_t n = size / 2;
    std::vector<int16_t> samples(n);
    for (size_t i = 0; i < n; ++i) samples[i] = static_cast<int16_t>(read_u16le(bytes + 2 * i));
    const size_t coded_size = static_cast<size_t>(ima_coded_size(n));
    std::vector<int16_t> decoded(n);

    std::vector<uint8_t> plain(coded_size);
    std::vector<int16_t> track(n);
    if (encode_ima_blocks(samples.data(), n, plain.data(), track.data()) != coded_size) std::abort();
    if (!decode_ima_blocks(plain.data(), coded_size, n, decoded.data()) || decoded != track) std::abort();
    check_block_headers(samples.data(), n, plain.data());

    const size_t m = std::min(n, SEARCH_SAMPLES);
    const size_t searched_size = static_cast<size_t>(ima_coded_size(m));
    const uint8_t choice = size > 0 ? bytes[0] : 0;
    const int survivors = 1 + choice % IMA_MAX_SEARCH_SURVIVORS;
    std::vector<uint8_t> searched(searched_size);
    const uint64_t searched_error =
        search_ima_blocks(samples.data(), m, searched.data(), survivors, SearchPath::portable);
    if (!decode_ima_blocks(searched.data(), searched_size, m, decoded.data())) std::abort();
    if (squared_error(samples.data(), decoded.data(), m) != searched_error) std::abort();
    check_block_headers(samples.data(), m, searched.data());
    std::vector<uint8_t> other(searched_size);
    if (search_ima_blocks(samples.data(), m, other.data(), survivors, SearchPath::vector) != searched_error ||
        other != searched) {
        std::abort();
    }

    std::vector<uint8_t> best(searched_size);
    if (encode_ima_blocks_best(samples.data(), m, best.data()) != searched_size) std::abort();
    if (!decode_ima_blocks(best.data(), searched_size, m, decoded.data())) std::abort();
    // The plain coder looks only back, so its track's first m samples are the prefix's own.
    if (squared_error(samples.data(), decoded.data(), m) > squared_error(samples.data(), track.data(), m)) std::abort();
    check_block_headers(samples.data(), m, best.data());

    return 0;
}
