// Reading a program's --help as its rows and its sentences, for the tests
// that hold the help against the manual pages and the declarations.
#pragma once

#include <sstream>
#include <string>
#include <utility>
#include <vector>

// Words separated by single spaces, none at either end.
inline std::string squeezed(const std::string& text) {
    std::istringstream words(text);
    std::string out;
    std::string word;
    while (words >> word) out += (out.empty() ? "" : " ") + word;
    return out;
}

struct Help {
    std::vector<std::string> usage;
    std::vector<std::pair<std::string, std::string>> items;  // "  TAG  text", continued at the text's column
    std::vector<std::string> sentences;                      // of the other lines, section heads left out
};

inline Help read_help(const std::string& text) {
    Help help;
    std::istringstream lines(text);
    std::string line;
    std::string prose;
    bool in_item = false;
    while (std::getline(lines, line)) {
        const size_t indent = line.find_first_not_of(' ');
        if (indent == 2) {
            const size_t gap = line.find("  ", 2);
            help.items.push_back({line.substr(2, gap - 2), gap == std::string::npos ? "" : squeezed(line.substr(gap))});
            in_item = true;
        } else if (in_item && indent != std::string::npos && indent > 2) {
            help.items.back().second = squeezed(help.items.back().second + " " + line);
        } else if (help.items.empty() && help.sentences.empty() && prose.empty() && indent != std::string::npos &&
                   (help.usage.empty() || indent > 0)) {
            help.usage.push_back(squeezed(line.rfind("usage: ", 0) == 0 ? line.substr(7) : line));
        } else if (indent == std::string::npos || line.back() == ':') {
            in_item = false;
            prose = squeezed(prose);
        } else {
            prose += " " + line;
        }
    }
    // Sentences end in ". "; each one stands on its own in the page.
    prose = squeezed(prose) + " ";
    for (size_t start = 0, end; (end = prose.find(". ", start)) != std::string::npos; start = end + 2) {
        help.sentences.push_back(prose.substr(start, end + 1 - start));
    }
    return help;
}
