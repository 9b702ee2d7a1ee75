// A search coder for the IMA ADPCM blocks of ima_adpcm.h: the same layout,
// the same block headers (the carried step index, 0 for the first block) and
// the same decoder, only better chosen codes.
#pragma once

#include <cstddef>
#include <cstdint>

// The search keeps every step index alive that may still pay (square and saw
// waves need far ones; the vector path makes them cheap), but an index whose
// best path costs more than the cheapest survivor's by over
// IMA_SEARCH_ALLOWANCE times the block's mean error per sample so far (plus a
// floor, for a block that starts exact) seldom catches up: the window stops
// short of it, which takes a third off the search's time and keeps nearly all
// of its gain. Loud and noisy sounds keep a wider window.
inline constexpr int64_t IMA_SEARCH_ALLOWANCE = 1024;
inline constexpr int64_t IMA_SEARCH_ALLOWANCE_FLOOR = 16;

// Paths kept into each step index, the best ones whose predictors lie apart
// (IMA_SEARCH_APART_SHIFT): they gain where the cheapest path alone loses one
// that would have paid later. Only the best path of each index goes on from
// anywhere in the window; the others go on within IMA_SEARCH_OTHERS_RADIUS of
// the cheapest survivor, where nearly all of their gain is (a wider radius
// gains on loud saws and squares, at a cost the whole run can't afford).
inline constexpr int IMA_SEARCH_SURVIVORS = 3;
inline constexpr int IMA_MAX_SEARCH_SURVIVORS = 4;
inline constexpr int IMA_SEARCH_OTHERS_RADIUS = 2;

// Paths into one index whose predictors lie within a 64th of its step of each
// other count as one, the cheapest: the paths kept then differ enough to part
// ways later. Told apart only when exactly equal, the second path is most of
// the time a near copy of the first.
inline constexpr int IMA_SEARCH_APART_SHIFT = 6;

// The search runs eight step indices at a time where the processor can
// (AVX2, detected at run time), four in the web build (WebAssembly's 128-bit
// SIMD), one at a time elsewhere; every path gives the same codes and error
// bit for bit. `automatic` takes the vector path when there is one, unless
// the environment sets TONEBIN_SEARCH_PATH=portable (for the tests); `vector`
// falls back to the portable path where there isn't one.
enum class SearchPath { automatic, portable, vector };

// Whether this processor runs the vector path.
bool vector_search_available();

// Codes n samples into `out` (ima_coded_size(n) bytes) by a Viterbi search
// over the step index: `survivors` (1 to 4) paths per index, each cost the
// exact squared error of what the decoder will output. Only indices within
// the allowance go on to the next sample. Returns the summed squared error of
// the decoded sound.
uint64_t search_ima_blocks(const int16_t* samples, size_t n, uint8_t* out, int survivors = IMA_SEARCH_SURVIVORS,
                           SearchPath path = SearchPath::automatic);

// The search's codes, or the plain coder's where those decode closer to the
// samples: merging survivors can lose a path the greedy coder keeps. When
// `plain_source` is given (n samples: what the plain run codes instead, such
// as the pair-averaged form of a halved file), the plain coder's codes for it
// are one more candidate, so the result never decodes farther from `samples`
// than the plain run's own. Returns the bytes written, ima_coded_size(n).
size_t encode_ima_blocks_best(const int16_t* samples, size_t n, uint8_t* out, const int16_t* plain_source = nullptr);

// Summed squared difference of two sequences of n samples.
uint64_t squared_error(const int16_t* a, const int16_t* b, size_t n);
