#include <gtest/gtest.h>

#include "common/Utf.h"

namespace {

TEST(Utf, RoundTripsEveryPlane) {
    const std::string text = "Zoë, Дом, 日本, 😀";
    std::u16string wide = common::utf8ToUtf16(text);
    EXPECT_EQ(wide, u"Zoë, Дом, 日本, 😀");
    EXPECT_EQ(common::utf16ToUtf8(wide), text);
}

TEST(Utf, MalformedUtf8BecomesReplacementCharacters) {
    struct Case {
        std::string input;
        std::u16string expected;
    };
    const Case cases[] = {
        {"a\xff"
         "b",
         u"a\uFFFDb"},          // a byte that never starts a sequence
        {"a\xc3", u"a\uFFFD"},  // a sequence cut off at the end
        {"\xe6\x97"
         "z",
         u"\uFFFDz"},                 // a three-byte sequence cut short
        {"\xc0\xaf", u"\uFFFD"},      // an overlong encoding of '/'
        {"\xed\xa0\x80", u"\uFFFD"},  // an encoded surrogate
    };
    for (const Case& c : cases) {
        EXPECT_EQ(common::utf8ToUtf16(c.input), c.expected) << c.input;
    }
}

TEST(Utf, LoneSurrogatesBecomeReplacementCharacters) {
    std::u16string lonely = u"a";
    lonely += char16_t(0xD800);
    lonely += u"b";
    lonely += char16_t(0xDC00);
    EXPECT_EQ(common::utf16ToUtf8(lonely),
              "a\xEF\xBF\xBD"
              "b\xEF\xBF\xBD");
}

TEST(Utf, EmbeddedZeroIsKept) {
    std::string text("a\0b", 3);
    EXPECT_EQ(common::utf8ToUtf16(text), std::u16string(u"a\0b", 3));
}

// Stepping through text from outside: only a whole, well-formed character counts as one.
TEST(Utf, CharacterLengthTakesOnlyWellFormedCharacters) {
    const struct {
        std::string_view text;
        std::size_t length;
    } cases[] = {
        {"", 0},
        {"a", 1},
        {"\xC2\x85", 2},          // a C1 control is a character here; lines decide to escape it
        {"\xC3\xA9x", 2},
        {"\xE2\x82\xAC", 3},
        {"\xF0\x9F\x98\x80", 4},
        {"\x80", 0},              // a continuation byte alone
        {"\xC3x", 0},             // a lead byte without its continuation
        {"\xE2\x82", 0},          // cut short at the end
        {"\xC0\xAF", 0},          // overlong
        {"\xE0\x80\xAF", 0},      // overlong
        {"\xED\xA0\x80", 0},      // a surrogate
        {"\xF4\x90\x80\x80", 0},  // above U+10FFFF
        {"\xFF", 0},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(common::utf8CharacterLength(c.text), c.length) << testing::PrintToString(c.text);
    }
}

}  // namespace
