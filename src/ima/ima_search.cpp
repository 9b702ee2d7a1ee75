#include "ima/ima_search.h"

#include <algorithm>
#include <array>

#include "common/byte_order.h"
#include "ima/ima_adpcm.h"

namespace {

constexpr int INDEX_COUNT = IMA_MAX_STEP_INDEX + 1;
// Far above any real cost (at most 2^32 per sample), far enough from the top
// that adding a block's errors can't overflow.
constexpr int64_t UNREACHED = INT64_MAX / 2;

// The best path into each step index so far.
struct Survivors {
    std::array<int64_t, INDEX_COUNT> cost;
    std::array<int32_t, INDEX_COUNT> predictor;
};

// How each survivor of one sample was reached: its last code and the index it came from.
struct Choices {
    std::array<uint8_t, INDEX_COUNT> code;
    std::array<uint8_t, INDEX_COUNT> from;
};

inline int64_t squared(int32_t value) { return int64_t{value} * value; }

// The cheapest index of [lo, hi]; the lowest one on a tie, so the choice is the same everywhere.
int cheapest(const Survivors& survivors, int lo, int hi) {
    int best = lo;
    for (int i = lo + 1; i <= hi; ++i) best = survivors.cost[i] < survivors.cost[best] ? i : best;
    return best;
}

// Keeps the move into `to` when it is cheaper than what is there; selects, not branches.
inline void offer(Survivors& next, Choices& choices, int to, int64_t cost, int32_t predictor, uint32_t code, int from) {
    const bool better = cost < next.cost[to];
    next.cost[to] = better ? cost : next.cost[to];
    next.predictor[to] = better ? predictor : next.predictor[to];
    choices.code[to] = better ? static_cast<uint8_t>(code) : choices.code[to];
    choices.from[to] = better ? static_cast<uint8_t>(from) : choices.from[to];
}

// Moves every survivor of [lo, hi] by one sample. From each index, the
// magnitudes 0 to 3 all lead to the same next index, so only the nearest of
// them can win; 4 to 7 lead to four different ones, and each is tried with
// the sign of the difference. The opposite sign lands farther from the sample
// on the same index, so it never beats these five.
void step(const Survivors& current, int lo, int hi, int32_t sample, Survivors& next, Choices& choices) {
    next.cost.fill(UNREACHED);
    for (int i = lo; i <= hi; ++i) {
        const int32_t predictor = current.predictor[i];
        const int64_t cost = current.cost[i];
        const std::array<int32_t, 8>& deltas = IMA_DELTA_TABLE[i];
        const int32_t negative = (sample - predictor) >> 31;  // all ones when the sample is below
        const uint32_t sign = static_cast<uint32_t>(negative) & 8u;

        int32_t reconstructed[8];
        int64_t error[8];
        for (int m = 0; m < 8; ++m) {
            const int32_t delta = (deltas[m] ^ negative) - negative;
            reconstructed[m] = std::clamp(predictor + delta, -32768, 32767);
            error[m] = squared(sample - reconstructed[m]);
        }
        int nearest = 0;
        for (int m = 1; m < 4; ++m) nearest = error[m] < error[nearest] ? m : nearest;
        offer(next, choices, IMA_NEXT_INDEX_TABLE[i][0], cost + error[nearest], reconstructed[nearest],
              static_cast<uint32_t>(nearest) | sign, i);
        for (int m = 4; m < 8; ++m) {
            offer(next, choices, IMA_NEXT_INDEX_TABLE[i][m], cost + error[m], reconstructed[m],
                  static_cast<uint32_t>(m) | sign, i);
        }
    }
}

// Searches the codes of one block that starts at `first` and holds `codes`
// codes, entering with `step_index` and leaving it at the committed path's
// last index. Writes the block and returns its squared error.
uint64_t search_block(const int16_t* first, size_t codes, int& step_index, int radius, uint8_t* out,
                      std::vector<Choices>& choices) {
    write_u16le(out, static_cast<uint16_t>(first[0]));
    out[2] = static_cast<uint8_t>(step_index);
    out[3] = 0;
    if (codes == 0) return 0;

    // Zeroed so an index no path has reached yet still holds a predictor in
    // range: the step runs over it (its cost keeps it from winning).
    Survivors survivors[2] = {};
    survivors[0].cost.fill(UNREACHED);
    survivors[0].cost[step_index] = 0;
    survivors[0].predictor[step_index] = first[0];
    int best = step_index;
    int lo = step_index;
    int hi = step_index;
    for (size_t t = 0; t < codes; ++t) {
        const Survivors& current = survivors[t % 2];
        Survivors& next = survivors[(t + 1) % 2];
        const int from_lo = std::max(lo, best - radius);
        const int from_hi = std::min(hi, best + radius);
        step(current, from_lo, from_hi, first[1 + t], next, choices[t]);
        lo = std::max(from_lo - 1, 0);
        hi = std::min(from_hi + 8, IMA_MAX_STEP_INDEX);
        best = cheapest(next, lo, hi);
    }

    step_index = best;
    uint8_t* nibbles = out + IMA_BLOCK_HEADER_BYTES;
    std::fill(nibbles, nibbles + (codes + 1) / 2, uint8_t{0});
    int index = best;
    for (size_t t = codes; t-- > 0;) {
        const uint8_t code = choices[t].code[index];
        nibbles[t / 2] |= static_cast<uint8_t>(t % 2 == 0 ? code : code << 4);
        index = choices[t].from[index];
    }
    return static_cast<uint64_t>(survivors[codes % 2].cost[best]);
}

}  // namespace

uint64_t search_ima_blocks(const int16_t* samples, size_t n, uint8_t* out, int radius) {
    std::vector<Choices> choices(IMA_BLOCK_SAMPLES - 1);
    int step_index = 0;
    uint64_t error = 0;
    size_t cursor = 0;
    while (cursor < n) {
        const size_t codes = ima_block_codes(n - cursor);
        error += search_block(samples + cursor, codes, step_index, radius, out, choices);
        out += ima_block_bytes(codes);
        cursor += 1 + codes;
    }
    return error;
}

uint64_t squared_error(const int16_t* a, const int16_t* b, size_t n) {
    uint64_t sum = 0;
    for (size_t i = 0; i < n; ++i) sum += static_cast<uint64_t>(squared(int32_t{a[i]} - b[i]));
    return sum;
}

size_t encode_ima_blocks_best(const int16_t* samples, size_t n, uint8_t* out, const int16_t* plain_source) {
    const size_t size = static_cast<size_t>(ima_coded_size(n));
    uint64_t best_error = search_ima_blocks(samples, n, out, IMA_SEARCH_RADIUS);
    std::vector<uint8_t> plain(size);
    std::vector<int16_t> track(n);
    for (const int16_t* source : {samples, plain_source}) {
        if (source == nullptr) continue;
        encode_ima_blocks(source, n, plain.data(), track.data());
        const uint64_t error = squared_error(samples, track.data(), n);
        if (error < best_error) {
            best_error = error;
            std::copy(plain.begin(), plain.end(), out);
        }
    }
    return size;
}
