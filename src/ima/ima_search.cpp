#include "ima/ima_search.h"

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <string_view>
#include <vector>

#include "ima/ima_adpcm.h"

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#define TONEBIN_AVX2_SEARCH 1
#define TONEBIN_VECTOR_SEARCH 1
#include <immintrin.h>
#elif defined(__wasm_simd128__)
#define TONEBIN_VECTOR_SEARCH 1
#include <wasm_simd128.h>
#endif

bool vector_search_available() {
#if defined(TONEBIN_AVX2_SEARCH)
    static const bool available = __builtin_cpu_supports("avx2");
    return available;
#elif defined(TONEBIN_VECTOR_SEARCH)
    // No check at run time: a WebAssembly module with SIMD doesn't load where it's missing.
    return true;
#else
    return false;
#endif
}

namespace {

// TONEBIN_SEARCH_PATH=portable makes `automatic` take the portable path, so
// the tests run whole programs on it on a processor that has the vector one.
// Read once: every sound of a run takes the same path.
bool portable_path_forced() {
    static const bool forced = [] {
        const char* value = std::getenv("TONEBIN_SEARCH_PATH");
        return value != nullptr && std::string_view(value) == "portable";
    }();
    return forced;
}

// Far above any real cost (at most 2^32 per sample), far enough from the top
// that adding a block's errors can't overflow.
constexpr int64_t UNREACHED = INT64_MAX / 2;

// The arrays run over the step indices with room on both sides, so a vector
// of eight can read the neighbours of index 0 and of 88 without a bound check.
// Index i lives at PAD + i; everything outside 0..88 stays unreachable.
constexpr int PAD = 16;
constexpr int SPAN = PAD + 96 + 16;

// A destination j is reached by magnitude 7 from j - 8, 6 from j - 6, 5 from
// j - 4, 4 from j - 2 and the nearest of 0 to 3 from j + 1; with more than
// one survivor, also by the second nearest of 0 to 3 from j + 1. Taking them
// in this order, ascending source, each source's survivors best first, and
// letting only a strictly cheaper path in, the order is the one of every
// source offering its moves in turn. Only 0 and 88, where the clamp folds
// several moves together, are settled apart (settle_edges).
constexpr int MAX_MOVES = 6;
constexpr int SOURCE_OFFSET[MAX_MOVES] = {8, 6, 4, 2, -1, -1};
constexpr int MOVE_MAGNITUDE[MAX_MOVES] = {7, 6, 5, 4, -1, -1};
constexpr int NEAREST = 4;
constexpr int SECOND_NEAREST = 5;

// One survivor keeps only the nearest of 0 to 3: the second can't beat it.
constexpr int moves(int survivors) { return survivors > 1 ? MAX_MOVES : MAX_MOVES - 1; }

// The delta table by magnitude, then index, in the padded layout; and by
// index, how far apart two predictors must lie to count as two paths.
struct Deltas {
    alignas(32) int32_t by_magnitude[8][SPAN];
    alignas(32) int32_t apart[SPAN];
};

constexpr Deltas make_deltas() {
    Deltas deltas{};
    for (int i = 0; i <= IMA_MAX_STEP_INDEX; ++i) {
        for (int m = 0; m < 8; ++m) deltas.by_magnitude[m][PAD + i] = IMA_DELTA_TABLE[i][m];
        deltas.apart[PAD + i] = (IMA_DELTA_TABLE[i][4] >> IMA_SEARCH_APART_SHIFT) + 1;
    }
    return deltas;
}

constexpr Deltas DELTAS = make_deltas();

// The search's state: the best paths into each index, cheapest first, each
// with its own predictor; and the five moves of each of them for the sample
// being coded. A choice packs a code, the rank of the path it extends and the
// index it came from (code | rank << 4 | from << 8).
struct Trellis {
    int survivors;
    alignas(32) int64_t cost[2][IMA_MAX_SEARCH_SURVIVORS][SPAN];
    alignas(32) int32_t predictor[2][IMA_MAX_SEARCH_SURVIVORS][SPAN];
    alignas(32) int64_t source_cost[IMA_MAX_SEARCH_SURVIVORS][SPAN];  // UNREACHED but for the live sources
    alignas(32) uint32_t error[MAX_MOVES][IMA_MAX_SEARCH_SURVIVORS][SPAN];
    alignas(32) int32_t reconstructed[MAX_MOVES][IMA_MAX_SEARCH_SURVIVORS][SPAN];
    alignas(32) int32_t choice[MAX_MOVES][IMA_MAX_SEARCH_SURVIVORS][SPAN];
    std::vector<uint16_t> choices;  // survivors x SPAN per code of a block

    uint16_t* choices_of(size_t code) { return &choices[code * static_cast<size_t>(survivors) * SPAN]; }
};

// One path into a destination.
struct Path {
    int64_t cost;
    int32_t predictor;
    int32_t choice;
};

// Lets `offered` into the cheapest-first `paths` when it is strictly cheaper
// than one of them, unless a path as cheap or cheaper already ends less than
// `apart` from its predictor: from there the two would have nearly the same
// future. A dearer path that near is the one dropped.
template <int COUNT>
inline void offer(Path* paths, const Path& offered, int32_t apart) {
    bool cheaper[COUNT];
    bool same[COUNT];
    for (int r = 0; r < COUNT; ++r) {
        cheaper[r] = offered.cost < paths[r].cost;
        same[r] = std::abs(offered.predictor - paths[r].predictor) < apart;
    }
    for (int r = COUNT - 1; r >= 0; --r) {
        bool kept = false;
        for (int q = 0; q < r; ++q) kept = kept || same[q];
        if (cheaper[r] && !kept) paths[r] = r > 0 && cheaper[r - 1] ? paths[r - 1] : offered;
    }
}

template <int COUNT>
void clear(Path* paths) {
    for (int r = 0; r < COUNT; ++r) paths[r] = Path{UNREACHED, 0, 0};
}

Path move_of(const Trellis& t, int move, int rank, int source) {
    const int p = PAD + source;
    return Path{t.source_cost[rank][p] + t.error[move][rank][p], t.reconstructed[move][rank][p],
                t.choice[move][rank][p]};
}

template <int COUNT>
void store_paths(Trellis& t, int next, uint16_t* choices, int to, const Path* paths) {
    for (int r = 0; r < COUNT; ++r) {
        t.cost[next][r][PAD + to] = paths[r].cost;
        t.predictor[next][r][PAD + to] = paths[r].predictor;
        choices[r * SPAN + PAD + to] = static_cast<uint16_t>(paths[r].choice);
    }
}

// The destinations one sample reaches from sources [from_lo, from_hi].
int destination_lo(int from_lo) { return std::max(from_lo - 1, 0); }
int destination_hi(int from_hi) { return std::min(from_hi + 8, IMA_MAX_STEP_INDEX); }

// The sources that go on to the next sample: the best path of each index in
// [lo, hi], the others only in [others_lo, others_hi], within it.
struct Live {
    int lo;
    int hi;
    int others_lo;
    int others_hi;
};

int live_lo(const Live& live, int rank) { return rank == 0 ? live.lo : live.others_lo; }
int live_hi(const Live& live, int rank) { return rank == 0 ? live.hi : live.others_hi; }

// Whether destination j keeps more than its best path: only where some of
// its group of eight draws on the other ranks' live sources (destinations g
// to g + 7 draw on g - 8 to g + 8). Elsewhere only the best is kept: the
// others could only be its runners-up, which don't go on from there. Groups
// of eight on every path, whatever its width, so the packs are the same.
constexpr int OTHERS_GROUP = 8;

bool keeps_others(const Live& live, int j) {
    const int g = j & ~(OTHERS_GROUP - 1);
    return g + 8 >= live.others_lo && g - 8 <= live.others_hi;
}

// The moves into an edge, in source order: index 0 is reached by the nearest
// (and second nearest) of 0 to 3 from 0 and from 1; index 88 by every
// magnitude the clamp folds onto it from 80 to 88, source by source,
// magnitudes 4 to 7 (0 to 3 lead down).
constexpr int MAX_EDGE_MOVES = 9 * 4;

struct EdgeMoves {
    int count;
    int move[MAX_EDGE_MOVES];
    int source[MAX_EDGE_MOVES];
};

constexpr EdgeMoves moves_into_edge(int to) {
    EdgeMoves into{};
    if (to == 0) {
        for (int source = 0; source <= 1; ++source) {
            for (int move = NEAREST; move < MAX_MOVES; ++move) {
                into.move[into.count] = move;
                into.source[into.count++] = source;
            }
        }
        return into;
    }
    for (int source = IMA_MAX_STEP_INDEX - 8; source <= IMA_MAX_STEP_INDEX; ++source) {
        for (int move = NEAREST - 1; move >= 0; --move) {
            if (IMA_NEXT_INDEX_TABLE[source][MOVE_MAGNITUDE[move]] != IMA_MAX_STEP_INDEX) continue;
            into.move[into.count] = move;
            into.source[into.count++] = source;
        }
    }
    return into;
}

constexpr EdgeMoves MOVES_INTO_LOWEST = moves_into_edge(0);
constexpr EdgeMoves MOVES_INTO_HIGHEST = moves_into_edge(IMA_MAX_STEP_INDEX);

// The best paths into edge `to`: the moves of every rank where `to` keeps
// others, else those of the best path alone, which has no second nearest.
template <int COUNT>
void settle_edge(Trellis& t, int next, const Live& live, uint16_t* choices, int to, const EdgeMoves& into) {
    Path paths[COUNT];
    clear<COUNT>(paths);
    const int32_t apart = DELTAS.apart[PAD + to];
    const bool others = keeps_others(live, to);
    const int taken = others ? moves(COUNT) : moves(1);
    for (int k = 0; k < into.count; ++k) {
        const int move = into.move[k];
        if (move >= taken) continue;
        if (others) {
            for (int r = 0; r < COUNT; ++r) offer<COUNT>(paths, move_of(t, move, r, into.source[k]), apart);
        } else {
            offer<1>(paths, move_of(t, move, 0, into.source[k]), apart);
        }
    }
    store_paths<COUNT>(t, next, choices, to, paths);
}

template <int COUNT>
void settle_edges(Trellis& t, int next, const Live& live, uint16_t* choices) {
    if (live.lo <= 1) settle_edge<COUNT>(t, next, live, choices, 0, MOVES_INTO_LOWEST);
    if (live.hi >= IMA_MAX_STEP_INDEX - 8) {
        settle_edge<COUNT>(t, next, live, choices, IMA_MAX_STEP_INDEX, MOVES_INTO_HIGHEST);
    }
}

// The moves of every live source for one sample, one index at a time. From
// each path the magnitudes 0 to 3 all lead to the same next index, so only
// the nearest of them is kept; 4 to 7 lead to four different ones, and each
// is tried with the sign of the difference. The opposite sign lands farther
// from the sample on the same index.
template <int COUNT>
void portable_moves(Trellis& t, int now, const Live& live, int32_t sample) {
    for (int r = 0; r < COUNT; ++r) {
        const int64_t* cost = t.cost[now][r];
        const int32_t* predictor = t.predictor[now][r];
        for (int i = live_lo(live, r); i <= live_hi(live, r); ++i) {
            const int p = PAD + i;
            const int32_t negative = (sample - predictor[p]) >> 31;  // all ones when the sample is below
            const int32_t from = (negative & 8) | r << 4 | i << 8;
            int32_t reconstructed[8];
            uint32_t error[8];
            for (int m = 0; m < 8; ++m) {
                const int32_t delta = (DELTAS.by_magnitude[m][p] ^ negative) - negative;
                reconstructed[m] = std::clamp(predictor[p] + delta, -32768, 32767);
                const int32_t difference = sample - reconstructed[m];
                error[m] = static_cast<uint32_t>(int64_t{difference} * difference);
            }
            // The lowest magnitude of the least error, then the lowest of the rest.
            int nearest = 0;
            for (int m = 1; m < 4; ++m) nearest = error[m] < error[nearest] ? m : nearest;
            int second = nearest == 0 ? 1 : 0;
            for (int m = second + 1; m < 4; ++m) second = m != nearest && error[m] < error[second] ? m : second;
            for (int move = 0; move < moves(COUNT); ++move) {
                const int m = move == NEAREST ? nearest : move == SECOND_NEAREST ? second : MOVE_MAGNITUDE[move];
                t.error[move][r][p] = error[m];
                t.reconstructed[move][r][p] = reconstructed[m];
                t.choice[move][r][p] = from | m;
            }
            t.source_cost[r][p] = cost[p];
        }
    }
}

// The best paths into every destination but the edges, one at a time.
template <int COUNT>
void portable_paths(Trellis& t, int next, const Live& live, uint16_t* choices) {
    Path paths[COUNT];
    for (int j = destination_lo(live.lo); j <= destination_hi(live.hi); ++j) {
        clear<COUNT>(paths);
        if (keeps_others(live, j)) {
            for (int move = 0; move < moves(COUNT); ++move) {
                for (int r = 0; r < COUNT; ++r) {
                    offer<COUNT>(paths, move_of(t, move, r, j - SOURCE_OFFSET[move]), DELTAS.apart[PAD + j]);
                }
            }
        } else {
            for (int move = 0; move < moves(1); ++move) {
                offer<1>(paths, move_of(t, move, 0, j - SOURCE_OFFSET[move]), DELTAS.apart[PAD + j]);
            }
        }
        store_paths<COUNT>(t, next, choices, j, paths);
    }
}

// Leaves every source unreached again for the next sample.
template <int COUNT>
void retire_sources(Trellis& t, const Live& live) {
    for (int r = 0; r < COUNT; ++r) {
        std::fill(t.source_cost[r] + PAD + live_lo(live, r), t.source_cost[r] + PAD + live_hi(live, r) + 1, UNREACHED);
    }
}

// Moves every survivor of the live window by one sample. Each path of the
// search takes the same four steps: the sources' moves, the paths into the
// destinations, the edges, the sources retired.
template <int COUNT>
void step_portable(Trellis& t, int now, const Live& live, int32_t sample, uint16_t* choices) {
    portable_moves<COUNT>(t, now, live, sample);
    portable_paths<COUNT>(t, now ^ 1, live, choices);
    settle_edges<COUNT>(t, now ^ 1, live, choices);
    retire_sources<COUNT>(t, live);
}

#ifdef TONEBIN_VECTOR_SEARCH

// The few operations the vector path needs, on `Lanes`: VECTOR_LANES lanes of
// 32 bits, or half as many of 64. Each instruction set supplies them, a line
// or two each; the path itself is written once, below them.
#ifdef TONEBIN_AVX2_SEARCH

#define VECTOR __attribute__((target("avx2")))

using Lanes = __m256i;
constexpr int VECTOR_LANES = 8;

VECTOR inline Lanes load(const void* at) { return _mm256_loadu_si256(static_cast<const __m256i*>(at)); }
VECTOR inline void store(void* at, Lanes value) { _mm256_storeu_si256(static_cast<__m256i*>(at), value); }
// Half a vector's worth of 32-bit values, widened to 64 bits without sign.
VECTOR inline Lanes load_wide(const uint32_t* at) {
    return _mm256_cvtepu32_epi64(_mm_loadu_si128(reinterpret_cast<const __m128i*>(at)));
}
// Each lane as 16 bits: every choice fits.
VECTOR inline void store_narrow(uint16_t* at, Lanes value) {
    const __m256i packed = _mm256_permute4x64_epi64(_mm256_packus_epi32(value, value), 0x08);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(at), _mm256_castsi256_si128(packed));
}
VECTOR inline Lanes splat32(int32_t value) { return _mm256_set1_epi32(value); }
VECTOR inline Lanes splat64(int64_t value) { return _mm256_set1_epi64x(value); }
VECTOR inline Lanes lane_numbers() { return _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7); }
VECTOR inline Lanes add32(Lanes a, Lanes b) { return _mm256_add_epi32(a, b); }
VECTOR inline Lanes sub32(Lanes a, Lanes b) { return _mm256_sub_epi32(a, b); }
VECTOR inline Lanes mul32(Lanes a, Lanes b) { return _mm256_mullo_epi32(a, b); }
VECTOR inline Lanes min32(Lanes a, Lanes b) { return _mm256_min_epi32(a, b); }
VECTOR inline Lanes max32(Lanes a, Lanes b) { return _mm256_max_epi32(a, b); }
VECTOR inline Lanes min_unsigned32(Lanes a, Lanes b) { return _mm256_min_epu32(a, b); }
VECTOR inline Lanes abs32(Lanes a) { return _mm256_abs_epi32(a); }
VECTOR inline Lanes sign32(Lanes a) { return _mm256_srai_epi32(a, 31); }
VECTOR inline Lanes shift_left32(Lanes a, int bits) { return _mm256_slli_epi32(a, bits); }
VECTOR inline Lanes equal32(Lanes a, Lanes b) { return _mm256_cmpeq_epi32(a, b); }
VECTOR inline Lanes greater32(Lanes a, Lanes b) { return _mm256_cmpgt_epi32(a, b); }
VECTOR inline Lanes add64(Lanes a, Lanes b) { return _mm256_add_epi64(a, b); }
VECTOR inline Lanes greater64(Lanes a, Lanes b) { return _mm256_cmpgt_epi64(a, b); }
VECTOR inline Lanes bits_or(Lanes a, Lanes b) { return _mm256_or_si256(a, b); }
VECTOR inline Lanes bits_and(Lanes a, Lanes b) { return _mm256_and_si256(a, b); }
VECTOR inline Lanes bits_xor(Lanes a, Lanes b) { return _mm256_xor_si256(a, b); }
VECTOR inline Lanes and_not(Lanes a, Lanes b) { return _mm256_andnot_si256(a, b); }                 // b without a
VECTOR inline Lanes blend(Lanes a, Lanes b, Lanes mask) { return _mm256_blendv_epi8(a, b, mask); }  // b where mask
// A mask of 32-bit lanes as two of 64-bit lanes, and back.
VECTOR inline Lanes low_half_wide(Lanes mask) { return _mm256_cvtepi32_epi64(_mm256_castsi256_si128(mask)); }
VECTOR inline Lanes high_half_wide(Lanes mask) { return _mm256_cvtepi32_epi64(_mm256_extracti128_si256(mask, 1)); }
VECTOR inline Lanes narrow(Lanes lo, Lanes hi) { return _mm256_permute4x64_epi64(_mm256_packs_epi32(lo, hi), 0xD8); }

#else

// WebAssembly's 128-bit SIMD: the module is compiled with it throughout.
#define VECTOR

using Lanes = v128_t;
constexpr int VECTOR_LANES = 4;

inline Lanes load(const void* at) { return wasm_v128_load(at); }
inline void store(void* at, Lanes value) { wasm_v128_store(at, value); }
inline Lanes load_wide(const uint32_t* at) { return wasm_u64x2_load32x2(at); }
inline void store_narrow(uint16_t* at, Lanes value) {
    wasm_v128_store64_lane(at, wasm_u16x8_narrow_i32x4(value, value), 0);
}
inline Lanes splat32(int32_t value) { return wasm_i32x4_splat(value); }
inline Lanes splat64(int64_t value) { return wasm_i64x2_splat(value); }
inline Lanes lane_numbers() { return wasm_i32x4_make(0, 1, 2, 3); }
inline Lanes add32(Lanes a, Lanes b) { return wasm_i32x4_add(a, b); }
inline Lanes sub32(Lanes a, Lanes b) { return wasm_i32x4_sub(a, b); }
inline Lanes mul32(Lanes a, Lanes b) { return wasm_i32x4_mul(a, b); }
inline Lanes min32(Lanes a, Lanes b) { return wasm_i32x4_min(a, b); }
inline Lanes max32(Lanes a, Lanes b) { return wasm_i32x4_max(a, b); }
inline Lanes min_unsigned32(Lanes a, Lanes b) { return wasm_u32x4_min(a, b); }
inline Lanes abs32(Lanes a) { return wasm_i32x4_abs(a); }
inline Lanes sign32(Lanes a) { return wasm_i32x4_shr(a, 31); }
inline Lanes shift_left32(Lanes a, int bits) { return wasm_i32x4_shl(a, bits); }
inline Lanes equal32(Lanes a, Lanes b) { return wasm_i32x4_eq(a, b); }
inline Lanes greater32(Lanes a, Lanes b) { return wasm_i32x4_gt(a, b); }
inline Lanes add64(Lanes a, Lanes b) { return wasm_i64x2_add(a, b); }
inline Lanes greater64(Lanes a, Lanes b) { return wasm_i64x2_gt(a, b); }
inline Lanes bits_or(Lanes a, Lanes b) { return wasm_v128_or(a, b); }
inline Lanes bits_and(Lanes a, Lanes b) { return wasm_v128_and(a, b); }
inline Lanes bits_xor(Lanes a, Lanes b) { return wasm_v128_xor(a, b); }
inline Lanes and_not(Lanes a, Lanes b) { return wasm_v128_andnot(b, a); }
inline Lanes blend(Lanes a, Lanes b, Lanes mask) { return wasm_v128_bitselect(b, a, mask); }
inline Lanes low_half_wide(Lanes mask) { return wasm_i64x2_extend_low_i32x4(mask); }
inline Lanes high_half_wide(Lanes mask) { return wasm_i64x2_extend_high_i32x4(mask); }
inline Lanes narrow(Lanes lo, Lanes hi) { return wasm_i32x4_shuffle(lo, hi, 0, 2, 4, 6); }

#endif

constexpr int HALF_LANES = VECTOR_LANES / 2;
// A group of lanes keeps others or not as a whole (keeps_others).
static_assert(OTHERS_GROUP % VECTOR_LANES == 0);

// Destinations' paths, as `Path` but lane by lane: the costs in two halves.
struct PathLanes {
    Lanes cost_lo;
    Lanes cost_hi;
    Lanes predictor;
    Lanes choice;
};

// Which lanes take a change: for the costs' halves and for the rest.
struct LaneMask {
    Lanes lo;
    Lanes hi;
    Lanes whole;
};

VECTOR inline PathLanes blend(const PathLanes& a, const PathLanes& b, const LaneMask& mask) {
    return PathLanes{blend(a.cost_lo, b.cost_lo, mask.lo), blend(a.cost_hi, b.cost_hi, mask.hi),
                     blend(a.predictor, b.predictor, mask.whole), blend(a.choice, b.choice, mask.whole)};
}

// `offer`, a vector of destinations at a time.
template <int COUNT>
VECTOR inline void offer_lanes(PathLanes* paths, const PathLanes& offered, Lanes apart) {
    LaneMask cheaper[COUNT];
    Lanes same[COUNT];
    for (int r = 0; r < COUNT; ++r) {
        cheaper[r].lo = greater64(paths[r].cost_lo, offered.cost_lo);
        cheaper[r].hi = greater64(paths[r].cost_hi, offered.cost_hi);
        cheaper[r].whole = narrow(cheaper[r].lo, cheaper[r].hi);
        same[r] = greater32(apart, abs32(sub32(paths[r].predictor, offered.predictor)));
    }
    for (int r = COUNT - 1; r >= 0; --r) {
        const PathLanes incoming = r > 0 ? blend(offered, paths[r - 1], cheaper[r - 1]) : offered;
        if (r == 0) {
            paths[r] = blend(paths[r], incoming, cheaper[r]);
            continue;
        }
        Lanes kept_before = same[0];
        for (int q = 1; q < r; ++q) kept_before = bits_or(kept_before, same[q]);
        const Lanes take = and_not(kept_before, cheaper[r].whole);
        paths[r] = blend(paths[r], incoming,
                         LaneMask{and_not(low_half_wide(kept_before), cheaper[r].lo),
                                  and_not(high_half_wide(kept_before), cheaper[r].hi), take});
    }
}

// Every move into the destinations of the vector from `g`, for the best
// `KEPT` paths. A move whose sources are all out of the live window offers
// nothing that could get in, so it isn't offered.
template <int KEPT>
VECTOR inline void offer_group(const Trellis& t, const Live& live, int g, PathLanes* paths) {
    const int p = PAD + g;
    const Lanes apart = load(&DELTAS.apart[p]);
    for (int move = 0; move < moves(KEPT); ++move) {
        const int s = p - SOURCE_OFFSET[move];
        const int first = g - SOURCE_OFFSET[move];
        for (int r = 0; r < KEPT; ++r) {
            if (first + VECTOR_LANES - 1 < live_lo(live, r) || first > live_hi(live, r)) continue;
            offer_lanes<KEPT>(
                paths,
                PathLanes{add64(load(t.source_cost[r] + s), load_wide(&t.error[move][r][s])),
                          add64(load(t.source_cost[r] + s + HALF_LANES), load_wide(&t.error[move][r][s + HALF_LANES])),
                          load(&t.reconstructed[move][r][s]), load(&t.choice[move][r][s])},
                apart);
        }
    }
}

// One move of a vector of sources: its error, where it lands, its choice.
struct MoveLanes {
    Lanes error;
    Lanes reconstructed;
    Lanes choice;
};

VECTOR inline MoveLanes blend(const MoveLanes& a, const MoveLanes& b, Lanes mask) {
    return MoveLanes{blend(a.error, b.error, mask), blend(a.reconstructed, b.reconstructed, mask),
                     blend(a.choice, b.choice, mask)};
}

VECTOR inline void store_move(Trellis& t, int move, int r, int p, const MoveLanes& lanes) {
    store(&t.error[move][r][p], lanes.error);
    store(&t.reconstructed[move][r][p], lanes.reconstructed);
    store(&t.choice[move][r][p], lanes.choice);
}

// Offered magnitudes 3 down to 0, each taken on "not above", so a tie goes to
// the lower one as in the portable path; the one a nearer magnitude
// displaces, or the next, is the second.
template <int COUNT>
VECTOR inline void rank_nearer(MoveLanes& nearest, MoveLanes& second, const MoveLanes& offered) {
    const Lanes take = equal32(min_unsigned32(offered.error, nearest.error), offered.error);
    if (COUNT > 1) {
        const Lanes next = equal32(min_unsigned32(offered.error, second.error), offered.error);
        second = blend(blend(second, offered, next), nearest, take);
    }
    nearest = blend(nearest, offered, take);
}

// portable_moves for the vector of sources from `b` of rank r; those outside
// the live window stay unreached.
template <int COUNT>
VECTOR inline void vector_moves_of_group(Trellis& t, int now, int r, int b, const Live& live, Lanes target) {
    const int p = PAD + b;
    const Lanes predictor = load(t.predictor[now][r] + p);
    const Lanes negative = sign32(sub32(target, predictor));
    const Lanes index = add32(splat32(b), lane_numbers());
    const Lanes from = bits_or(bits_or(shift_left32(index, 8), splat32(r << 4)), bits_and(negative, splat32(8)));
    MoveLanes nearest{};
    MoveLanes second{splat32(-1), splat32(0), from};
    for (int m = 7; m >= 0; --m) {
        const Lanes delta = load(&DELTAS.by_magnitude[m][p]);
        const Lanes signed_delta = sub32(bits_xor(delta, negative), negative);
        const Lanes reconstructed = min32(max32(add32(predictor, signed_delta), splat32(-32768)), splat32(32767));
        const Lanes difference = sub32(target, reconstructed);
        const MoveLanes move{mul32(difference, difference),  // exact as unsigned
                             reconstructed, bits_or(from, splat32(m))};
        if (m >= 4) {
            store_move(t, 7 - m, r, p, move);
        } else if (m == 3) {
            nearest = move;
        } else {
            rank_nearer<COUNT>(nearest, second, move);
        }
    }
    store_move(t, NEAREST, r, p, nearest);
    if (COUNT > 1) store_move(t, SECOND_NEAREST, r, p, second);
    const Lanes in =
        bits_and(greater32(index, splat32(live_lo(live, r) - 1)), greater32(splat32(live_hi(live, r) + 1), index));
    const Lanes unreached = splat64(UNREACHED);
    store(t.source_cost[r] + p, blend(unreached, load(t.cost[now][r] + p), low_half_wide(in)));
    store(t.source_cost[r] + p + HALF_LANES,
          blend(unreached, load(t.cost[now][r] + p + HALF_LANES), high_half_wide(in)));
}

template <int COUNT>
VECTOR void vector_moves(Trellis& t, int now, const Live& live, int32_t sample) {
    const Lanes target = splat32(sample);
    for (int r = 0; r < COUNT; ++r) {
        const int end_group = (live_hi(live, r) + VECTOR_LANES) & ~(VECTOR_LANES - 1);
        for (int b = live_lo(live, r) & ~(VECTOR_LANES - 1); b < end_group; b += VECTOR_LANES) {
            vector_moves_of_group<COUNT>(t, now, r, b, live, target);
        }
    }
}

// portable_paths a vector of destinations at a time.
template <int COUNT>
VECTOR void vector_paths(Trellis& t, int next, const Live& live, uint16_t* choices) {
    const Lanes unreached = splat64(UNREACHED);
    PathLanes paths[COUNT];
    for (int g = destination_lo(live.lo) & ~(VECTOR_LANES - 1); g <= destination_hi(live.hi); g += VECTOR_LANES) {
        const int p = PAD + g;
        for (int r = 0; r < COUNT; ++r) paths[r] = PathLanes{unreached, unreached, splat32(0), splat32(0)};
        if (keeps_others(live, g)) {
            offer_group<COUNT>(t, live, g, paths);
        } else {
            offer_group<1>(t, live, g, paths);
        }
        for (int r = 0; r < COUNT; ++r) {
            store(t.cost[next][r] + p, paths[r].cost_lo);
            store(t.cost[next][r] + p + HALF_LANES, paths[r].cost_hi);
            store(t.predictor[next][r] + p, paths[r].predictor);
            store_narrow(choices + r * SPAN + p, paths[r].choice);
        }
    }
}

// step_portable a vector of indices at a time: the same moves, the same order, the same ties.
template <int COUNT>
VECTOR void step_vector(Trellis& t, int now, const Live& live, int32_t sample, uint16_t* choices) {
    vector_moves<COUNT>(t, now, live, sample);
    vector_paths<COUNT>(t, now ^ 1, live, choices);
    settle_edges<COUNT>(t, now ^ 1, live, choices);
    retire_sources<COUNT>(t, live);
}

#undef VECTOR

#endif

// The cheapest index of [lo, hi]; the lowest one on a tie, so the choice is the same everywhere.
int cheapest(const int64_t* cost, int lo, int hi) {
    int best = lo;
    for (int i = lo + 1; i <= hi; ++i) best = cost[PAD + i] < cost[PAD + best] ? i : best;
    return best;
}

// Closes [lo, hi] in on `best` past the indices whose best path costs more
// than the allowance above it, after `coded` codes of the block.
void narrow_to_allowance(const int64_t* cost, int best, size_t coded, int& lo, int& hi) {
    const int64_t least = cost[PAD + best];
    const int64_t limit =
        least + IMA_SEARCH_ALLOWANCE * (least / static_cast<int64_t>(coded) + IMA_SEARCH_ALLOWANCE_FLOOR);
    while (cost[PAD + lo] > limit) ++lo;
    while (cost[PAD + hi] > limit) --hi;
}

using Step = void (*)(Trellis&, int now, const Live& live, int32_t sample, uint16_t* choices);

template <int COUNT>
Step chosen_step(SearchPath path) {
    const bool portable = path == SearchPath::portable || (path == SearchPath::automatic && portable_path_forced());
#ifdef TONEBIN_VECTOR_SEARCH
    if (!portable && vector_search_available()) return step_vector<COUNT>;
#else
    (void)portable;
#endif
    return step_portable<COUNT>;
}

Step chosen_step(SearchPath path, int survivors) {
    switch (survivors) {
        case 1: return chosen_step<1>(path);
        case 2: return chosen_step<2>(path);
        case 3: return chosen_step<3>(path);
        default: return chosen_step<4>(path);
    }
}

// Searches the codes of one block that starts at `first` and holds `codes`
// codes, entering with `step_index` and leaving it at the committed path's
// last index. Writes the block and returns its squared error.
uint64_t search_block(Trellis& t, Step step, const int16_t* first, size_t codes, int& step_index, uint8_t* out) {
    write_ima_block_header(out, first[0], step_index);
    if (codes == 0) return 0;

    // Zeroed so an index no path has reached yet still holds a predictor in
    // range: the step runs over it (its cost keeps it from winning).
    std::fill(&t.cost[0][0][0], &t.cost[0][0][0] + IMA_MAX_SEARCH_SURVIVORS * SPAN, UNREACHED);
    std::fill(&t.predictor[0][0][0], &t.predictor[0][0][0] + IMA_MAX_SEARCH_SURVIVORS * SPAN, 0);
    t.cost[0][0][PAD + step_index] = 0;
    t.predictor[0][0][PAD + step_index] = first[0];
    int best = step_index;
    int lo = step_index;
    int hi = step_index;
    int now = 0;
    for (size_t c = 0; c < codes; ++c) {
        const Live live{lo, hi, std::max(lo, best - IMA_SEARCH_OTHERS_RADIUS),
                        std::min(hi, best + IMA_SEARCH_OTHERS_RADIUS)};
        step(t, now, live, first[1 + c], t.choices_of(c));
        now ^= 1;
        lo = destination_lo(live.lo);
        hi = destination_hi(live.hi);
        best = cheapest(t.cost[now][0], lo, hi);
        narrow_to_allowance(t.cost[now][0], best, c + 1, lo, hi);
    }

    step_index = best;
    uint8_t* code_bytes = out + IMA_BLOCK_HEADER_BYTES;
    std::fill(code_bytes, code_bytes + (codes + 1) / 2, uint8_t{0});
    int index = best;
    int rank = 0;
    for (size_t c = codes; c-- > 0;) {
        const uint16_t choice = t.choices_of(c)[rank * SPAN + PAD + index];
        put_ima_code(code_bytes, c, choice & 15);
        rank = (choice >> 4) & 15;
        index = choice >> 8;
    }
    return static_cast<uint64_t>(t.cost[now][0][PAD + best]);
}

}  // namespace

uint64_t search_ima_blocks(const int16_t* samples, size_t n, uint8_t* out, int survivors, SearchPath path) {
    survivors = std::clamp(survivors, 1, IMA_MAX_SEARCH_SURVIVORS);
    const Step step = chosen_step(path, survivors);
    auto trellis = std::make_unique<Trellis>();
    Trellis& t = *trellis;
    t.survivors = survivors;
    std::fill(&t.cost[0][0][0], &t.cost[0][0][0] + 2 * IMA_MAX_SEARCH_SURVIVORS * SPAN, UNREACHED);
    std::fill(&t.predictor[0][0][0], &t.predictor[0][0][0] + 2 * IMA_MAX_SEARCH_SURVIVORS * SPAN, 0);
    std::fill(&t.source_cost[0][0], &t.source_cost[0][0] + IMA_MAX_SEARCH_SURVIVORS * SPAN, UNREACHED);
    // Room for the longest block, the first: a short sound fills no more than it needs.
    const size_t most_codes = n > 0 ? ima_block_codes(n) : 0;
    t.choices.assign(most_codes * static_cast<size_t>(t.survivors) * SPAN, 0);
    int step_index = 0;
    uint64_t error = 0;
    for (ImaBlock block = first_ima_block(n); block.first < n; block = next_ima_block(block, n)) {
        error += search_block(t, step, samples + block.first, block.codes, step_index, out + block.offset);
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
    uint64_t best_error = search_ima_blocks(samples, n, out);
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
