// How many files, folders and pipes the process holds open (Linux's
// /proc/self/fd): a run that ends, however it ends, gives back what it opened.
#pragma once

#include <cstddef>
#include <filesystem>
#include <iterator>

inline size_t open_file_count() {
    // The listing's own descriptor is among them, every time alike.
    return static_cast<size_t>(
        std::distance(std::filesystem::directory_iterator("/proc/self/fd"), std::filesystem::directory_iterator()));
}
