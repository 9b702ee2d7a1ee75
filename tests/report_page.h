// Reading the figures tonepak report wrote into its page.
#pragma once

#include <string>

#include "temp_folder.h"

inline const std::string REPORT_DATA_START = "<script id=\"report-data\" type=\"application/json\">";

// The page's data: the JSON document between the data element's tags.
inline std::string report_data(const std::string& page_path) {
    const std::vector<uint8_t> bytes = read_file(page_path);
    const std::string page(bytes.begin(), bytes.end());
    const size_t start = page.find(REPORT_DATA_START);
    if (start == std::string::npos) return "";
    const size_t from = start + REPORT_DATA_START.size();
    return page.substr(from, page.find("</script>", from) - from);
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
    const std::vector<uint8_t> bytes = read_file(page_path);
    const std::string page(bytes.begin(), bytes.end());
    const size_t start = page.find(STATUS_START);
    if (start == std::string::npos) return "";
    const size_t from = start + STATUS_START.size();
    const size_t end = page.find('<', from);
    if (end == std::string::npos) return "";
    return page.substr(from, end - from);
}
