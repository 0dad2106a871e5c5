#include "common/OneLine.h"

#include <gtest/gtest.h>

namespace {

TEST(OneLine, ControlCharactersNeverReachTheConsole) {
    struct Case {
        std::string_view text;
        std::string_view oneLine;
        std::string_view boxLine;
    };
    const Case cases[] = {
        {"plain", "plain", "plain"},
        {"a\\b\tc", "a\\\\b\\tc", "a\\b\\x09c"},
        {"one\r\ntwo\rthree\nfour", "one\\r\\ntwo\\rthree\\nfour", "one two three four"},
        // An escape sequence that would clear the screen, a bell, DEL.
        {"\x1b[2Jgone\x07\x7f", "\\x1b[2Jgone\\x07\\x7f", "\\x1b[2Jgone\\x07\\x7f"},
        // C1 controls (the 8-bit escape U+009B among them) and bytes that are no UTF-8.
        {"\xc2\x9b" "31m", "\\xc2\\x9b31m", "\\xc2\\x9b31m"},
        {"cut \xe2\x82", "cut \\xe2\\x82", "cut \\xe2\\x82"},
        {"\xc0\xaf\xed\xa0\x80", "\\xc0\\xaf\\xed\\xa0\\x80", "\\xc0\\xaf\\xed\\xa0\\x80"},
        // Printable characters of every script stay.
        {"Grüße, 日本, \xf0\x9f\x98\x80", "Grüße, 日本, \xf0\x9f\x98\x80",
         "Grüße, 日本, \xf0\x9f\x98\x80"},
        {std::string_view("nul\0x", 5), "nul\\x00x", "nul\\x00x"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(common::oneLine(c.text), c.oneLine) << c.text;
        EXPECT_EQ(common::boxLine(c.text), c.boxLine) << c.text;
    }
}

}  // namespace
