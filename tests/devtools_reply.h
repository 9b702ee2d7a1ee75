// Reading what Chromium sends over the DevTools protocol: JSON text, and the
// base64 of a screenshot in it. Every read checks its bounds first, so a reply
// cut short or malformed gives nothing rather than a read past its end.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

inline size_t json_skip_space(std::string_view text, size_t at) {
    while (at < text.size() && (text[at] == ' ' || text[at] == '\t' || text[at] == '\n' || text[at] == '\r')) ++at;
    return at;
}

// The index just past the string literal whose opening quote is at `at`.
inline std::optional<size_t> json_string_end(std::string_view text, size_t at) {
    for (size_t i = at + 1; i < text.size(); ++i) {
        if (text[i] == '\\') {
            ++i;  // the escaped character, which may be a quote
        } else if (text[i] == '"') {
            return i + 1;
        }
    }
    return std::nullopt;
}

// The index just past the JSON value at `at`. Containers are matched by depth
// and strings by their escapes; what is inside them is left unchecked.
inline std::optional<size_t> json_value_end(std::string_view text, size_t at) {
    if (at >= text.size()) return std::nullopt;
    if (text[at] == '"') return json_string_end(text, at);
    if (text[at] == '{' || text[at] == '[') {
        size_t depth = 0;
        for (size_t i = at; i < text.size(); ++i) {
            if (text[i] == '"') {
                const std::optional<size_t> end = json_string_end(text, i);
                if (!end) return std::nullopt;
                i = *end - 1;
            } else if (text[i] == '{' || text[i] == '[') {
                ++depth;
            } else if ((text[i] == '}' || text[i] == ']') && --depth == 0) {
                return i + 1;
            }
        }
        return std::nullopt;
    }
    // A number, true, false or null: up to the next delimiter.
    size_t end = at;
    while (end < text.size() && std::string_view(",}] \t\r\n").find(text[end]) == std::string_view::npos) ++end;
    if (end == at) return std::nullopt;
    return end;
}

// Four hex digits at `at`, all before `end`.
inline std::optional<uint32_t> json_hex4(std::string_view text, size_t at, size_t end) {
    if (at > end || end - at < 4) return std::nullopt;
    uint32_t value = 0;
    for (size_t i = at; i < at + 4; ++i) {
        const char c = text[i];
        const int digit = c >= '0' && c <= '9'   ? c - '0'
                          : c >= 'a' && c <= 'f' ? c - 'a' + 10
                          : c >= 'A' && c <= 'F' ? c - 'A' + 10
                                                 : -1;
        if (digit < 0) return std::nullopt;
        value = value << 4 | static_cast<uint32_t>(digit);
    }
    return value;
}

inline void append_utf8(std::string& out, uint32_t code_point) {
    if (code_point < 0x80) {
        out += static_cast<char>(code_point);
    } else if (code_point < 0x800) {
        out += static_cast<char>(0xC0 | code_point >> 6);
        out += static_cast<char>(0x80 | (code_point & 0x3F));
    } else if (code_point < 0x10000) {
        out += static_cast<char>(0xE0 | code_point >> 12);
        out += static_cast<char>(0x80 | (code_point >> 6 & 0x3F));
        out += static_cast<char>(0x80 | (code_point & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | code_point >> 18);
        out += static_cast<char>(0x80 | (code_point >> 12 & 0x3F));
        out += static_cast<char>(0x80 | (code_point >> 6 & 0x3F));
        out += static_cast<char>(0x80 | (code_point & 0x3F));
    }
}

// The text of a JSON string literal, its escapes undone and \u code points
// written as UTF-8; nothing unless `literal` is exactly one well-formed string.
inline std::optional<std::string> json_string_value(std::string_view literal) {
    if (literal.size() < 2 || literal.front() != '"' || literal.back() != '"') return std::nullopt;
    const size_t end = literal.size() - 1;  // the closing quote
    std::string text;
    for (size_t i = 1; i < end; ++i) {
        if (literal[i] == '"') return std::nullopt;
        if (literal[i] != '\\') {
            text += literal[i];
            continue;
        }
        if (++i >= end) return std::nullopt;  // the closing quote was escaped
        switch (literal[i]) {
            case '"': text += '"'; break;
            case '\\': text += '\\'; break;
            case '/': text += '/'; break;
            case 'b': text += '\b'; break;
            case 'f': text += '\f'; break;
            case 'n': text += '\n'; break;
            case 'r': text += '\r'; break;
            case 't': text += '\t'; break;
            case 'u': {
                std::optional<uint32_t> code_point = json_hex4(literal, i + 1, end);
                if (!code_point || (*code_point >= 0xDC00 && *code_point < 0xE000)) return std::nullopt;
                i += 4;
                if (*code_point >= 0xD800 && *code_point < 0xDC00) {
                    // A high surrogate: its low half must follow as \uDC00 to \uDFFF.
                    if (end - i < 3 || literal[i + 1] != '\\' || literal[i + 2] != 'u') return std::nullopt;
                    const std::optional<uint32_t> low = json_hex4(literal, i + 3, end);
                    if (!low || *low < 0xDC00 || *low >= 0xE000) return std::nullopt;
                    code_point = 0x10000 + ((*code_point - 0xD800) << 10) + (*low - 0xDC00);
                    i += 6;
                }
                append_utf8(text, *code_point);
                break;
            }
            default: return std::nullopt;
        }
    }
    return text;
}

// The text of the value of `key` among the members of the JSON object
// `object` (not those of objects inside it); nothing when it has no such
// member, or is malformed before it.
inline std::optional<std::string_view> json_member_text(std::string_view object, std::string_view key) {
    size_t at = json_skip_space(object, 0);
    if (at >= object.size() || object[at] != '{') return std::nullopt;
    at = json_skip_space(object, at + 1);
    while (at < object.size() && object[at] == '"') {
        const std::optional<size_t> key_end = json_string_end(object, at);
        if (!key_end) return std::nullopt;
        const std::optional<std::string> name = json_string_value(object.substr(at, *key_end - at));
        at = json_skip_space(object, *key_end);
        if (!name || at >= object.size() || object[at] != ':') return std::nullopt;
        const size_t value_at = json_skip_space(object, at + 1);
        const std::optional<size_t> value_end = json_value_end(object, value_at);
        if (!value_end) return std::nullopt;
        if (*name == key) return object.substr(value_at, *value_end - value_at);
        at = json_skip_space(object, *value_end);
        if (at >= object.size() || object[at] != ',') return std::nullopt;
        at = json_skip_space(object, at + 1);
    }
    return std::nullopt;
}

// The bytes of standard base64 with padding; nothing for any other text.
inline std::optional<std::vector<uint8_t>> base64_bytes(std::string_view text) {
    if (text.size() % 4 != 0) return std::nullopt;
    std::vector<uint8_t> bytes;
    bytes.reserve(text.size() / 4 * 3);
    for (size_t at = 0; at < text.size(); at += 4) {
        const bool last = at + 4 == text.size();
        uint32_t group = 0;
        size_t padding = 0;
        for (size_t k = 0; k < 4; ++k) {
            const char c = text[at + k];
            int sextet = c >= 'A' && c <= 'Z'   ? c - 'A'
                         : c >= 'a' && c <= 'z' ? c - 'a' + 26
                         : c >= '0' && c <= '9' ? c - '0' + 52
                         : c == '+'             ? 62
                         : c == '/'             ? 63
                                                : -1;
            if (c == '=' && last && k >= 2) {
                ++padding;
                sextet = 0;
            } else if (sextet < 0 || padding > 0) {
                return std::nullopt;
            }
            group = group << 6 | static_cast<uint32_t>(sextet);
        }
        bytes.push_back(static_cast<uint8_t>(group >> 16));
        if (padding < 2) bytes.push_back(static_cast<uint8_t>(group >> 8));
        if (padding < 1) bytes.push_back(static_cast<uint8_t>(group));
    }
    return bytes;
}
