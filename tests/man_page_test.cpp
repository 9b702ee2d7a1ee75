// The manual pages against each program's --help: the same usage, the same
// commands and options with the same words, the same sentences; and pages
// that man renders without a warning.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "help_reading.h"
#include "run_process.h"
#include "test_paths.h"

namespace {

struct ManPage {
    std::string text;                   // every line as man shows its words, joined by single spaces
    std::vector<std::string> synopsis;  // one rendered line per .br
    std::vector<std::pair<std::string, std::string>> items;  // tag and text of each .TP in COMMANDS and OPTIONS
};

// The escapes the pages use, as man shows them.
std::string unescaped(const std::string& line) {
    std::string out;
    for (size_t i = 0; i < line.size(); ++i) {
        if (line[i] != '\\' || i + 1 == line.size()) {
            out += line[i];
            continue;
        }
        const char next = line[++i];
        if (next == '-' || next == 'e') {
            out += next == '-' ? '-' : '\\';
        } else if (next == 'f' && i + 1 < line.size()) {
            ++i;  // a font change shows nothing
        } else if (next == '(' && line.compare(i + 1, 2, "aq") == 0) {
            out += '\'';
            i += 2;
        } else if (next != '&') {
            ADD_FAILURE() << "an escape the test doesn't read: " << line;
        }
    }
    return out;
}

// The arguments of a macro line: words, or quoted strings.
std::vector<std::string> macro_arguments(const std::string& rest) {
    std::vector<std::string> args;
    size_t at = 0;
    while (at < rest.size()) {
        if (rest[at] == ' ') {
            ++at;
        } else if (rest[at] == '"') {
            const size_t end = rest.find('"', at + 1);
            args.push_back(rest.substr(at + 1, end - at - 1));
            at = end == std::string::npos ? rest.size() : end + 1;
        } else {
            const size_t end = std::min(rest.find(' ', at), rest.size());
            args.push_back(rest.substr(at, end - at));
            at = end;
        }
    }
    return args;
}

// What a line shows: font macros as their words, text as it is, other requests as nothing.
std::string shown(const std::string& line) {
    if (line.empty() || line[0] != '.') return unescaped(line);
    const size_t space = std::min(line.find(' '), line.size());
    const std::string macro = line.substr(1, space - 1);
    const std::vector<std::string> args = macro_arguments(line.substr(space));
    std::string out;
    if (macro == "B" || macro == "I") {
        for (const std::string& arg : args) out += (out.empty() ? "" : " ") + arg;
    } else if (macro.size() == 2 && std::string("BIR").find(macro[0]) != std::string::npos &&
               std::string("BIR").find(macro[1]) != std::string::npos) {
        for (const std::string& arg : args) out += arg;  // alternating fonts, no space between
    }
    return unescaped(out);
}

ManPage read_man_page(const std::string& path) {
    std::ifstream file(path);
    EXPECT_TRUE(file) << path;
    ManPage page;
    std::string section;
    std::string line;
    bool tag_next = false;
    bool in_item = false;
    while (std::getline(file, line)) {
        if (line.rfind(".\\\"", 0) == 0) continue;
        const std::string words = shown(line);
        if (line.rfind(".SH ", 0) == 0) section = words.empty() ? line.substr(4) : words;
        if (line.rfind(".SH ", 0) == 0 || line == ".PP" || line == ".TP") {
            page.text += "\n";
            tag_next = line == ".TP";
            in_item = false;
            continue;
        }
        if (section == "SYNOPSIS") {
            if (page.synopsis.empty() || line == ".br") page.synopsis.emplace_back();
            if (line != ".br") page.synopsis.back() = squeezed(page.synopsis.back() + " " + words);
        }
        page.text += " " + words;
        const bool listed = section == "COMMANDS" || section == "OPTIONS";
        if (listed && tag_next) {
            page.items.push_back({squeezed(words), ""});
            in_item = true;
        } else if (in_item) {
            page.items.back().second = squeezed(page.items.back().second + " " + words);
        }
        tag_next = false;
    }
    page.text = squeezed(page.text);
    return page;
}

void expect_page_follows_help(const std::string& page_path, const std::string& program) {
    const ProcessResult result = run_process({program, "--help"});
    ASSERT_EQ(result.status, 0);
    const Help help = read_help(result.out);
    const ManPage page = read_man_page(page_path);
    ASSERT_FALSE(help.usage.empty());
    ASSERT_FALSE(help.items.empty());
    EXPECT_FALSE(help.sentences.empty());
    for (const std::string& usage : help.usage) {
        EXPECT_NE(std::find(page.synopsis.begin(), page.synopsis.end(), usage), page.synopsis.end()) << usage;
    }
    // Every item of the help, in its order, and no other: the page may say more about each.
    ASSERT_EQ(page.items.size(), help.items.size());
    for (size_t i = 0; i < help.items.size(); ++i) {
        EXPECT_NE(help.items[i].second, "") << help.items[i].first << " has no words in the help";
        EXPECT_EQ(page.items[i].first, help.items[i].first);
        EXPECT_EQ(page.items[i].second.substr(0, help.items[i].second.size()), help.items[i].second)
            << help.items[i].first;
    }
    for (const std::string& sentence : help.sentences) {
        EXPECT_NE(page.text.find(sentence), std::string::npos) << sentence;
    }
}

TEST(ManPage, TonebinPageFollowsItsHelp) {
    expect_page_follows_help(std::string(TONEBIN_MAN_DIR) + "/tonebin.1", TONEBIN_PATH);
}

TEST(ManPage, TonepakPageFollowsItsHelp) {
    expect_page_follows_help(std::string(TONEBIN_MAN_DIR) + "/tonepak.1", TONEPAK_PATH);
}

// What man itself would complain about: groff's warnings, mandoc's lint.
TEST(ManPage, PagesRenderWithoutWarnings) {
    const std::string groff = TONEBIN_GROFF;
    const std::string mandoc = TONEBIN_MANDOC;
    if (groff.empty() && mandoc.empty()) {
        GTEST_SKIP()
            << "neither groff nor mandoc was found when the tests were configured (a Windows build never looks)";
    }
    for (const char* page : {"tonebin.1", "tonepak.1"}) {
        const std::string path = std::string(TONEBIN_MAN_DIR) + "/" + page;
        if (!groff.empty()) {
            const ProcessResult result = run_process({groff, "-ww", "-man", "-z", path});
            EXPECT_EQ(result.status, 0) << page;
            EXPECT_EQ(result.err, "") << page;
        }
        if (!mandoc.empty()) {
            const ProcessResult result = run_process({mandoc, "-T", "lint", "-W", "warning", path});
            EXPECT_EQ(result.status, 0) << page;
            EXPECT_EQ(result.out + result.err, "") << page;
        }
    }
    if (groff.empty()) std::printf("groff is not installed: mandoc alone checked the pages\n");
    if (mandoc.empty()) std::printf("mandoc is not installed: groff alone checked the pages\n");
}

}  // namespace
