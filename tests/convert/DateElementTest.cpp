/*
 * Checks the conversion between a date value and its XML element of year, month, day, hour, minute
 * and second, in both directions. The fixture keeps one XML manager: written() starts a new
 * document in it and read() loads markup into it, so each call replaces what the one before left.
 * The cases pin what is lost on the way, which year means no date, and which parts are refused.
 */
#include <gtest/gtest.h>

#include "common/ConversionError.h"
#include "common/Utf.h"
#include "convert/DateElement.h"
#include "convert/DocumentValues.h"

namespace {

// Builds documents and reads them back through the same manager that the conversions use.
class DateElement : public ::testing::Test {
protected:
    std::u16string written(double value) {
        xml_.CreateDocument();
        xml_.CreateRoot(u"task", nullptr);
        EXPECT_TRUE(appendDateElement(xml_, xml_.GetRoot(), u"DueDate", value));
        return xml_.GetXml(xml_.GetRoot());
    }

    // The root of the markup is itself the date element and its name plays no part, while
    // written() puts DueDate one level below the root.
    double read(std::u16string_view markup) {
        EXPECT_TRUE(xml_.LoadXml(markup));
        return readDateElement(xml_, xml_.GetRoot());
    }

    CXMLMgr xml_;
};

TEST_F(DateElement, WritesSixPartsWithoutMilliseconds) {
    double due = common::encodeDateTime({2009, 3, 5, 14, 30, 7, 0});
    EXPECT_EQ(written(due),
              u"<task><DueDate><year>2009</year><month>3</month><day>5</day><hour>14</hour>"
              u"<minute>30</minute><second>7</second></DueDate></task>");

    // The 600 milliseconds are cut off, not rounded: 7.6 seconds is written as 7, not 8.
    double withMilliseconds = common::encodeDateTime({2008, 1, 2, 9, 5, 7, 600});
    EXPECT_EQ(written(withMilliseconds),
              u"<task><DueDate><year>2008</year><month>1</month><day>2</day><hour>9</hour>"
              u"<minute>5</minute><second>7</second></DueDate></task>");
    EXPECT_EQ(read(u"<d><year>2008</year><month>1</month><day>2</day><hour>9</hour>"
                   u"<minute>5</minute><second>7</second></d>"),
              common::encodeDateTime({2008, 1, 2, 9, 5, 7, 0}));
}

TEST_F(DateElement, EmptyDateTravelsAsYear4501) {
    const std::u16string empty =
        u"<task><DueDate><year>4501</year><month>1</month><day>1</day><hour>0</hour>"
        u"<minute>0</minute><second>0</second></DueDate></task>";
    EXPECT_EQ(written(0.0), empty);
    EXPECT_EQ(written(0.75), empty);  // a time of day alone is still no date
    EXPECT_EQ(read(u"<d><year>4501</year><month>1</month><day>1</day><hour>0</hour>"
                   u"<minute>0</minute><second>0</second></d>"),
              0.0);
}

TEST_F(DateElement, ReadsPartsInAnyOrderAndIgnoresOthers) {
    struct Case {
        std::u16string_view markup;
        double expected;
    };
    // Missing hour, minute and second count as 0, and of two year parts the later wins, 2008 over
    // 1999. Year 4501 gives 0.0 even beside month 13, so the range of the other parts does not
    // matter there.
    const Case cases[] = {
        {u"<d><year>2008</year><month>1</month><day>2</day></d>",
         common::encodeDateTime({2008, 1, 2, 0, 0, 0, 0})},
        {u"<d><second>7</second><day>2</day><minute>5</minute><hour>9</hour><month>1</month>"
         u"<year>2008</year></d>",
         common::encodeDateTime({2008, 1, 2, 9, 5, 7, 0})},
        {u"<d><year>1999</year><year>2008</year><month>1</month><Note>x</Note><day>2</day>"
         u"<!-- c -->text</d>",
         common::encodeDateTime({2008, 1, 2, 0, 0, 0, 0})},
        {u"<d><year>4501</year><month>13</month></d>", 0.0},
        {u"<d><month>5</month><day>2</day></d>", 0.0},  // no year: no date
        {u"<d/>", 0.0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(read(c.markup), c.expected) << common::utf16ToUtf8(c.markup);
    }
}

TEST_F(DateElement, MalformedPartsRaiseConversionError) {
    // Year 4501 does not excuse text that is no number: "one" raises the error, although month 13
    // with the same year is accepted above.
    for (std::u16string_view markup : {
             u"<d><year>2008</year><month>13</month><day>1</day></d>",
             u"<d><year>2008</year><month>1</month><day>0</day></d>",
             u"<d><year>2008</year><month>1</month></d>",  // day stays 0
             u"<d><year>2008</year><month>1</month><day>1</day><hour>24</hour></d>",
             u"<d><year>2008</year><month>x</month><day>1</day></d>",
             u"<d><year>4501</year><month>one</month></d>",  // a part that is no number
         }) {
        EXPECT_THROW(read(markup), common::ConversionError) << common::utf16ToUtf8(markup);
    }
}

}  // namespace
