// What the page asks of a run beyond what a system gives it: the progress
// shown beside the messages (its streams are not terminals), the codings
// its several workers share, and an account of what the run did, as facts
// the page puts in its own words. The page runs one instance of the program per
// worker, each synchronous: helpers code shares of a run's sounds first, then
// one instance packs, taking a helper's result wherever the input is the same
// byte for byte. On other systems these cost nothing.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// One piece of a result's input; a result is shared for the whole list of
// pieces, each compared with its own length.
struct InputPiece {
    const void* data;
    size_t size;
};

#ifdef __EMSCRIPTEN__

void show_progress(size_t done, size_t total);

// Whether the page shares results in this instance; without it, no input is put together.
bool results_are_shared();

// A result another instance left for exactly this input, if there is one.
std::optional<std::vector<uint8_t>> shared_result(const std::vector<InputPiece>& input);

// Leaves this instance's result for the one that packs.
void share_result(const std::vector<InputPiece>& input, const std::vector<uint8_t>& result);

// Whether the page takes an account of this run; without it, none is written.
bool page_takes_account();

// Hands the page the run's account, a JSON object each program defines.
void give_account(const std::string& json);

#else

inline void show_progress(size_t, size_t) {}
inline bool results_are_shared() { return false; }
inline std::optional<std::vector<uint8_t>> shared_result(const std::vector<InputPiece>&) { return std::nullopt; }
inline void share_result(const std::vector<InputPiece>&, const std::vector<uint8_t>&) {}
inline bool page_takes_account() { return false; }
inline void give_account(const std::string&) {}

#endif
