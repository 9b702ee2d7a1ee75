// The DevTools protocol reader of the report page's browser tests (devtools_reply.h).
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "devtools_reply.h"

namespace {

std::optional<std::string> base64_text(std::string_view base64) {
    const std::optional<std::vector<uint8_t>> bytes = base64_bytes(base64);
    if (!bytes) return std::nullopt;
    return std::string(bytes->begin(), bytes->end());
}

// Read from a buffer of exactly its size, where AddressSanitizer sees any read past its end.
template <typename Read>
void expect_every_cut_gives_nothing(const std::string& whole, const Read& read) {
    for (size_t size = 0; size < whole.size(); ++size) {
        const std::vector<char> cut(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(size));
        const std::string_view text(cut.data(), cut.size());
        EXPECT_FALSE(read(text)) << text;
    }
}

// Reading Chromium's replies, which the browser tests rely on.
TEST(DevToolsReply, FindsAMemberAmongTheObjectsOwn) {
    struct Case {
        const char* json;
        const char* key;
        std::optional<std::string_view> value;
    };
    const Case cases[] = {
        {R"({"id":7,"result":{"id":8}})", "id", "7"},
        {R"({"result":{"id":8},"id":7})", "id", "7"},
        {R"({"method":"Page.loadEventFired","params":{"id":3}})", "id", std::nullopt},  // an event's, not a reply's
        {R"({"a":"}\"id\":5,","id":6})", "id", "6"},
        {R"({"a":[1,{"id":2},"]"],"id" : 9 })", "id", "9"},
        {R"( { "result" : { "data" : "QQ==" } } )", "result", R"({ "data" : "QQ==" })"},
        {R"({"value":null})", "value", "null"},
        {R"({"id":})", "id", std::nullopt},
        {R"({"id")", "id", std::nullopt},
        {R"({"a":{"b":1},"id")", "id", std::nullopt},
        {R"({"a":"x)", "id", std::nullopt},
        {R"({"a":"x\")", "id", std::nullopt},
        {R"([{"id":1}])", "id", std::nullopt},
        {"", "id", std::nullopt},
    };
    for (const Case& c : cases) EXPECT_EQ(json_member_text(c.json, c.key), c.value) << c.json;
}

TEST(DevToolsReply, UndoesAStringsEscapes) {
    struct Case {
        const char* literal;
        std::optional<std::string> text;
    };
    const Case cases[] = {
        {R"("verified 7 of 7")", "verified 7 of 7"},
        {R"("a\"b\\c\/d\n\t")", "a\"b\\c/d\n\t"},
        {R"("\u2014 \u00e9")", "\u2014 \u00e9"},
        {"\"\xE2\x80\x94\"", "\u2014"},
        {R"("\ud83d\ude00")", "\U0001F600"},
        {R"("")", ""},
        {R"("\ud83d")", std::nullopt},        // half of a pair
        {R"("\ud83d\u0041")", std::nullopt},  // a pair whose second half is none
        {R"("\ude00")", std::nullopt},
        {R"("\u12")", std::nullopt},
        {R"("\u12x4")", std::nullopt},
        {R"("\q")", std::nullopt},
        {R"("abc\")", std::nullopt},
        {R"("a"b")", std::nullopt},
        {R"(")", std::nullopt},
        {"abc", std::nullopt},
    };
    for (const Case& c : cases) EXPECT_EQ(json_string_value(c.literal), c.text) << c.literal;
}

TEST(DevToolsReply, ReadsBase64WithItsPadding) {
    struct Case {
        const char* base64;
        std::optional<std::string> bytes;
    };
    const Case cases[] = {
        {"TWFueSBoYW5kcw==", "Many hands"},
        {"TWE=", "Ma"},
        {"TWFu", "Man"},
        {"", ""},
        {"+/8=", "\xFB\xFF"},
        {"TWF", std::nullopt},
        {"TW=u", std::nullopt},
        {"T===", std::nullopt},
        {"TQ==TWFu", std::nullopt},
        {"TWF*", std::nullopt},
        {"TW\nu", std::nullopt},
    };
    for (const Case& c : cases) EXPECT_EQ(base64_text(c.base64), c.bytes) << c.base64;
}

// A value cut short anywhere is no value, and nothing is read past the cut.
TEST(DevToolsReply, AReplyCutShortGivesNothing) {
    const std::string reply =
        R"({"id":12,"result":{"result":{"type":"object","value":{"done":true,"status":"a \u2014 \"b\\"}}},"sessionId":"AB"})";
    ASSERT_EQ(json_member_text(reply, "sessionId"), std::optional<std::string_view>("\"AB\""));
    ASSERT_TRUE(json_value_end(reply, 0));
    // A key it lacks, so that each lookup reads all there is.
    expect_every_cut_gives_nothing(reply,
                                   [](std::string_view text) { return json_member_text(text, "error").has_value(); });
    expect_every_cut_gives_nothing(reply, [](std::string_view text) { return json_value_end(text, 0).has_value(); });

    const std::string literal = R"("a \ud83d\ude00 \u2014 \"q\" \\")";
    ASSERT_EQ(json_string_value(literal), std::optional<std::string>("a \U0001F600 \u2014 \"q\" \\"));
    expect_every_cut_gives_nothing(literal, [](std::string_view text) { return json_string_value(text).has_value(); });

    // Base64 cut short is whole again only where a group of four ends.
    const std::string base64 = "TWFueSBoYW5kcw==";
    for (size_t size = 0; size < base64.size(); ++size) {
        const std::vector<char> cut(base64.begin(), base64.begin() + static_cast<std::ptrdiff_t>(size));
        EXPECT_EQ(base64_bytes(std::string_view(cut.data(), cut.size())).has_value(), size % 4 == 0) << size;
    }
}

}  // namespace
