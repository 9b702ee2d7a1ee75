// Text helpers shared by every layer: names are bytes, and what is printed of
// them must be safe on any terminal.
#pragma once

#include <cstddef>
#include <cstdint>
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

// printf into a string, however long.
std::string format_text(const char* pattern, ...) CHECKED_PRINTF(1, 2);

// Upper-cases a to z only, whatever the locale: other bytes, UTF-8 included, stay as they are.
std::string upper_ascii(std::string text);

// Length of the valid UTF-8 sequence at `at` (a lead byte of 0x80 or more):
// 2 to 4, or 0 for a byte that starts none (overlong forms, surrogates and
// code points past U+10FFFF included).
size_t utf8_sequence_length(const std::string& text, size_t at);

// A name or path as it may be shown on a terminal: control bytes (below 0x20,
// 0x7F, and the C1 controls 0x80 to 0x9F, alone or as UTF-8) become \xNN;
// valid UTF-8 text and other bytes stay as they are.
std::string printable_name(const std::string& name);

// How many columns a terminal gives the text: one per code point of valid
// UTF-8, one per other byte. For names made printable, so no control byte is left.
size_t display_width(const std::string& text);

// "1 sound", "2 sounds": the count and the noun that goes with it.
std::string count_of(size_t count, const char* one, const char* many);

// Standard base64 with padding.
std::string base64(const uint8_t* bytes, size_t size);
