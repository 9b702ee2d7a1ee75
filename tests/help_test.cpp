// The help as both programs make it from their declarations: the rows'
// columns, the operand counts read from a usage, every command and option
// in the help with its text, and tonebin's options as the page gets them.
#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "command_line/command_line.h"
#include "devtools_reply.h"
#include "help_reading.h"
#include "run_process.h"
#include "test_paths.h"
#include "tonebin/options.h"
#include "tonepak/commands.h"

namespace {

// Tags start at column 2 and texts at column 19. "--reuse OLD.PAK" has 15 characters, so 2 + 15 +
// 2 just reaches the text column. One character more would leave a single space, so the text moves
// to the next line.
TEST(HelpText, RowsKeepTheirColumns) {
    const struct {
        const char* what;
        HelpRow row;
        std::string text;
    } cases[] = {
        {"a short tag", {"--json", "one line"}, "  --json           one line\n"},
        {"the longest tag beside its text", {"--reuse OLD.PAK", "keep"}, "  --reuse OLD.PAK  keep\n"},
        {"a tag one longer", {"compare PACK USA", "each"}, "  compare PACK USA\n                   each\n"},
        {"further lines",
         {"--best", "better\nslower\nstill"},
         "  --best           better\n                   slower\n                   still\n"},
        {"a long tag and further lines",
         {"extract PACK OUTDIR [NAME ...]", "every\nentry"},
         "  extract PACK OUTDIR [NAME ...]\n                   every\n                   entry\n"},
    };
    // Each row goes in as a list of one, so no other row can affect its columns.
    for (const auto& c : cases) EXPECT_EQ(help_rows({c.row}), c.text) << c.what;
}

// A bare word raises both counts and a bracketed one the maximum only: "PACK [USA] OUT.html" gives
// 2 to 3. An "..." inside the brackets lifts the maximum to SIZE_MAX. Extra spaces make no words.
TEST(HelpText, OperandCountsFollowTheUsageWords) {
    const struct {
        const char* operands;
        size_t min;
        size_t max;
    } cases[] = {
        {"", 0, 0},          {"PACK", 1, 1},
        {"PACK USA", 2, 2},  {"PACK [USA] OUT.html", 2, 3},
        {"[USA]", 0, 1},     {"PACK OUTDIR [NAME ...]", 2, SIZE_MAX},
        {"[A] [B] C", 1, 3}, {"  PACK   OUT  ", 2, 2},
    };
    for (const auto& c : cases) {
        const OperandCount count = operand_count(c.operands);
        EXPECT_EQ(count.min, c.min) << c.operands;
        EXPECT_EQ(count.max, c.max) << c.operands;
    }
}

// The text of the help's row for `tag`; nothing when the help has no such row.
std::optional<std::string> row_text(const Help& help, const std::string& tag) {
    for (const auto& [item, text] : help.items) {
        if (item == tag) return text;
    }
    // Kept apart from an empty text, so that a caller can tell a missing row from one without
    // words.
    return std::nullopt;
}

// A help row missing, or one without words, leaves the user guessing.
TEST(HelpText, EveryTonepakCommandAndOptionHasItsRows) {
    // Without arguments the program prints its usage to standard error, which is searched below
    // for every declared usage line.
    const ProcessResult usage = run_process({TONEPAK_PATH});
    const ProcessResult result = run_process({TONEPAK_PATH, "--help"});
    ASSERT_EQ(result.status, 0);
    const Help help = read_help(result.out);
    for (const Command& command : tonepak_commands()) {
        EXPECT_FALSE(command.usage.empty()) << command.name;
        EXPECT_FALSE(command.help.empty()) << command.name;
        for (const UsageLine& line : command.usage) {
            // The space before and the line break after make the operands match only at the end of
            // a usage line, not as the beginning of a longer one.
            const std::string operands = std::string(" ") + line.operands + "\n";
            // The search for the operands starts at the command's first usage line, so an earlier
            // command's line can't satisfy it.
            const size_t start = usage.err.find(std::string("tonepak ") + command.name + " ");
            EXPECT_NE(start, std::string::npos) << command.name;
            EXPECT_NE(usage.err.find(operands, start), std::string::npos) << command.name << operands;
        }
        for (const CommandHelp& row : command.help) {
            const std::string tag = std::string(command.name) + " " + row.operands;
            const std::optional<std::string> text = row_text(help, tag);
            // Must stop the test here, since the text is dereferenced next.
            ASSERT_TRUE(text) << tag;
            EXPECT_NE(*text, "") << tag;
            // read_help joins continued lines with single spaces, so the declared text, which may
            // have line breaks, is squeezed the same way before they are compared.
            EXPECT_EQ(*text, squeezed(row.text)) << tag;
        }
        // An option that several commands declare is checked once for each, and its one row must
        // name them all.
        for (const OptionSpec& option : command.options) {
            const std::optional<std::string> text = row_text(help, option_shown(option));
            ASSERT_TRUE(text) << option.name;
            // Led by the commands that take it: "list, check, compare: ..."
            const size_t lead = text->find(": ");
            ASSERT_NE(lead, std::string::npos) << option.name;
            EXPECT_NE(text->substr(0, lead).find(command.name), std::string::npos)
                << option.name << " " << command.name;
            // Skips the colon and its space. The first ": " ends the lead, so later colons in the
            // help text do no harm.
            EXPECT_EQ(text->substr(lead + 2), squeezed(option.help)) << option.name;
            EXPECT_NE(squeezed(option.help), "") << option.name;
        }
    }
}

// The array's elements; nothing past a malformed one.
std::vector<std::string_view> json_elements(std::string_view array) {
    // The elements are views into the caller's text, which must outlive them. For "[1, 2]" the
    // loop takes "1" at 1, steps over the comma and the space to 4, takes "2" and stops at the
    // bracket.
    std::vector<std::string_view> elements;
    size_t at = json_skip_space(array, 0);
    // Text that is no array gives an empty list, which the caller notices by its count.
    if (at >= array.size() || array[at] != '[') return elements;
    at = json_skip_space(array, at + 1);
    while (at < array.size() && array[at] != ']') {
        const std::optional<size_t> end = json_value_end(array, at);
        if (!end) return elements;
        elements.push_back(array.substr(at, *end - at));
        at = json_skip_space(array, *end);
        if (at < array.size() && array[at] == ',') at = json_skip_space(array, at + 1);
    }
    return elements;
}

std::string json_text(std::string_view object, std::string_view key) {
    const std::optional<std::string_view> literal = json_member_text(object, key);
    // A missing key or a value that isn't a string comes back as a text in parentheses, so a
    // comparison with the expected words fails and shows the reason.
    if (!literal) return "(no " + std::string(key) + ")";
    return json_string_value(*literal).value_or("(not a string)");
}

// The page offers what --help lists, in its order and with its words: an
// option added to tonebin reaches the page from its declaration.
TEST(PageOptions, AreTonebinsOptionsAsItsHelpListsThem) {
    const ProcessResult result = run_process({TONEBIN_PATH, "--help"});
    ASSERT_EQ(result.status, 0);
    const Help help = read_help(result.out);
    std::vector<std::string> tags;  // the option rows, up to those every program has
    for (const auto& [tag, text] : help.items) {
        // tonebin's own options come before the "--" row, so the order of the help's rows matters
        // here.
        if (tag == "--") break;
        tags.push_back(tag);
    }
    // Named rather than passed on directly, because the views in `options` point into it.
    const std::string json = page_options_json();
    const std::vector<std::string_view> options = json_elements(json);
    // Must hold before the loop, which uses one index for both lists.
    ASSERT_EQ(options.size(), tags.size()) << json;
    size_t offered = 0;
    for (size_t i = 0; i < tags.size(); ++i) {
        const std::string_view option = options[i];
        const std::string value = json_text(option, "value");
        const std::string word = json_text(option, "value_word");
        // An option that takes a value is listed with its word: "--reuse" and "OLD.PAK" give
        // "--reuse OLD.PAK". One whose value is "none" is listed by its name alone.
        EXPECT_EQ(json_text(option, "name") + (value == "none" ? "" : " " + word), tags[i]) << option;
        EXPECT_EQ(value == "none", word.empty()) << option;
        EXPECT_EQ(json_text(option, "help"), *row_text(help, tags[i])) << option;
        const std::string_view page = json_member_text(option, "page").value_or("");
        // A null page marks an option that the page doesn't offer. Its name and help have been
        // checked by then; only the label and the tick are passed over.
        if (page == "null") continue;
        ++offered;
        EXPECT_NE(json_text(page, "label"), "") << option;
        // Taken as raw JSON text, so a quoted "true" would keep its quotes and fail.
        const std::string ticked(json_member_text(page, "ticked").value_or(""));
        EXPECT_TRUE(ticked == "true" || ticked == "false") << option;
    }
    // If every option had a null page, the checks on label and tick would never have run.
    EXPECT_GT(offered, 0u) << json;
}

}  // namespace
