#include "ima/ima_search.h"

#include <algorithm>
#include <array>
#include <iterator>
#include <vector>

#include "common/byte_order.h"
#include "ima/ima_adpcm.h"

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#define TONEBIN_AVX2_SEARCH 1
#include <immintrin.h>
#endif

bool vector_search_available() {
#ifdef TONEBIN_AVX2_SEARCH
    static const bool available = __builtin_cpu_supports("avx2");
    return available;
#else
    return false;
#endif
}

namespace {

// Far above any real cost (at most 2^32 per sample), far enough from the top
// that adding a block's errors can't overflow.
constexpr int64_t UNREACHED = INT64_MAX / 2;

// The arrays run over the step indices with room on both sides, so a vector
// of eight can read the neighbours of index 0 and of 88 without a bound check.
// Index i lives at PAD + i; everything outside 0..88 stays unreachable.
constexpr int PAD = 16;
constexpr int LANES = 8;
constexpr int SPAN = PAD + 96 + 16;

// A destination j is reached by magnitude 7 from j - 8, 6 from j - 6, 5 from
// j - 4, 4 from j - 2 and the nearest of 0 to 3 from j + 1. Taking them in
// this order, ascending source, a strictly cheaper move wins, as when every
// source offers its moves in turn. Only 0 and 88, where the clamp folds
// several moves together, are settled apart (settle_edges).
constexpr int MOVES = 5;
constexpr int SOURCE_OFFSET[MOVES] = {8, 6, 4, 2, -1};
constexpr int MOVE_MAGNITUDE[MOVES] = {7, 6, 5, 4, -1};
constexpr int NEAREST = 4;

// The delta table by magnitude, then index, in the padded layout.
struct Deltas {
    alignas(32) int32_t by_magnitude[8][SPAN];
};

constexpr Deltas make_deltas() {
    Deltas deltas{};
    for (int m = 0; m < 8; ++m) {
        for (int i = 0; i <= IMA_MAX_STEP_INDEX; ++i) deltas.by_magnitude[m][PAD + i] = IMA_DELTA_TABLE[i][m];
    }
    return deltas;
}

constexpr Deltas DELTAS = make_deltas();

// The search's state: the best path into each index, and each source's five
// moves of the sample being coded. A choice packs a code with the index it
// came from (code | from << 8).
struct Trellis {
    alignas(32) int64_t cost[2][SPAN];
    alignas(32) int32_t predictor[2][SPAN];
    alignas(32) int64_t source_cost[SPAN];  // the cost of each live source, UNREACHED elsewhere
    alignas(32) uint32_t error[MOVES][SPAN];
    alignas(32) int32_t reconstructed[MOVES][SPAN];
    alignas(32) int32_t choice[MOVES][SPAN];
    std::vector<uint16_t> choices;  // SPAN per code of a block
};

void reset(Trellis& trellis) {
    std::fill(&trellis.cost[0][0], &trellis.cost[0][0] + 2 * SPAN, UNREACHED);
    std::fill(&trellis.predictor[0][0], &trellis.predictor[0][0] + 2 * SPAN, 0);
    std::fill(std::begin(trellis.source_cost), std::end(trellis.source_cost), UNREACHED);
    std::fill(&trellis.error[0][0], &trellis.error[0][0] + MOVES * SPAN, 0u);
    std::fill(&trellis.reconstructed[0][0], &trellis.reconstructed[0][0] + MOVES * SPAN, 0);
    std::fill(&trellis.choice[0][0], &trellis.choice[0][0] + MOVES * SPAN, 0);
    trellis.choices.assign((IMA_BLOCK_SAMPLES - 1) * SPAN, 0);
}

// Index 0 is reached by the nearest of 0 to 3 from 0 and from 1; index 88 by
// every magnitude the clamp folds onto it from 80 to 88, source by source,
// magnitudes 4 to 7 (0 to 3 lead down). Both are taken in source order.
void settle_edges(const Trellis& t, int from_lo, int from_hi, int64_t* cost, int32_t* predictor, uint16_t* choices) {
    const auto take = [&](int to, int source, int move) {
        const int64_t value = t.source_cost[PAD + source] + t.error[move][PAD + source];
        if (value < cost[PAD + to]) {
            cost[PAD + to] = value;
            predictor[PAD + to] = t.reconstructed[move][PAD + source];
            choices[PAD + to] = static_cast<uint16_t>(t.choice[move][PAD + source]);
        }
    };
    if (from_lo <= 1) {
        cost[PAD] = UNREACHED;
        for (int source = 0; source <= 1; ++source) take(0, source, NEAREST);
    }
    if (from_hi >= IMA_MAX_STEP_INDEX - 8) {
        cost[PAD + IMA_MAX_STEP_INDEX] = UNREACHED;
        for (int source = IMA_MAX_STEP_INDEX - 8; source <= IMA_MAX_STEP_INDEX; ++source) {
            for (int move = NEAREST - 1; move >= 0; --move) {
                if (IMA_NEXT_INDEX_TABLE[source][MOVE_MAGNITUDE[move]] == IMA_MAX_STEP_INDEX) take(IMA_MAX_STEP_INDEX, source, move);
            }
        }
    }
}

// The destinations one sample reaches from sources [from_lo, from_hi].
int destination_lo(int from_lo) { return std::max(from_lo - 1, 0); }
int destination_hi(int from_hi) { return std::min(from_hi + 8, IMA_MAX_STEP_INDEX); }

// Moves every survivor of [from_lo, hi] by one sample, one index at a time.
// From each index the magnitudes 0 to 3 all lead to the same next index, so
// only the nearest of them can win; 4 to 7 lead to four different ones, and
// each is tried with the sign of the difference. The opposite sign lands
// farther from the sample on the same index, so it never beats these five.
void step_portable(Trellis& t, int now, int from_lo, int from_hi, int32_t sample, uint16_t* choices) {
    const int64_t* cost = t.cost[now];
    const int32_t* predictor = t.predictor[now];
    for (int i = from_lo; i <= from_hi; ++i) {
        const int p = PAD + i;
        const int32_t negative = (sample - predictor[p]) >> 31;  // all ones when the sample is below
        const int32_t from = (negative & 8) | i << 8;
        int32_t reconstructed[8];
        uint32_t error[8];
        for (int m = 0; m < 8; ++m) {
            const int32_t delta = (DELTAS.by_magnitude[m][p] ^ negative) - negative;
            reconstructed[m] = std::clamp(predictor[p] + delta, -32768, 32767);
            const int32_t difference = sample - reconstructed[m];
            error[m] = static_cast<uint32_t>(int64_t{difference} * difference);
        }
        int nearest = 0;
        for (int m = 1; m < 4; ++m) nearest = error[m] < error[nearest] ? m : nearest;
        for (int move = 0; move < MOVES; ++move) {
            const int m = move == NEAREST ? nearest : MOVE_MAGNITUDE[move];
            t.error[move][p] = error[m];
            t.reconstructed[move][p] = reconstructed[m];
            t.choice[move][p] = from | m;
        }
        t.source_cost[p] = cost[p];
    }
    int64_t* next_cost = t.cost[now ^ 1];
    int32_t* next_predictor = t.predictor[now ^ 1];
    for (int j = destination_lo(from_lo); j <= destination_hi(from_hi); ++j) {
        int64_t best = UNREACHED;
        int32_t reconstructed = 0;
        int32_t choice = 0;
        for (int move = 0; move < MOVES; ++move) {
            const int s = PAD + j - SOURCE_OFFSET[move];
            const int64_t value = t.source_cost[s] + t.error[move][s];
            const bool better = value < best;
            best = better ? value : best;
            reconstructed = better ? t.reconstructed[move][s] : reconstructed;
            choice = better ? t.choice[move][s] : choice;
        }
        next_cost[PAD + j] = best;
        next_predictor[PAD + j] = reconstructed;
        choices[PAD + j] = static_cast<uint16_t>(choice);
    }
    settle_edges(t, from_lo, from_hi, next_cost, next_predictor, choices);
    std::fill(t.source_cost + PAD + from_lo, t.source_cost + PAD + from_hi + 1, UNREACHED);
}

// The cheapest index of [lo, hi]; the lowest one on a tie, so the choice is the same everywhere.
int cheapest_portable(const int64_t* cost, int lo, int hi) {
    int best = lo;
    for (int i = lo + 1; i <= hi; ++i) best = cost[PAD + i] < cost[PAD + best] ? i : best;
    return best;
}

#ifdef TONEBIN_AVX2_SEARCH

#define AVX2 __attribute__((target("avx2")))

AVX2 inline __m256i load(const void* at) { return _mm256_loadu_si256(static_cast<const __m256i*>(at)); }
AVX2 inline void store(void* at, __m256i value) { _mm256_storeu_si256(static_cast<__m256i*>(at), value); }

// step_portable eight indices at a time: the same moves, the same order, the same ties.
AVX2 void step_vector(Trellis& t, int now, int from_lo, int from_hi, int32_t sample, uint16_t* choices) {
    const __m256i target = _mm256_set1_epi32(sample);
    const __m256i low = _mm256_set1_epi32(-32768);
    const __m256i high = _mm256_set1_epi32(32767);
    const __m256i sign_bit = _mm256_set1_epi32(8);
    const __m256i lane = _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7);
    const __m256i below_live = _mm256_set1_epi32(from_lo - 1);
    const __m256i above_live = _mm256_set1_epi32(from_hi + 1);
    const __m256i unreached = _mm256_set1_epi64x(UNREACHED);
    const int first_chunk = from_lo & ~(LANES - 1);
    const int end_chunk = (from_hi + LANES) & ~(LANES - 1);
    for (int b = first_chunk; b < end_chunk; b += LANES) {
        const int p = PAD + b;
        const __m256i predictor = load(t.predictor[now] + p);
        const __m256i negative = _mm256_srai_epi32(_mm256_sub_epi32(target, predictor), 31);
        const __m256i index = _mm256_add_epi32(_mm256_set1_epi32(b), lane);
        const __m256i from = _mm256_or_si256(_mm256_slli_epi32(index, 8), _mm256_and_si256(negative, sign_bit));
        // Magnitudes 3 down to 0 on "not above", so a tie goes to the lower one as in step_portable.
        __m256i nearest_error = _mm256_setzero_si256();
        __m256i nearest_reconstructed = nearest_error;
        __m256i nearest = nearest_error;
        for (int m = 7; m >= 0; --m) {
            const __m256i delta = load(&DELTAS.by_magnitude[m][p]);
            const __m256i signed_delta = _mm256_sub_epi32(_mm256_xor_si256(delta, negative), negative);
            const __m256i reconstructed =
                _mm256_min_epi32(_mm256_max_epi32(_mm256_add_epi32(predictor, signed_delta), low), high);
            const __m256i difference = _mm256_sub_epi32(target, reconstructed);
            const __m256i error = _mm256_mullo_epi32(difference, difference);  // exact as unsigned
            const __m256i magnitude = _mm256_set1_epi32(m);
            if (m >= 4) {
                const int move = 7 - m;
                store(&t.error[move][p], error);
                store(&t.reconstructed[move][p], reconstructed);
                store(&t.choice[move][p], _mm256_or_si256(from, magnitude));
            } else if (m == 3) {
                nearest_error = error;
                nearest_reconstructed = reconstructed;
                nearest = magnitude;
            } else {
                const __m256i least = _mm256_min_epu32(error, nearest_error);
                const __m256i take = _mm256_cmpeq_epi32(least, error);
                nearest_error = least;
                nearest_reconstructed = _mm256_blendv_epi8(nearest_reconstructed, reconstructed, take);
                nearest = _mm256_blendv_epi8(nearest, magnitude, take);
            }
        }
        store(&t.error[NEAREST][p], nearest_error);
        store(&t.reconstructed[NEAREST][p], nearest_reconstructed);
        store(&t.choice[NEAREST][p], _mm256_or_si256(from, nearest));
        const __m256i live = _mm256_and_si256(_mm256_cmpgt_epi32(index, below_live), _mm256_cmpgt_epi32(above_live, index));
        const __m256i live_lo = _mm256_cvtepi32_epi64(_mm256_castsi256_si128(live));
        const __m256i live_hi = _mm256_cvtepi32_epi64(_mm256_extracti128_si256(live, 1));
        store(t.source_cost + p, _mm256_blendv_epi8(unreached, load(t.cost[now] + p), live_lo));
        store(t.source_cost + p + 4, _mm256_blendv_epi8(unreached, load(t.cost[now] + p + 4), live_hi));
    }
    int64_t* next_cost = t.cost[now ^ 1];
    int32_t* next_predictor = t.predictor[now ^ 1];
    for (int g = destination_lo(from_lo) & ~(LANES - 1); g <= destination_hi(from_hi); g += LANES) {
        const int p = PAD + g;
        __m256i best_lo = unreached;
        __m256i best_hi = unreached;
        __m256i reconstructed = _mm256_setzero_si256();
        __m256i choice = reconstructed;
        for (int move = 0; move < MOVES; ++move) {
            const int s = p - SOURCE_OFFSET[move];
            const __m128i* error = reinterpret_cast<const __m128i*>(&t.error[move][s]);
            const __m256i value_lo = _mm256_add_epi64(load(t.source_cost + s), _mm256_cvtepu32_epi64(_mm_loadu_si128(error)));
            const __m256i value_hi =
                _mm256_add_epi64(load(t.source_cost + s + 4), _mm256_cvtepu32_epi64(_mm_loadu_si128(error + 1)));
            const __m256i better_lo = _mm256_cmpgt_epi64(best_lo, value_lo);
            const __m256i better_hi = _mm256_cmpgt_epi64(best_hi, value_hi);
            best_lo = _mm256_blendv_epi8(best_lo, value_lo, better_lo);
            best_hi = _mm256_blendv_epi8(best_hi, value_hi, better_hi);
            const __m256i better = _mm256_permute4x64_epi64(_mm256_packs_epi32(better_lo, better_hi), 0xD8);
            reconstructed = _mm256_blendv_epi8(reconstructed, load(&t.reconstructed[move][s]), better);
            choice = _mm256_blendv_epi8(choice, load(&t.choice[move][s]), better);
        }
        store(next_cost + p, best_lo);
        store(next_cost + p + 4, best_hi);
        store(next_predictor + p, reconstructed);
        const __m256i packed = _mm256_permute4x64_epi64(_mm256_packus_epi32(choice, choice), 0x08);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(choices + p), _mm256_castsi256_si128(packed));
    }
    settle_edges(t, from_lo, from_hi, next_cost, next_predictor, choices);
    for (int b = first_chunk; b < end_chunk; b += 4) store(t.source_cost + PAD + b, unreached);
}

#undef AVX2

#endif

using Step = void (*)(Trellis&, int now, int from_lo, int from_hi, int32_t sample, uint16_t* choices);

Step chosen_step(SearchPath path) {
#ifdef TONEBIN_AVX2_SEARCH
    if (path != SearchPath::portable && vector_search_available()) return step_vector;
#else
    (void)path;
#endif
    return step_portable;
}

// Searches the codes of one block that starts at `first` and holds `codes`
// codes, entering with `step_index` and leaving it at the committed path's
// last index. Writes the block and returns its squared error.
uint64_t search_block(Trellis& t, Step step, const int16_t* first, size_t codes, int& step_index, int radius,
                      uint8_t* out) {
    write_u16le(out, static_cast<uint16_t>(first[0]));
    out[2] = static_cast<uint8_t>(step_index);
    out[3] = 0;
    if (codes == 0) return 0;

    // Zeroed so an index no path has reached yet still holds a predictor in
    // range: the step runs over it (its cost keeps it from winning).
    std::fill(t.cost[0], t.cost[0] + SPAN, UNREACHED);
    std::fill(t.predictor[0], t.predictor[0] + SPAN, 0);
    t.cost[0][PAD + step_index] = 0;
    t.predictor[0][PAD + step_index] = first[0];
    int best = step_index;
    int lo = step_index;
    int hi = step_index;
    int now = 0;
    for (size_t c = 0; c < codes; ++c) {
        const int from_lo = std::max(lo, best - radius);
        const int from_hi = std::min(hi, best + radius);
        uint16_t* choices = &t.choices[c * SPAN];
        step(t, now, from_lo, from_hi, first[1 + c], choices);
        now ^= 1;
        lo = destination_lo(from_lo);
        hi = destination_hi(from_hi);
        best = cheapest_portable(t.cost[now], lo, hi);
    }

    step_index = best;
    uint8_t* nibbles = out + IMA_BLOCK_HEADER_BYTES;
    std::fill(nibbles, nibbles + (codes + 1) / 2, uint8_t{0});
    int index = best;
    for (size_t c = codes; c-- > 0;) {
        const uint16_t choice = t.choices[c * SPAN + PAD + index];
        const uint8_t code = static_cast<uint8_t>(choice & 15);
        nibbles[c / 2] |= static_cast<uint8_t>(c % 2 == 0 ? code : code << 4);
        index = choice >> 8;
    }
    return static_cast<uint64_t>(t.cost[now][PAD + best]);
}

}  // namespace

uint64_t search_ima_blocks(const int16_t* samples, size_t n, uint8_t* out, int radius, SearchPath path) {
    const Step step = chosen_step(path);
    Trellis trellis;
    reset(trellis);
    int step_index = 0;
    uint64_t error = 0;
    size_t cursor = 0;
    while (cursor < n) {
        const size_t codes = ima_block_codes(n - cursor);
        error += search_block(trellis, step, samples + cursor, codes, step_index, radius, out);
        out += ima_block_bytes(codes);
        cursor += 1 + codes;
    }
    return error;
}

uint64_t squared_error(const int16_t* a, const int16_t* b, size_t n) {
    uint64_t sum = 0;
    for (size_t i = 0; i < n; ++i) {
        const int64_t difference = int32_t{a[i]} - b[i];
        sum += static_cast<uint64_t>(difference * difference);
    }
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
