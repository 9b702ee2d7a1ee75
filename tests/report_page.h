// Reading the figures tonepak report wrote into its page.
#pragma once

#include <string>

#include "temp_folder.h"

inline const std::string REPORT_DATA_START = "<script id=\"report-data\" type=\"application/json\">";

// The text of the page file between the first `start` and the `end` after it; "" without either.
inline std::string page_text_between(const std::string& page_path, const std::string& start, const std::string& end) {
    const std::vector<uint8_t> bytes = read_file(page_path);
    const std::string page(bytes.begin(), bytes.end());
    const size_t at = page.find(start);
    if (at == std::string::npos) return "";
    const size_t from = at + start.size();
    const size_t to = page.find(end, from);
    if (to == std::string::npos) return "";
    return page.substr(from, to - from);
}

// The page's data: the JSON document between the data element's tags.
inline std::string report_data(const std::string& page_path) {
    return page_text_between(page_path, REPORT_DATA_START, "</script>");
}

// The value of `key` in the first object of `json` from `after` on: up to the next comma or brace.
inline std::string json_field(const std::string& json, const std::string& after, const std::string& key) {
    const size_t object = json.find(after);
    if (object == std::string::npos) return "(no " + after + ")";
    const size_t at = json.find("\"" + key + "\":", object);
    if (at == std::string::npos) return "(no " + key + ")";
    const size_t from = at + key.size() + 3;
    return json.substr(from, json.find_first_of(",}", from) - from);
}

inline const std::string STATUS_START = "<div id=\"status\">";

// What #status says before the page's script has run: its text in the page file.
inline std::string initial_status(const std::string& page_path) {
    return page_text_between(page_path, "<div id=\"status\">", "<");
}
