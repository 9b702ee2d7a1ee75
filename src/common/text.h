// Text helpers shared by every layer: names are bytes, and what is printed of
// them must be safe on any terminal.
#pragma once

#include <string>

// Lets GCC and Clang check each pattern against its arguments. MinGW names the
// printf family its headers chose, which takes %zu as everywhere else.
#if defined(__MINGW_PRINTF_FORMAT)
#define CHECKED_PRINTF(pattern_index, first_argument) \
    __attribute__((format(__MINGW_PRINTF_FORMAT, pattern_index, first_argument)))
#elif defined(__GNUC__)
#define CHECKED_PRINTF(pattern_index, first_argument) __attribute__((format(printf, pattern_index, first_argument)))
#else
#define CHECKED_PRINTF(pattern_index, first_argument)
#endif

// printf into a string, cut at 255 bytes: for one line of a report.
std::string format_text(const char* pattern, ...) CHECKED_PRINTF(1, 2);

// Upper-cases a to z only, whatever the locale: other bytes, UTF-8 included, stay as they are.
std::string upper_ascii(std::string text);

// A name as safe text: bytes below 0x20, 0x7F and backslash become \xNN.
std::string printable_name(const std::string& name);
