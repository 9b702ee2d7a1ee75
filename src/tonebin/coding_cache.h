// Codings kept by their exact input, so a sound coded once is not coded
// again: the page's workers share theirs this way, each coding a share of a
// run's sounds before one of them packs the whole run.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

// One piece of an input. An input is its whole list of pieces, each compared
// with its own length, so no piece's bytes can pass for another's.
struct InputPiece {
    const void* data;
    size_t size;
};

// Several workers of a run may call both at once.
struct CodingCache {
    // The codes kept for exactly this input, byte for byte, if any.
    std::function<std::optional<std::vector<uint8_t>>(const std::vector<InputPiece>& input)> find;
    // Keeps the codes made for this input.
    std::function<void(const std::vector<InputPiece>& input, const std::vector<uint8_t>& codes)> keep;
};
