/*
 * Checks the byte forms used on the wire: UTF-16 text, decimal object identifiers and the
 * four-byte write reply. Expected bytes are spelled out by hand, low byte first, so a mistake
 * shared by an encoder and its decoder cannot hide. Text decoding is also tried on input the
 * encoder would not produce, such as odd lengths and missing terminators.
 */
#include <gtest/gtest.h>

#include "common/Wire.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

TEST(Wire, TextCarriesOneCountedTerminator) {
    // Ten characters take 20 bytes and the zero terminator two more, which makes 22; decoding
    // drops the terminator again.
    Bytes bytes = common::encodeWireText(u"0123456789");
    ASSERT_EQ(bytes.size(), 22u);
    EXPECT_EQ(bytes[0], '0');
    EXPECT_EQ(bytes[1], 0);
    EXPECT_EQ(bytes[20], 0);
    EXPECT_EQ(bytes[21], 0);
    EXPECT_EQ(common::decodeWireText(bytes), u"0123456789");

    Bytes wide = common::encodeWireText(u"\u0416");  // high byte second
    EXPECT_EQ(wide, (Bytes{0x16, 0x04, 0, 0}));
    EXPECT_EQ(common::encodeWireText(u""), (Bytes{0, 0}));
}

TEST(Wire, DecodingStaysWithinTheBuffer) {
    struct Case {
        Bytes bytes;
        std::u16string text;
    };
    const Case cases[] = {
        {{'a', 0, 'b', 0}, u"ab"},       // no terminator
        {{'a', 0, 'b'}, u"a"},           // odd length: the last byte is ignored
        {{'a', 0, 0, 0, 'c', 0}, u"a"},  // stops at the first zero character
        {{}, u""},
        {{'x'}, u""},
    };
    for (const Case& c : cases) {
        // A copy in a buffer of its exact size lets the sanitizers catch any overread.
        auto exact = std::make_unique<std::uint8_t[]>(c.bytes.size());
        std::copy(c.bytes.begin(), c.bytes.end(), exact.get());
        EXPECT_EQ(common::decodeWireText({exact.get(), c.bytes.size()}), c.text);
    }
}

TEST(Wire, OidIsSignedDecimal) {
    EXPECT_EQ(common::formatOid(0), u"0");
    EXPECT_EQ(common::formatOid(1234), u"1234");
    // The top bit becomes the sign: 0x80000000 turns into -2147483648 and 0xFFFFFFFF into -1.
    EXPECT_EQ(common::formatOid(common::oidFromObjectId(0x80000000u)), u"-2147483648");
    EXPECT_EQ(common::formatOid(common::oidFromObjectId(0xFFFFFFFFu)), u"-1");
}

TEST(Wire, WriteReplyIsFourLittleEndianBytes) {
    auto reply = common::encodeWriteReply(common::oidFromObjectId(0x80A0B0C1u));
    EXPECT_EQ(Bytes(reply.begin(), reply.end()), (Bytes{0xC1, 0xB0, 0xA0, 0x80}));
    EXPECT_EQ(common::decodeWriteReply(reply), common::oidFromObjectId(0x80A0B0C1u));
    // Bytes after the fourth are ignored, while fewer than four give no value.
    EXPECT_EQ(common::decodeWriteReply(Bytes{1, 0, 0, 0, 9, 9}), 1);
    EXPECT_FALSE(common::decodeWriteReply(Bytes{1, 0, 0}).has_value());
}

}  // namespace
