/*
 * Builds JSON text by appending to one string while a stack of open containers decides the
 * punctuation. A key goes through separate, and a value through begin_value, which separates only
 * inside an array. Both work on the innermost container and its empty flag, so calls must nest: a
 * key before each value in an object, and a close for each open.
 */
#include "common/json.h"

#include <cmath>

#include "common/text.h"

std::string json_string(const std::string& bytes) {
    std::string out = "\"";
    for (size_t i = 0; i < bytes.size(); ++i) {
        const auto byte = static_cast<unsigned char>(bytes[i]);
        if (byte == '"' || byte == '\\') {
            out += '\\';
            out += static_cast<char>(byte);
        } else if (byte < 0x20 || byte == '<' || byte == 0x7F) {
            out += format_text("\\u%04x", byte);
        } else if (byte < 0x80) {
            out += static_cast<char>(byte);
        } else if (const size_t length = utf8_sequence_length(bytes, i)) {
            out.append(bytes, i, length);
            // The loop's own ++i takes the last step past the sequence.
            i += length - 1;
        } else {
            out += format_text("\\u%04x", byte);
        }
    }
    return out + "\"";
}

std::string json_number(double value) {
    if (std::isnan(value)) return "null";
    if (std::isinf(value)) return value > 0 ? "\"inf\"" : "\"-inf\"";
    return format_text("%.10g", value);
}

namespace {

// What goes before a value or a key: the comma after the one before, and the
// container's line break.
void separate(JsonWriter& json) {
    if (json.open.empty()) return;
    JsonOpen& container = json.open.back();
    if (!container.empty) json.text += ',';
    if (container.lines == JsonLines::before_each || (container.lines == JsonLines::after_commas && !container.empty)) {
        json.text += '\n';
    }
    // Cleared only after both tests above, which need to know whether this is the first item.
    container.empty = false;
}

// A value in an array is separated from the one before; in an object its key was.
void begin_value(JsonWriter& json) {
    if (!json.open.empty() && json.open.back().kind == JsonContainer::array) separate(json);
}

}  // namespace

void json_open(JsonWriter& json, JsonContainer kind, JsonLines lines) {
    // Runs before the push, while the parent is still innermost: the comma goes by the parent's
    // flag, and the new container has to start out empty.
    begin_value(json);
    json.text += kind == JsonContainer::object ? '{' : '[';
    json.open.push_back({kind, lines, true});
}

void json_close(JsonWriter& json) {
    // Needs an open container: back() on an empty vector is undefined.
    json.text += json.open.back().kind == JsonContainer::object ? '}' : ']';
    json.open.pop_back();
}

void json_key(JsonWriter& json, const std::string& key) {
    separate(json);
    json.text += json_string(key) + ':';
}

void json_put(JsonWriter& json, const std::string& bytes) {
    begin_value(json);
    json.text += json_string(bytes);
}

// Without this overload a string literal would pick the bool one, since pointer to bool is a
// standard conversion and beats the one to std::string.
void json_put(JsonWriter& json, const char* text) { json_put(json, std::string(text)); }

void json_put(JsonWriter& json, double value) {
    begin_value(json);
    json.text += json_number(value);
}

void json_put(JsonWriter& json, uint64_t value) {
    begin_value(json);
    json.text += std::to_string(value);
}

void json_put(JsonWriter& json, uint32_t value) { json_put(json, uint64_t{value}); }

void json_put(JsonWriter& json, bool value) {
    begin_value(json);
    json.text += value ? "true" : "false";
}

void json_put_null(JsonWriter& json) {
    begin_value(json);
    json.text += "null";
}
