// How many handles the process holds open: a run that ends, however it ends,
// gives back what it opened.
#pragma once

#include <windows.h>

#include <cstddef>

inline size_t open_file_count() {
    DWORD count = 0;
    GetProcessHandleCount(GetCurrentProcess(), &count);
    return count;
}
