#pragma once

#include <cstdint>
#include <string>
#include <vector>

// Reads a whole regular file of at most `max_bytes` into `image`. Opens
// without blocking and checks what was opened, so a pipe or a device can't
// stall the caller. Returns false for anything else, for a larger file, for a
// buffer that can't be allocated and for a file that shrinks while read.
bool read_whole_file(const std::string& path, uint64_t max_bytes, std::vector<uint8_t>& image);
