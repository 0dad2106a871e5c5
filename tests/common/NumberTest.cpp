/*
 * Checks the reading of signed 32-bit decimal integers from wide and narrow text. A bad text gives
 * an empty optional from tryParseInteger and a ConversionError from parseInteger, so both are
 * tried on the same inputs.
 */
#include <gtest/gtest.h>

#include "common/ConversionError.h"
#include "common/Number.h"

namespace {

TEST(Number, ParsesDecimalIntegers) {
    struct Case {
        std::u16string_view text;
        std::int32_t value;
    };
    const Case cases[] = {{u"0", 0},
                          {u"-1", -1},
                          {u"+42", 42},
                          {u" 7 ", 7},
                          {u"2147483647", 2147483647},
                          {u"-2147483648", -2147483647 - 1}};
    for (const Case& c : cases) {
        EXPECT_EQ(common::parseInteger(c.text), c.value);
    }
}

TEST(Number, RejectsWhatIsNotAnInteger) {
    // 2147483648 is one above the largest value and -2147483649 one below the smallest; the row of
    // nines would overflow even 64 bits.
    for (std::string_view text : {"", "-", "abc", "1.5", "12a", "0x10", "2147483648", "-2147483649",
                                  "99999999999999999999", "1 2"}) {
        EXPECT_FALSE(common::tryParseInteger(text).has_value()) << text;
        EXPECT_THROW(common::parseInteger(text), common::ConversionError) << text;
    }
}

TEST(Number, ErrorNamesTheText) {
    try {
        common::parseInteger(u"Oid?");
        // Fails the test if the call returns, since the check below would then be skipped.
        FAIL();
    } catch (const common::ConversionError& error) {
        EXPECT_STREQ(error.what(), "'Oid?' is not a valid integer value");
    }
}

}  // namespace
