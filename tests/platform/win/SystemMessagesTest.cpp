#include <gtest/gtest.h>

#include <string>

#include "platform/win/SystemMessages.h"

namespace win {
namespace {

TEST(SystemMessagesTest, KnowsThePlatformTextsAndWrappedWin32Codes) {
    struct Case {
        std::uint32_t code;
        const char* text;
    };
    const Case cases[] = {
        {0, "The operation completed successfully."},
        {2, "The system cannot find the file specified."},
        {5, "Access is denied."},
        {87, "The parameter is incorrect."},
        {126, "The specified module could not be found."},
        {1460, "This operation returned because the timeout period expired."},
        {0x80004005u, "Unspecified error"},
        {0x80004001u, "Not implemented"},
        {0x80004002u, "No such interface supported"},
        {0x8000FFFFu, "Catastrophic failure"},
        {0x800706BAu, "The RPC server is unavailable."},
        {0x80070057u, "The parameter is incorrect."},
        {0x8007007Fu, "The specified procedure could not be found."},
        // A note too large to be read, and one refused for having changed since its read.
        {0x8007001Eu, "The system cannot read from the specified device."},
        {0x800703EEu,
         "The volume for a file has been externally altered so that the opened file is no "
         "longer valid."},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(systemMessageText(c.code), c.text) << std::hex << c.code;
        EXPECT_EQ(FormatMessage(c.code, 211), c.text) << std::hex << c.code;
    }
}

TEST(SystemMessagesTest, UnknownCodesNameTheCode) {
    for (std::uint32_t code : {0x1234ABCDu, 0x0000BEEFu, 0x80070BEEu, 0x80040001u}) {
        EXPECT_FALSE(systemMessageText(code).has_value()) << std::hex << code;
    }
    EXPECT_EQ(FormatMessage(0x1234ABCDu, 211), "Unknown error 0x1234ABCD");
    EXPECT_EQ(FormatMessage(0xBEEFu, 211), "Unknown error 0x0000BEEF");
    EXPECT_EQ(FormatMessage(0x80070BEEu, 211), "Unknown error 0x80070BEE");
}

TEST(SystemMessagesTest, TextsAreCutToFitTheBuffer) {
    // "The system cannot find the file specified." has 42 characters.
    EXPECT_EQ(FormatMessage(2, 43), "The system cannot find the file specified.");
    EXPECT_EQ(FormatMessage(2, 42), "The system cannot find the file specified");
    EXPECT_EQ(FormatMessage(2, 11), "The system");
    EXPECT_EQ(FormatMessage(2, 1), "");
    EXPECT_EQ(FormatMessage(2, 0), "");
    EXPECT_EQ(FormatMessage(0xBEEFu, 14), "Unknown error");
    // Every text the program may show fits its 211-character buffer whole.
    EXPECT_EQ(FormatMessage(10060, 211), *systemMessageText(10060));
}

TEST(SystemMessagesTest, CuttingCountsUtf16UnitsAndKeepsCharactersWhole) {
    const std::string text = "a\xC3\xA9\xF0\x9F\x98\x80z";  // a, e-acute, one astral emoji, z
    struct Case {
        std::size_t buffer;
        std::string expected;
    };
    const Case cases[] = {
        {6, text},        {5, "a\xC3\xA9\xF0\x9F\x98\x80"},
        {4, "a\xC3\xA9"},  // the emoji takes two units: no room, and never half of it
        {3, "a\xC3\xA9"}, {2, "a"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(fitToBuffer(text, c.buffer), c.expected) << c.buffer;
    }
}

}  // namespace
}  // namespace win
