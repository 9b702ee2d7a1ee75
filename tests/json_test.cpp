// The JSON writer of list, check, compare and the report page: string
// escapes, numbers, and where commas, colons and line breaks go; then the
// documents list, check and compare write with it.
#include <gtest/gtest.h>

#include <functional>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "common/json.h"
#include "common/text.h"
#include "game_folder.h"
#include "tonepak_run.h"

namespace {

// Checks JSON output from the smallest piece upward: single strings and numbers first, then the
// writer's punctuation, then whole documents printed by the program. The first tests compare
// tables of inputs with the exact text expected. The last one builds a pack from a small game
// folder, then changes the folder and copies of the pack between runs, so its steps depend on
// their order. Expected text is compared byte for byte, so a changed space, line break or digit
// fails a test even where the JSON would still mean the same.
const double INF = std::numeric_limits<double>::infinity();

TEST(Json, StringsAreValidWhateverTheNameBytes) {
    struct Case {
        std::string bytes;
        std::string json;
    };
    // The control bytes are given with their length, 7, because a string made from a bare literal
    // would end at its leading zero byte.
    const Case cases[] = {
        {"SOUND/A.WAV", "\"SOUND/A.WAV\""},
        {"", "\"\""},
        {"a\"b\\c", "\"a\\\"b\\\\c\""},
        {std::string("\0\x01\x08\x09\x0A\x0D\x1F", 7), "\"\\u0000\\u0001\\u0008\\u0009\\u000a\\u000d\\u001f\""},
        {" ~\x7F", "\" ~\\u007f\""},
        // No '<' is left, so no text can end the page's data element or open a comment in it.
        {"</script>", "\"\\u003c/script>\""},
        {"</SCRIPT><!--<script>", "\"\\u003c/SCRIPT>\\u003c!--\\u003cscript>\""},
        {"EXPLOSI\xC3\x93N", "\"EXPLOSI\xC3\x93N\""},  // UTF-8 stays
        {"\xC2\x80\xE2\x82\xAC\xF0\x9F\x94\x8A\xF4\x8F\xBF\xBF",
         "\"\xC2\x80\xE2\x82\xAC\xF0\x9F\x94\x8A\xF4\x8F\xBF\xBF\""},
        {"A\xC3", "\"A\\u00c3\""},                                 // cut short
        {"\xC3\"", "\"\\u00c3\\\"\""},                             // cut short by a quote, which is still escaped
        {"\xE2\x28\xA1", "\"\\u00e2(\\u00a1\""},                   // a lead byte without its continuation
        {"\xC0\xAF", "\"\\u00c0\\u00af\""},                        // overlong
        {"\xED\xA0\x80", "\"\\u00ed\\u00a0\\u0080\""},             // a surrogate
        {"\xF4\x90\x80\x80", "\"\\u00f4\\u0090\\u0080\\u0080\""},  // past U+10FFFF
        {"\x80\xFF", "\"\\u0080\\u00ff\""},
    };
    for (const Case& c : cases) EXPECT_EQ(json_string(c.bytes), c.json) << printable_name(c.bytes);
}

// JSON has no literal for an infinity or a NaN, so the first become strings and the second null.
// The ten digits are significant ones, not decimal places: 1/22050 keeps 4.535147392 and moves its
// size into the exponent.
TEST(Json, NumbersHaveTenDigitsAndNoInfinities) {
    EXPECT_EQ(json_number(INF), "\"inf\"");
    EXPECT_EQ(json_number(-INF), "\"-inf\"");
    EXPECT_EQ(json_number(std::numeric_limits<double>::quiet_NaN()), "null");
    EXPECT_EQ(json_number(0.25), "0.25");
    EXPECT_EQ(json_number(-6), "-6");
    EXPECT_EQ(json_number(1.0 / 3), "0.3333333333");
    EXPECT_EQ(json_number(1.0 / 22050), "4.535147392e-05");
}

TEST(Json, WriterPlacesEachCommaColonAndLineBreakOnce) {
    struct Case {
        const char* name;
        // A std::function, since some of the cases capture the helper below and others capture
        // nothing.
        std::function<void(JsonWriter&)> write;
        std::string json;
    };
    // Writes the array 1 to count in the given line style; a count of 0 opens and closes it with
    // nothing between.
    const auto numbers = [](JsonWriter& json, JsonLines lines, uint64_t count) {
        json_open(json, JsonContainer::array, lines);
        for (uint64_t i = 1; i <= count; ++i) json_put(json, i);
        json_close(json);
    };
    // The two line styles differ at the first element: for three numbers before_each gives a break
    // after "[" as well, after_commas just the two that follow commas. Neither puts a break before
    // the closing bracket.
    const Case cases[] = {
        {"empty object",
         [](JsonWriter& json) {
             json_open(json, JsonContainer::object);
             json_close(json);
         },
         "{}"},
        {"empty array", [&](JsonWriter& json) { numbers(json, JsonLines::none, 0); }, "[]"},
        {"one element", [&](JsonWriter& json) { numbers(json, JsonLines::none, 1); }, "[1]"},
        {"three elements", [&](JsonWriter& json) { numbers(json, JsonLines::none, 3); }, "[1,2,3]"},
        {"a line before each", [&](JsonWriter& json) { numbers(json, JsonLines::before_each, 3); }, "[\n1,\n2,\n3]"},
        {"no line in an empty one", [&](JsonWriter& json) { numbers(json, JsonLines::before_each, 0); }, "[]"},
        {"a line after each comma", [&](JsonWriter& json) { numbers(json, JsonLines::after_commas, 3); },
         "[1,\n2,\n3]"},
        {"one element, no comma", [&](JsonWriter& json) { numbers(json, JsonLines::after_commas, 1); }, "[1]"},
        {"a member of each kind",
         [](JsonWriter& json) {
             json_open(json, JsonContainer::object);
             // A string literal converts to bool in preference to std::string when overloads are
             // chosen, so the expected text also pins that this comes out as a string and not as
             // true.
             json_member(json, "text", "a\"b");
             // The largest 64-bit value: written through a double with ten digits it would lose
             // its last ones.
             json_member(json, "count", uint64_t{18446744073709551615u});
             json_member(json, "small", uint32_t{4294967295u});
             json_member(json, "figure", -0.5);
             json_member(json, "yes", true);
             json_member(json, "no", false);
             // Key and value written by separate calls: the colon comes once, no comma comes
             // between them, and the member after the null still gets its comma.
             json_key(json, "nothing");
             json_put_null(json);
             // An optional with a value is written as that value would be, here the string "inf";
             // an empty one keeps its key and gives null.
             json_member(json, "some", std::optional<double>(INF));
             json_member(json, "none", std::optional<std::string>());
             json_member(json, "names", std::vector<std::string>{"A", "B"});
             json_member(json, "indices", std::vector<uint64_t>{});
             json_close(json);
         },
         "{\"text\":\"a\\\"b\",\"count\":18446744073709551615,\"small\":4294967295,\"figure\":-0.5,"
         "\"yes\":true,\"no\":false,\"nothing\":null,\"some\":\"inf\",\"none\":null,\"names\":[\"A\",\"B\"],"
         "\"indices\":[]}"},
        {"keys are escaped",
         [](JsonWriter& json) {
             json_open(json, JsonContainer::object);
             // The key holds one character of each escaped sort: <, a quote and a control
             // character.
             json_member(json, "<\"\n", "");
             json_close(json);
         },
         "{\"\\u003c\\\"\\u000a\":\"\"}"},
        {"nested, empty and full",
         [&](JsonWriter& json) {
             // Closing an inner container must bring back the state of the outer one: "b" needs a
             // comma because "a" came before it, though the object opened for "b" starts without
             // one.
             json_open(json, JsonContainer::object);
             json_key(json, "a");
             numbers(json, JsonLines::none, 2);
             json_key(json, "b");
             json_open(json, JsonContainer::object);
             json_key(json, "c");
             numbers(json, JsonLines::none, 0);
             json_close(json);
             json_key(json, "d");
             json_open(json, JsonContainer::array);
             numbers(json, JsonLines::none, 0);
             numbers(json, JsonLines::none, 1);
             json_open(json, JsonContainer::object);
             json_close(json);
             json_close(json);
             json_close(json);
         },
         "{\"a\":[1,2],\"b\":{\"c\":[]},\"d\":[[],[1],{}]}"},
        {"objects a line each, as list writes its entries",
         [](JsonWriter& json) {
             // The line style belongs to the container it is given to: the array breaks before
             // each object, while the objects inside, opened without a style, stay on one line.
             json_open(json, JsonContainer::array, JsonLines::before_each);
             for (const char* name : {"A", "B"}) {
                 json_open(json, JsonContainer::object);
                 json_member(json, "name", name);
                 json_member(json, "ok", true);
                 json_close(json);
             }
             json_close(json);
         },
         "[\n{\"name\":\"A\",\"ok\":true},\n{\"name\":\"B\",\"ok\":true}]"},
        {"members a line each",
         [](JsonWriter& json) {
             // The break goes before the key, never between a key and its value.
             json_open(json, JsonContainer::object, JsonLines::before_each);
             json_member(json, "a", uint64_t{1});
             json_member(json, "b", "");
             json_close(json);
         },
         "{\n\"a\":1,\n\"b\":\"\"}"},
        {"a string alone", [](JsonWriter& json) { json_put(json, std::string("\xFF", 1)); }, "\"\\u00ff\""},
    };
    for (const Case& c : cases) {
        // A new writer for each case, so no comma or open container carries over from the one
        // before.
        JsonWriter json;
        c.write(json);
        EXPECT_EQ(json.text, c.json) << c.name;
        // Text alone wouldn't show a close that wrote its bracket but still counted the container
        // as open.
        EXPECT_TRUE(json.open.empty()) << c.name;
    }
}

TEST(Json, ListCheckAndCompare) {
    Game game;
    game.add("SOUND/one.wav", mono16(1, 7));
    // The name has a letter outside ASCII, which must reach the documents as UTF-8 and not as an
    // escape.
    game.add("VOICE/zwei-\xC3\x84.wav", mono16(22050, 0));
    game.add("VOICE/later.wav", mono16(3));
    ASSERT_EQ(game.run().status, 0);
    // After packing, one source goes and another comes, so the pack has an entry without a file
    // and the folder a file without an entry. List and check read the pack alone; compare is where
    // this shows.
    std::filesystem::remove(game.path("VOICE/later.wav"));
    game.add("VOICE/extra.wav", mono16(3));
    // The path is escaped here too, since a Windows path has backslashes.
    const std::string pack = json_string(game.pack);

    const ProcessResult list = tonepak({"list", "--json", game.pack});
    EXPECT_EQ(list.status, 0);
    // The data begin at 124, after a 16-byte head and three 36-byte entries. The second sound's 5
    // bytes end at 133, and fill brings the next to 136. The total is 1 + 3 + 22050 = 22054
    // samples, and 22054 / 22050 gives 1.000181406 seconds.
    EXPECT_EQ(
        list.out,
        "{\"pack\":" + pack +
            ",\"entries\":[\n"
            "{\"name\":\"SOUND/ONE.WAV\",\"offset\":124,\"size\":4,\"samples\":1,\"seconds\":4.535147392e-05},\n"
            "{\"name\":\"VOICE/LATER.WAV\",\"offset\":128,\"size\":5,\"samples\":3,\"seconds\":0.0001360544218},\n"
            "{\"name\":\"VOICE/ZWEI-\xC3\x84.WAV\",\"offset\":136,\"size\":11102,\"samples\":22050,\"seconds\":1}],"
            "\"total_samples\":22054,\"total_seconds\":1.000181406,\"bytes\":11240}\n");

    const ProcessResult check = tonepak({"check", "--json", game.pack});
    EXPECT_EQ(check.status, 0);
    EXPECT_EQ(check.out, "{\"pack\":" + pack + ",\"ok\":true,\"entries\":3,\"problems\":[]}\n");
    Bytes damaged = read_file(game.pack);
    // Four bytes past the pack's end at 11240: the table still reads well, so the three entries
    // are counted and the bytes are the one problem.
    damaged.insert(damaged.end(), 4, 0);
    write_file(game.root / "damaged.pak", damaged);
    const ProcessResult bad = tonepak({"check", "--json", game.root / "damaged.pak"});
    EXPECT_EQ(bad.status, 1);
    EXPECT_EQ(bad.out, "{\"pack\":" + json_string(game.root / "damaged.pak") +
                           ",\"ok\":false,\"entries\":3,\"problems\":[\"4 bytes at 11240 belong to no sound\"]}\n");
    // Problems inside a readable pack are told in the document alone, with status 1 to mark them.
    EXPECT_EQ(bad.err, "");
    // A file that is no pack has no entries and that one problem, also told on standard error.
    damaged[0] = 'X';
    // The four extra bytes are still there but go unreported, as the wrong first byte already
    // settles that this is no pack.
    write_file(game.root / "other.pak", damaged);
    const ProcessResult other = tonepak({"check", "--json", game.root / "other.pak"});
    EXPECT_EQ(other.status, 1);
    EXPECT_EQ(other.out, "{\"pack\":" + json_string(game.root / "other.pak") +
                             ",\"ok\":false,\"entries\":0,\"problems\":[\"not a sound pack\"]}\n");
    EXPECT_EQ(other.err, "tonepak: " + (game.root / "other.pak") + " is not a sound pack\n");

    const ProcessResult compare = tonepak({"compare", "--json", game.pack, game.usa});
    // Entries without a source and files without an entry are listed but are no problems, so the
    // status stays 0.
    EXPECT_EQ(compare.status, 0) << compare.err;
    // Both sounds decode to exactly their source, which leaves no noise and makes each ratio, and
    // so the median, infinite.
    EXPECT_EQ(compare.out,
              "{\"pack\":" + pack + ",\"folder\":" + json_string(game.usa) +
                  ",\"sounds\":[\n"
                  "{\"name\":\"SOUND/ONE.WAV\",\"snr_db\":\"inf\",\"source\":" +
                  json_string(game.path("SOUND/one.wav")) +
                  "},\n"
                  "{\"name\":\"VOICE/ZWEI-\xC3\x84.WAV\",\"snr_db\":\"inf\",\"source\":" +
                  json_string(game.path("VOICE/zwei-\xC3\x84.wav")) +
                  "}],"
                  "\"median_snr_db\":\"inf\",\"no_source\":[\"VOICE/LATER.WAV\"],\"no_entry\":[\"VOICE/EXTRA.WAV\"],"
                  "\"problems\":[]}\n");
    // A problem is in the document and on standard error, and sets the status.
    write_file(game.path("SOUND/one.wav"), mono16(2, 7));
    const ProcessResult short_file = tonepak({"compare", "--json", game.pack, game.usa});
    EXPECT_EQ(short_file.status, 1);
    EXPECT_EQ(short_file.err, "tonepak: SOUND/ONE.WAV has 1 sample, its WAV file 2\n");
    // Looks for the problems member alone, leaving open what the rest of the document says of this
    // sound.
    EXPECT_NE(short_file.out.find("\"problems\":[\"SOUND/ONE.WAV has 1 sample, its WAV file 2\"]}\n"),
              std::string::npos);
}

}  // namespace
