// The walk of a game's USA folder that decides which files become which
// entries: shared by tonebin and tonepak compare, so both see the same names.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/platform.h"

// A file of 2 GiB or more counts as unreadable: WAV sizes are 32-bit, and the
// whole file is held in memory.
inline constexpr uint64_t MAX_WAV_BYTES = INT32_MAX;

// True for a name ending in ".wav" in any case, with at least one byte before it.
bool ends_with_wav(const std::string& name);

// Upper-cases a to z only, whatever the locale: other bytes, UTF-8 included, stay as they are.
std::string upper_ascii(std::string text);

// Lists the folder's entry names in byte-wise order, so the same folder gives
// the same pack on any file system.
FolderListing list_sorted_folder(const std::string& folder_path, std::vector<std::string>& names);
