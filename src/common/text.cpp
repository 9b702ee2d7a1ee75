#include "common/text.h"

#include <cstdarg>
#include <cstdio>

std::string format_text(const char* pattern, ...) {
    va_list args;
    va_start(args, pattern);
    // Measured first, so the text is made whole however long its names are.
    va_list measured;
    va_copy(measured, args);
    const int length = std::vsnprintf(nullptr, 0, pattern, measured);
    va_end(measured);
    std::string text(length > 0 ? static_cast<size_t>(length) : 0, '\0');
    // The terminating zero goes where std::string keeps its own.
    if (length > 0) std::vsnprintf(&text[0], text.size() + 1, pattern, args);
    va_end(args);
    return text;
}

std::string upper_ascii(std::string text) {
    for (char& c : text) {
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    }
    return text;
}

size_t utf8_sequence_length(const std::string& text, size_t at) {
    const auto byte = [&text](size_t i) { return static_cast<unsigned char>(text[i]); };
    const unsigned char lead = byte(at);
    // F5 to FF lead nothing: they would start code points past U+10FFFF, or the five- and six-byte forms of old.
    const size_t length = lead >= 0xF5 ? 0 : lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC2 ? 2 : 0;
    if (length == 0 || at + length > text.size()) return 0;
    for (size_t i = 1; i < length; ++i) {
        if ((byte(at + i) & 0xC0) != 0x80) return 0;
    }
    // Overlong forms, surrogates and code points past U+10FFFF.
    const unsigned char second = byte(at + 1);
    if ((lead == 0xE0 && second < 0xA0) || (lead == 0xED && second >= 0xA0) || (lead == 0xF0 && second < 0x90) ||
        (lead == 0xF4 && second >= 0x90)) {
        return 0;
    }
    return length;
}

// A terminal takes bytes below 0x20 and 0x7F as commands, and so does a
// terminal set to an 8-bit code page with 0x80 to 0x9F, or a UTF-8 one with
// U+0080 to U+009F: a name could retitle the window or hide text. Backslash
// stays, as every Windows path holds it.
std::string printable_name(const std::string& name) {
    std::string out;
    for (size_t i = 0; i < name.size(); ++i) {
        const auto byte = static_cast<unsigned char>(name[i]);
        const size_t length = byte < 0x80 ? 1 : utf8_sequence_length(name, i);
        // C2 85, which is U+0085, is caught here; C2 A0 is not. Testing the length first ensures
        // that name[i + 1] exists.
        const bool c1_control = length == 2 && byte == 0xC2 && static_cast<unsigned char>(name[i + 1]) < 0xA0;
        if (byte < 0x20 || byte == 0x7F || (length == 0 && byte < 0xA0)) {
            out += format_text("\\x%02X", byte);
        } else if (c1_control) {
            out += format_text("\\x%02X\\x%02X", byte, static_cast<unsigned char>(name[i + 1]));
            ++i;
        } else {
            const size_t taken = length == 0 ? 1 : length;
            out.append(name, i, taken);
            i += taken - 1;
        }
    }
    return out;
}

size_t display_width(const std::string& text) {
    size_t width = 0;
    // Width grows once per pass, while i also skips the rest of a sequence.
    for (size_t i = 0; i < text.size(); ++i, ++width) {
        const size_t length = static_cast<unsigned char>(text[i]) < 0x80 ? 1 : utf8_sequence_length(text, i);
        if (length > 1) i += length - 1;
    }
    return width;
}

std::string count_of(size_t count, const char* one, const char* many) {
    return std::to_string(count) + " " + (count == 1 ? one : many);
}

std::string base64(const uint8_t* bytes, size_t size) {
    static const char DIGITS[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    // Four characters for each group of three bytes, rounded up: 4 bytes give (4 + 2) / 3 * 4 = 8.
    out.reserve((size + 2) / 3 * 4);
    for (size_t i = 0; i < size; i += 3) {
        // Bytes past the end count as zero bits. The single byte 0x4D makes the group 0x4D0000,
        // whose top digits are 19 and 16, so the result is "TQ==".
        const uint32_t group = uint32_t{bytes[i]} << 16 | (i + 1 < size ? uint32_t{bytes[i + 1]} << 8 : 0) |
                               (i + 2 < size ? bytes[i + 2] : 0);
        out += DIGITS[group >> 18];
        out += DIGITS[(group >> 12) & 63];
        out += i + 1 < size ? DIGITS[(group >> 6) & 63] : '=';
        out += i + 2 < size ? DIGITS[group & 63] : '=';
    }
    return out;
}
