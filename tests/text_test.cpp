// What messages make of names: control bytes escaped, text kept, widths and counts.
#include <gtest/gtest.h>

#include <string>

#include "common/text.h"

namespace {

TEST(PrintableName, EscapesEveryControlByteAndKeepsText) {
    const struct {
        std::string name;
        std::string shown;
    } cases[] = {
        {"SOUND/DOOR1.WAV", "SOUND/DOOR1.WAV"},
        {"\x1B]0;PWNED\x07.WAV", "\\x1B]0;PWNED\\x07.WAV"},  // retitles a terminal
        {"A\x1B[8mB", "A\\x1B[8mB"},                          // hides what follows
        {std::string("\x00\x01\x09\x0A\x0D\x1F", 6), "\\x00\\x01\\x09\\x0A\\x0D\\x1F"},
        {"\x7F", "\\x7F"},
        {"\x20~", " ~"},
        {"C:\\Games\\USA/SOUND", "C:\\Games\\USA/SOUND"},  // a Windows path reads as typed
        {"\xC3\x89T\xC3\x89.WAV", "\xC3\x89T\xC3\x89.WAV"},  // UTF-8 letters
        {"\xE2\x82\xAC\xF0\x9F\x94\x8A", "\xE2\x82\xAC\xF0\x9F\x94\x8A"},
        {"\xC2\xA0", "\xC2\xA0"},            // no-break space, the first code point past the C1 controls
        {"\xC2\x9B" "31m", "\\xC2\\x9B" "31m"},  // CSI as UTF-8
        {"\xC2\x80\xC2\x9F", "\\xC2\\x80\\xC2\\x9F"},
        {"\x9B" "31m", "\\x9B" "31m"},          // CSI of an 8-bit terminal
        {"\x80\x9F", "\\x80\\x9F"},
        {"\xE9t\xE9", "\xE9t\xE9"},             // Latin-1 letters stay
        {"\xC3", "\xC3"},                       // a sequence cut short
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

}  // namespace
