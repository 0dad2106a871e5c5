#include <gtest/gtest.h>

#include "common/Hex.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

TEST(Hex, EncodesTwoLowerCaseDigitsPerByte) {
    EXPECT_EQ(common::EncodeHex(Bytes{0, 10, 255}), u"000aff");
    EXPECT_EQ(common::EncodeHex(Bytes{}), u"");
    Bytes all(256);
    for (int i = 0; i < 256; ++i) {
        all[i] = static_cast<std::uint8_t>(i);
    }
    EXPECT_EQ(common::DecodeHex(common::EncodeHex(all)), all);
}

TEST(Hex, DecodesLiterally) {
    struct Case {
        std::u16string_view text;
        Bytes bytes;
    };
    const Case cases[] = {
        {u"000aff", {0, 10, 255}},
        {u"0G", {0}},     // a pair with a non-digit is the byte 0
        {u"abc", {171}},  // an odd last digit is dropped
        {u"1234567", {0x12, 0x34, 0x56}},
        {u"FF0a", {0, 10}},  // upper-case digits are not digits
        {u"aF", {0}},
        {u"", {}},
        {u"a", {}},
        {u"\u00e90a", {0}},  // non-ASCII counts as one character
    };
    for (const Case& c : cases) {
        EXPECT_EQ(common::DecodeHex(c.text), c.bytes) << std::string(c.text.begin(), c.text.end());
    }
}

}  // namespace
