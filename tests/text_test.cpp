// What messages make of names: control bytes escaped, text kept, widths and
// counts; and the base64 of the report page's sounds.
#include <gtest/gtest.h>

#include <string>

#include "common/json.h"
#include "common/text.h"

namespace {

TEST(PrintableName, EscapesEveryControlByteAndKeepsText) {
    const struct {
        std::string name;
        std::string shown;
    } cases[] = {
        {"SOUND/DOOR1.WAV", "SOUND/DOOR1.WAV"},
        {"\x1B]0;PWNED\x07.WAV", "\\x1B]0;PWNED\\x07.WAV"},  // retitles a terminal
        {"A\x1B[8mB", "A\\x1B[8mB"},                         // hides what follows
        {std::string("\x00\x01\x09\x0A\x0D\x1F", 6), "\\x00\\x01\\x09\\x0A\\x0D\\x1F"},
        {"\x7F", "\\x7F"},
        {"\x20~", " ~"},
        {"C:\\Games\\USA/SOUND", "C:\\Games\\USA/SOUND"},    // a Windows path reads as typed
        {"\xC3\x89T\xC3\x89.WAV", "\xC3\x89T\xC3\x89.WAV"},  // UTF-8 letters
        {"\xE2\x82\xAC\xF0\x9F\x94\x8A", "\xE2\x82\xAC\xF0\x9F\x94\x8A"},
        {"\xC2\xA0", "\xC2\xA0"},  // no-break space, the first code point past the C1 controls
        {"\xC2\x9B"
         "31m",
         "\\xC2\\x9B"
         "31m"},  // CSI as UTF-8
        {"\xC2\x80\xC2\x9F", "\\xC2\\x80\\xC2\\x9F"},
        {"\x9B"
         "31m",
         "\\x9B"
         "31m"},  // CSI of an 8-bit terminal
        {"\x80\x9F", "\\x80\\x9F"},
        {"\xE9t\xE9", "\xE9t\xE9"},  // Latin-1 letters stay
        {"\xC3", "\xC3"},            // a sequence cut short
        {"\xC3\x1B", "\xC3\\x1B"},
    };
    for (const auto& c : cases) EXPECT_EQ(printable_name(c.name), c.shown) << c.shown;
}

TEST(PrintableName, WidthCountsCodePointsAndCountsTakeTheirNoun) {
    EXPECT_EQ(display_width("SOUND/A.WAV"), 11u);
    EXPECT_EQ(display_width("\xC3\x89T\xC3\x89"), 3u);
    EXPECT_EQ(display_width("\xE2\x82\xAC\xF0\x9F\x94\x8A"), 2u);
    EXPECT_EQ(display_width("\xE9t\xC3"), 3u);  // bytes that are not UTF-8 take a column each
    EXPECT_EQ(count_of(0, "sound", "sounds"), "0 sounds");
    EXPECT_EQ(count_of(1, "sound", "sounds"), "1 sound");
    EXPECT_EQ(count_of(2, "entry", "entries"), "2 entries");
}

// A line is made whole around the lengths a fixed buffer would cut at.
TEST(FormatText, KeepsEveryByteOfALongLine) {
    for (const size_t length : {size_t{0}, size_t{249}, size_t{250}, size_t{1000}}) {
        const std::string name(length, 'N');
        EXPECT_EQ(format_text("%s has %d", name.c_str(), 7), name + " has 7") << length;
    }
}

// Each lead byte's bounds: the lowest and highest second byte it takes and
// their neighbours outside (overlong forms, surrogates, past U+10FFFF), the
// bytes that lead nothing, and sequences cut short. What is valid stays, in
// names and in JSON alike; what is not is shown a byte at a time, a name
// escaping those below 0xA0, JSON every one.
TEST(Utf8, EachLeadBytesBoundsInNamesAndJson) {
    struct Case {
        const char* what;
        std::string bytes;
        std::string shown;  // printable_name
        std::string json;   // json_string, without its quotes
        size_t width;       // display_width: a column per code point, or per byte that is none
    };
    const Case cases[] = {
        {"U+07FF, the last of two bytes", "\xDF\xBF", "\xDF\xBF", "\xDF\xBF", 1},
        {"U+0080, a C1 control in a name", "\xC2\x80", "\\xC2\\x80", "\xC2\x80", 1},
        {"C0: overlong", "\xC0\x80", "\xC0\\x80", "\\u00c0\\u0080", 2},
        {"C1: overlong", "\xC1\xBF", "\xC1\xBF", "\\u00c1\\u00bf", 2},
        {"C2 before a byte that continues nothing", "\xC2\x7F", "\xC2\\x7F", "\\u00c2\\u007f", 2},
        {"U+0800, E0's lowest", "\xE0\xA0\x80", "\xE0\xA0\x80", "\xE0\xA0\x80", 1},
        {"U+0FFF, E0's highest", "\xE0\xBF\xBF", "\xE0\xBF\xBF", "\xE0\xBF\xBF", 1},
        {"E0 9F: overlong U+07FF", "\xE0\x9F\xBF", "\xE0\\x9F\xBF", "\\u00e0\\u009f\\u00bf", 3},
        {"E0 80: overlong", "\xE0\x80\x80", "\xE0\\x80\\x80", "\\u00e0\\u0080\\u0080", 3},
        {"U+1000, E1's lowest", "\xE1\x80\x80", "\xE1\x80\x80", "\xE1\x80\x80", 1},
        {"E1 before C0", "\xE1\xC0\x80", "\xE1\xC0\\x80", "\\u00e1\\u00c0\\u0080", 3},
        {"U+CFFF, EC's highest", "\xEC\xBF\xBF", "\xEC\xBF\xBF", "\xEC\xBF\xBF", 1},
        {"U+D000, ED's lowest", "\xED\x80\x80", "\xED\x80\x80", "\xED\x80\x80", 1},
        {"U+D7FF, ED's highest", "\xED\x9F\xBF", "\xED\x9F\xBF", "\xED\x9F\xBF", 1},
        {"ED A0: the first surrogate", "\xED\xA0\x80", "\xED\xA0\\x80", "\\u00ed\\u00a0\\u0080", 3},
        {"ED BF: the last surrogate", "\xED\xBF\xBF", "\xED\xBF\xBF", "\\u00ed\\u00bf\\u00bf", 3},
        {"U+E000, past the surrogates", "\xEE\x80\x80", "\xEE\x80\x80", "\xEE\x80\x80", 1},
        {"U+FFFF, the last of three bytes", "\xEF\xBF\xBF", "\xEF\xBF\xBF", "\xEF\xBF\xBF", 1},
        {"U+10000, F0's lowest", "\xF0\x90\x80\x80", "\xF0\x90\x80\x80", "\xF0\x90\x80\x80", 1},
        {"U+3FFFF, F0's highest", "\xF0\xBF\xBF\xBF", "\xF0\xBF\xBF\xBF", "\xF0\xBF\xBF\xBF", 1},
        {"F0 8F: overlong U+FFFF", "\xF0\x8F\xBF\xBF", "\xF0\\x8F\xBF\xBF", "\\u00f0\\u008f\\u00bf\\u00bf", 4},
        {"U+40000, F1's lowest", "\xF1\x80\x80\x80", "\xF1\x80\x80\x80", "\xF1\x80\x80\x80", 1},
        {"U+FFFFF, F3's highest", "\xF3\xBF\xBF\xBF", "\xF3\xBF\xBF\xBF", "\xF3\xBF\xBF\xBF", 1},
        {"U+100000, F4's lowest", "\xF4\x80\x80\x80", "\xF4\x80\x80\x80", "\xF4\x80\x80\x80", 1},
        {"U+10FFFF, F4's highest", "\xF4\x8F\xBF\xBF", "\xF4\x8F\xBF\xBF", "\xF4\x8F\xBF\xBF", 1},
        {"F4 90: past U+10FFFF", "\xF4\x90\x80\x80", "\xF4\\x90\\x80\\x80", "\\u00f4\\u0090\\u0080\\u0080", 4},
        {"F5: past U+10FFFF", "\xF5\x80\x80\x80", "\xF5\\x80\\x80\\x80", "\\u00f5\\u0080\\u0080\\u0080", 4},
        {"F7: past U+10FFFF", "\xF7\xBF\xBF\xBF", "\xF7\xBF\xBF\xBF", "\\u00f7\\u00bf\\u00bf\\u00bf", 4},
        {"F8: five bytes of old", "\xF8\x88\x80\x80\x80", "\xF8\\x88\\x80\\x80\\x80",
         "\\u00f8\\u0088\\u0080\\u0080\\u0080", 5},
        {"FE and FF", "\xFE\xFF", "\xFE\xFF", "\\u00fe\\u00ff", 2},
        {"continuation bytes alone",
         "A\x80\xBF"
         "B",
         "A\\x80\xBF"
         "B",
         "A\\u0080\\u00bf"
         "B",
         4},
        {"two bytes cut at the end", "A\xDF", "A\xDF", "A\\u00df", 2},
        {"three bytes cut at the end", "A\xE0\xA0", "A\xE0\xA0", "A\\u00e0\\u00a0", 3},
        {"three bytes cut by a letter",
         "\xE2\x82"
         "A",
         "\xE2\\x82"
         "A",
         "\\u00e2\\u0082"
         "A",
         3},
        {"four bytes cut at the end", "\xF0\x90\x80", "\xF0\\x90\\x80", "\\u00f0\\u0090\\u0080", 3},
        {"U+10FFFF cut at the end", "\xF4\x8F\xBF", "\xF4\\x8F\xBF", "\\u00f4\\u008f\\u00bf", 3},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(printable_name(c.bytes), c.shown) << c.what;
        EXPECT_EQ(json_string(c.bytes), "\"" + c.json + "\"") << c.what;
        EXPECT_EQ(display_width(c.bytes), c.width) << c.what;
    }
}

TEST(Report, Base64OfTheCodedBytes) {
    EXPECT_EQ(base64(reinterpret_cast<const uint8_t*>("Many hands"), 10), "TWFueSBoYW5kcw==");
    EXPECT_EQ(base64(reinterpret_cast<const uint8_t*>("Many hand"), 9), "TWFueSBoYW5k");
    EXPECT_EQ(base64(reinterpret_cast<const uint8_t*>("Ma"), 2), "TWE=");
}

}  // namespace
