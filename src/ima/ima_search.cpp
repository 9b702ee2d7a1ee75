#include "ima/ima_search.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <memory>
#include <string_view>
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
constexpr int LANES = 8;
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
    return Path{t.source_cost[rank][p] + t.error[move][rank][p], t.reconstructed[move][rank][p], t.choice[move][rank][p]};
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
// its group of eight draws on the other ranks' live sources (lanes g to g + 7
// draw on g - 8 to g + 8). Elsewhere only the best is kept: the others could
// only be its runners-up, which don't go on from there.
bool keeps_others(const Live& live, int j) {
    const int g = j & ~(LANES - 1);
    return g + 8 >= live.others_lo && g - 8 <= live.others_hi;
}

// Index 0 is reached by the nearest (and second nearest) of 0 to 3 from 0 and from 1; index 88 by
// every magnitude the clamp folds onto it from 80 to 88, source by source,
// magnitudes 4 to 7 (0 to 3 lead down). Both are taken in source order.
template <int COUNT>
void settle_edges(Trellis& t, int next, const Live& live, uint16_t* choices) {
    Path paths[COUNT];
    const auto settle = [&](int to, auto offer_moves) {
        clear<COUNT>(paths);
        const int32_t apart = DELTAS.apart[PAD + to];
        if (keeps_others(live, to)) {
            offer_moves([&](int move, int source) {
                for (int r = 0; r < COUNT; ++r) offer<COUNT>(paths, move_of(t, move, r, source), apart);
            });
        } else {
            offer_moves([&](int move, int source) {
                if (move != SECOND_NEAREST) offer<1>(paths, move_of(t, move, 0, source), apart);
            });
        }
        store_paths<COUNT>(t, next, choices, to, paths);
    };
    if (live.lo <= 1) {
        settle(0, [&](auto take) {
            for (int source = 0; source <= 1; ++source) {
                for (int move = NEAREST; move < moves(COUNT); ++move) take(move, source);
            }
        });
    }
    if (live.hi >= IMA_MAX_STEP_INDEX - 8) {
        settle(IMA_MAX_STEP_INDEX, [&](auto take) {
            for (int source = IMA_MAX_STEP_INDEX - 8; source <= IMA_MAX_STEP_INDEX; ++source) {
                for (int move = NEAREST - 1; move >= 0; --move) {
                    if (IMA_NEXT_INDEX_TABLE[source][MOVE_MAGNITUDE[move]] == IMA_MAX_STEP_INDEX) take(move, source);
                }
            }
        });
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

#ifdef TONEBIN_AVX2_SEARCH

#define AVX2 __attribute__((target("avx2")))

AVX2 inline __m256i load(const void* at) { return _mm256_loadu_si256(static_cast<const __m256i*>(at)); }
AVX2 inline void store(void* at, __m256i value) { _mm256_storeu_si256(static_cast<__m256i*>(at), value); }
AVX2 inline __m256i low_half_wide(__m256i mask) { return _mm256_cvtepi32_epi64(_mm256_castsi256_si128(mask)); }
AVX2 inline __m256i high_half_wide(__m256i mask) { return _mm256_cvtepi32_epi64(_mm256_extracti128_si256(mask, 1)); }

// Eight destinations' paths, as `Path` but lane by lane: the costs in two
// halves of four.
struct PathLanes {
    __m256i cost_lo;
    __m256i cost_hi;
    __m256i predictor;
    __m256i choice;
};

// Which lanes take a change: for the costs' halves and for the rest.
struct LaneMask {
    __m256i lo;
    __m256i hi;
    __m256i whole;
};

AVX2 inline PathLanes blend(const PathLanes& a, const PathLanes& b, const LaneMask& mask) {
    return PathLanes{_mm256_blendv_epi8(a.cost_lo, b.cost_lo, mask.lo), _mm256_blendv_epi8(a.cost_hi, b.cost_hi, mask.hi),
                     _mm256_blendv_epi8(a.predictor, b.predictor, mask.whole),
                     _mm256_blendv_epi8(a.choice, b.choice, mask.whole)};
}

// `offer`, eight destinations at a time.
template <int COUNT>
AVX2 inline void offer_lanes(PathLanes* paths, const PathLanes& offered, __m256i apart) {
    LaneMask cheaper[COUNT];
    __m256i same[COUNT];
    for (int r = 0; r < COUNT; ++r) {
        cheaper[r].lo = _mm256_cmpgt_epi64(paths[r].cost_lo, offered.cost_lo);
        cheaper[r].hi = _mm256_cmpgt_epi64(paths[r].cost_hi, offered.cost_hi);
        cheaper[r].whole = _mm256_permute4x64_epi64(_mm256_packs_epi32(cheaper[r].lo, cheaper[r].hi), 0xD8);
        same[r] = _mm256_cmpgt_epi32(apart, _mm256_abs_epi32(_mm256_sub_epi32(paths[r].predictor, offered.predictor)));
    }
    for (int r = COUNT - 1; r >= 0; --r) {
        const PathLanes incoming = r > 0 ? blend(offered, paths[r - 1], cheaper[r - 1]) : offered;
        if (r == 0) {
            paths[r] = blend(paths[r], incoming, cheaper[r]);
            continue;
        }
        __m256i kept_before = same[0];
        for (int q = 1; q < r; ++q) kept_before = _mm256_or_si256(kept_before, same[q]);
        const __m256i take = _mm256_andnot_si256(kept_before, cheaper[r].whole);
        paths[r] = blend(paths[r], incoming,
                         LaneMask{_mm256_andnot_si256(low_half_wide(kept_before), cheaper[r].lo),
                                  _mm256_andnot_si256(high_half_wide(kept_before), cheaper[r].hi), take});
    }
}

// Every move into the eight destinations from `g`, for the best `KEPT`
// paths. A move whose eight sources are all out of the live window offers
// nothing that could get in, so it isn't offered.
template <int KEPT>
AVX2 inline void offer_group(const Trellis& t, const Live& live, int g, PathLanes* paths) {
    const int p = PAD + g;
    const __m256i apart = load(&DELTAS.apart[p]);
    for (int move = 0; move < moves(KEPT); ++move) {
        const int s = p - SOURCE_OFFSET[move];
        const int first = g - SOURCE_OFFSET[move];
        for (int r = 0; r < KEPT; ++r) {
            if (first + LANES - 1 < live_lo(live, r) || first > live_hi(live, r)) continue;
            const __m128i* error = reinterpret_cast<const __m128i*>(&t.error[move][r][s]);
            offer_lanes<KEPT>(paths, PathLanes{_mm256_add_epi64(load(t.source_cost[r] + s),
                                                                _mm256_cvtepu32_epi64(_mm_loadu_si128(error))),
                                               _mm256_add_epi64(load(t.source_cost[r] + s + 4),
                                                                _mm256_cvtepu32_epi64(_mm_loadu_si128(error + 1))),
                                               load(&t.reconstructed[move][r][s]), load(&t.choice[move][r][s])},
                              apart);
        }
    }
}

// One move of eight sources: its error, where it lands, its choice.
struct MoveLanes {
    __m256i error;
    __m256i reconstructed;
    __m256i choice;
};

AVX2 inline MoveLanes blend(const MoveLanes& a, const MoveLanes& b, __m256i mask) {
    return MoveLanes{_mm256_blendv_epi8(a.error, b.error, mask), _mm256_blendv_epi8(a.reconstructed, b.reconstructed, mask),
                     _mm256_blendv_epi8(a.choice, b.choice, mask)};
}

AVX2 inline void store_move(Trellis& t, int move, int r, int p, const MoveLanes& lanes) {
    store(&t.error[move][r][p], lanes.error);
    store(&t.reconstructed[move][r][p], lanes.reconstructed);
    store(&t.choice[move][r][p], lanes.choice);
}

// Offered magnitudes 3 down to 0, each taken on "not above", so a tie goes to
// the lower one as in the portable path; the one a nearer magnitude
// displaces, or the next, is the second.
template <int COUNT>
AVX2 inline void rank_nearer(MoveLanes& nearest, MoveLanes& second, const MoveLanes& offered) {
    const __m256i take = _mm256_cmpeq_epi32(_mm256_min_epu32(offered.error, nearest.error), offered.error);
    if (COUNT > 1) {
        const __m256i next = _mm256_cmpeq_epi32(_mm256_min_epu32(offered.error, second.error), offered.error);
        second = blend(blend(second, offered, next), nearest, take);
    }
    nearest = blend(nearest, offered, take);
}

// portable_moves for the eight sources from `b` of rank r; those outside the
// live window stay unreached.
template <int COUNT>
AVX2 inline void vector_moves_of_group(Trellis& t, int now, int r, int b, const Live& live, __m256i target) {
    const int p = PAD + b;
    const __m256i lane = _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7);
    const __m256i predictor = load(t.predictor[now][r] + p);
    const __m256i negative = _mm256_srai_epi32(_mm256_sub_epi32(target, predictor), 31);
    const __m256i index = _mm256_add_epi32(_mm256_set1_epi32(b), lane);
    const __m256i from = _mm256_or_si256(_mm256_or_si256(_mm256_slli_epi32(index, 8), _mm256_set1_epi32(r << 4)),
                                         _mm256_and_si256(negative, _mm256_set1_epi32(8)));
    MoveLanes nearest{};
    MoveLanes second{_mm256_set1_epi32(-1), _mm256_setzero_si256(), from};
    for (int m = 7; m >= 0; --m) {
        const __m256i delta = load(&DELTAS.by_magnitude[m][p]);
        const __m256i signed_delta = _mm256_sub_epi32(_mm256_xor_si256(delta, negative), negative);
        const __m256i reconstructed = _mm256_min_epi32(
            _mm256_max_epi32(_mm256_add_epi32(predictor, signed_delta), _mm256_set1_epi32(-32768)), _mm256_set1_epi32(32767));
        const __m256i difference = _mm256_sub_epi32(target, reconstructed);
        const MoveLanes move{_mm256_mullo_epi32(difference, difference),  // exact as unsigned
                             reconstructed, _mm256_or_si256(from, _mm256_set1_epi32(m))};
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
    const __m256i in = _mm256_and_si256(_mm256_cmpgt_epi32(index, _mm256_set1_epi32(live_lo(live, r) - 1)),
                                        _mm256_cmpgt_epi32(_mm256_set1_epi32(live_hi(live, r) + 1), index));
    const __m256i unreached = _mm256_set1_epi64x(UNREACHED);
    store(t.source_cost[r] + p, _mm256_blendv_epi8(unreached, load(t.cost[now][r] + p), low_half_wide(in)));
    store(t.source_cost[r] + p + 4, _mm256_blendv_epi8(unreached, load(t.cost[now][r] + p + 4), high_half_wide(in)));
}

template <int COUNT>
AVX2 void vector_moves(Trellis& t, int now, const Live& live, int32_t sample) {
    const __m256i target = _mm256_set1_epi32(sample);
    for (int r = 0; r < COUNT; ++r) {
        const int end_group = (live_hi(live, r) + LANES) & ~(LANES - 1);
        for (int b = live_lo(live, r) & ~(LANES - 1); b < end_group; b += LANES) {
            vector_moves_of_group<COUNT>(t, now, r, b, live, target);
        }
    }
}

// portable_paths eight destinations at a time.
template <int COUNT>
AVX2 void vector_paths(Trellis& t, int next, const Live& live, uint16_t* choices) {
    const __m256i unreached = _mm256_set1_epi64x(UNREACHED);
    PathLanes paths[COUNT];
    for (int g = destination_lo(live.lo) & ~(LANES - 1); g <= destination_hi(live.hi); g += LANES) {
        const int p = PAD + g;
        for (int r = 0; r < COUNT; ++r) paths[r] = PathLanes{unreached, unreached, _mm256_setzero_si256(), _mm256_setzero_si256()};
        if (keeps_others(live, g)) {
            offer_group<COUNT>(t, live, g, paths);
        } else {
            offer_group<1>(t, live, g, paths);
        }
        for (int r = 0; r < COUNT; ++r) {
            store(t.cost[next][r] + p, paths[r].cost_lo);
            store(t.cost[next][r] + p + 4, paths[r].cost_hi);
            store(t.predictor[next][r] + p, paths[r].predictor);
            const __m256i packed = _mm256_permute4x64_epi64(_mm256_packus_epi32(paths[r].choice, paths[r].choice), 0x08);
            _mm_storeu_si128(reinterpret_cast<__m128i*>(choices + r * SPAN + p), _mm256_castsi256_si128(packed));
        }
    }
}

// step_portable eight indices at a time: the same moves, the same order, the same ties.
template <int COUNT>
AVX2 void step_vector(Trellis& t, int now, const Live& live, int32_t sample, uint16_t* choices) {
    vector_moves<COUNT>(t, now, live, sample);
    vector_paths<COUNT>(t, now ^ 1, live, choices);
    settle_edges<COUNT>(t, now ^ 1, live, choices);
    retire_sources<COUNT>(t, live);
}

#undef AVX2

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
#ifdef TONEBIN_AVX2_SEARCH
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
        const Live live{lo, hi, std::max(lo, best - IMA_SEARCH_OTHERS_RADIUS), std::min(hi, best + IMA_SEARCH_OTHERS_RADIUS)};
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
