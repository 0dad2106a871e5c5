// The hash of a handheld item as read: what counts (every child but the "Oid", texts exactly
// as parsed, exceptions inside a recurrence) and what does not (the order of the children,
// the OID), and how it travels.

#include <gtest/gtest.h>

#include <string>

#include "cebridge/xml/ItemHash.h"

namespace {

TEST(ItemHash, EveryValueCountsButTheOidAndTheOrderOfTheChildren) {
    const std::u16string task =
        u"<task><Oid>5</Oid><Subject>Plan</Subject><Notes>a\r\nb</Notes></task>";
    const std::uint64_t hash = itemMarkupHash(task);
    EXPECT_NE(hash, 0u);
    // The same values, another OID, another order: the same item as far as a write goes.
    EXPECT_EQ(
        itemMarkupHash(u"<task><Notes>a\r\nb</Notes><Subject>Plan</Subject><Oid>9</Oid></task>"),
        hash);
    // Any other value, however small the difference, is another item.
    for (const char16_t* other :
         {u"<task><Oid>5</Oid><Subject>Plan </Subject><Notes>a\r\nb</Notes></task>",
          u"<task><Oid>5</Oid><Subject>Plan</Subject><Notes>a\nb</Notes></task>",
          u"<task><Oid>5</Oid><Subject>Plan</Subject></task>",
          u"<task><Oid>5</Oid><Subject> </Subject><Notes>a\r\nb</Notes></task>",
          u"<task><Oid>5</Oid><Subject>Plan</Subject><Notes>a\r\nb</Notes><Notes/></task>"}) {
        EXPECT_NE(itemMarkupHash(other), hash) << std::string(other, other + 20);
    }
    // Two children's texts are not run together: "ab" + "" differs from "a" + "b".
    EXPECT_NE(itemMarkupHash(u"<c><A>ab</A><B/></c>"), itemMarkupHash(u"<c><A>a</A><B>b</B></c>"));
    // A changed exception changes the series.
    EXPECT_NE(itemMarkupHash(u"<a><Recurrence><Exceptions><Exception><Deleted>1</Deleted>"
                             u"</Exception></Exceptions></Recurrence></a>"),
              itemMarkupHash(u"<a><Recurrence><Exceptions><Exception><Deleted>0</Deleted>"
                             u"</Exception></Exceptions></Recurrence></a>"));
}

TEST(ItemHash, TravelsAsSixteenHexadecimalDigits) {
    EXPECT_EQ(formatItemHash(0xab), u"00000000000000ab");
    EXPECT_EQ(parseItemHash(u"00000000000000AB"), 0xabu);
    EXPECT_EQ(parseItemHash(formatItemHash(0xfedcba9876543210u)), 0xfedcba9876543210u);
    for (const char16_t* notAHash : {u"", u"ab", u"0000000000000000", u"00000000000000abc",
                                     u"00000000000000ag", u" 000000000000000"}) {
        EXPECT_FALSE(parseItemHash(notAHash)) << std::string(notAHash, notAHash + 3);
    }
}

}  // namespace
