// JSON documents built value by value: the writer places every comma and
// colon, so no caller spells them.
//
//   JsonWriter json;
//   json_open(json, JsonContainer::object);
//   json_key(json, "pack");
//   json_put(json, path);
//   json_close(json);
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// A JSON string literal of the bytes. Valid UTF-8 passes through; any other
// byte becomes the code point of the same value (\u00NN). '<' is escaped too,
// so the text can sit inside an HTML script element.
std::string json_string(const std::string& bytes);

// A JSON number with up to 10 significant digits; infinities, which JSON
// lacks, become the strings "inf" and "-inf", and NaN null.
std::string json_number(double value);

enum class JsonContainer { object, array };

// Where line breaks go inside a container; none by default.
enum class JsonLines {
    none,
    before_each,   // [\n1,\n2]: each value on a line of its own
    after_commas,  // [1,\n2]
};

struct JsonOpen {
    JsonContainer kind;
    JsonLines lines;
    bool empty;  // nothing written in it yet, so no comma before the next
};

struct JsonWriter {
    std::string text;
    std::vector<JsonOpen> open;  // the containers not yet closed, the innermost last
};

void json_open(JsonWriter& json, JsonContainer kind, JsonLines lines = JsonLines::none);
void json_close(JsonWriter& json);

// The name of the next member of the object open innermost.
void json_key(JsonWriter& json, const std::string& key);

// A value: in an array, the next element; in an object, the one for the key just given.
void json_put(JsonWriter& json, const std::string& bytes);
void json_put(JsonWriter& json, const char* text);
void json_put(JsonWriter& json, double value);
void json_put(JsonWriter& json, uint64_t value);
void json_put(JsonWriter& json, uint32_t value);
void json_put(JsonWriter& json, bool value);
void json_put_null(JsonWriter& json);

// A member of the object open innermost: its key, then its value.
template <typename Value>
void json_member(JsonWriter& json, const std::string& key, const Value& value) {
    json_key(json, key);
    json_put(json, value);
}

// A member whose value may be missing: null then.
template <typename Value>
void json_member(JsonWriter& json, const std::string& key, const std::optional<Value>& value) {
    json_key(json, key);
    if (value) {
        json_put(json, *value);
    } else {
        json_put_null(json);
    }
}

// A member whose value is an array of the values, all on its line.
template <typename Value>
void json_member(JsonWriter& json, const std::string& key, const std::vector<Value>& values) {
    json_key(json, key);
    json_open(json, JsonContainer::array);
    for (const Value& value : values) json_put(json, value);
    json_close(json);
}
