// How many handles the process holds open: a run that ends, however it ends,
// gives back what it opened. Wine answers 0 for every process, so under Wine
// the count holds nothing; Linux's (tests/posix/open_files.h) is the one that
// catches a file left open.
#pragma once

#include "windows_api.h"

#include <cstddef>

inline size_t open_file_count() {
    DWORD count = 0;
    GetProcessHandleCount(GetCurrentProcess(), &count);
    return count;
}
