/*
 * Checks dates held as a double: whole days counted from 30 December 1899, with the time of day as
 * the fraction. encodeDateTime and decodeDateTime are tried against each other from year 1 to year
 * 9999, and what lies outside raises ConversionError. Many expected values are themselves made
 * with encodeDateTime, so the table of fixed numbers is what anchors the other tests. A value
 * whose whole part is zero counts as no date, and formatShortDate turns it into an empty text.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "common/ConversionError.h"
#include "common/DateTime.h"

namespace {

using common::DateParts;

// One millisecond as a fraction of a day, which has 24 * 60 * 60 * 1000 of them.
constexpr double kMillisecond = 1.0 / 86'400'000;

TEST(DateTime, EmptyIsWholeDayPartZero) {
    // A time alone, such as 0.75 for 18:00, carries no date. -0.5 belongs here too, since its
    // whole part is cut toward zero.
    for (double value : {0.0, 0.5, 0.75, -0.5, 0.99999}) {
        EXPECT_TRUE(common::isEmptyDate(value)) << value;
    }
    for (double value : {1.0, -1.0, 1.5, 39449.0}) {
        EXPECT_FALSE(common::isEmptyDate(value)) << value;
    }
}

TEST(DateTime, EncodesAndDecodesCalendarParts) {
    struct Case {
        DateParts parts;
        double value;
    };
    // Before the epoch the fraction still counts forward in the day: 29 December 1899 is day -1,
    // and 06:00 adds a quarter to the magnitude, giving -1.25 and not -0.75.
    const Case cases[] = {
        {{1899, 12, 30, 0, 0, 0, 0}, 0.0},
        {{1899, 12, 31, 0, 0, 0, 0}, 1.0},
        {{1900, 1, 1, 12, 0, 0, 0}, 2.5},
        {{1899, 12, 29, 6, 0, 0, 0}, -1.25},  // before the epoch the time is the magnitude
        {{2008, 1, 2, 0, 0, 0, 0}, 39449.0},
        {{2000, 2, 29, 18, 0, 0, 0}, 36585.75},
        {{1, 1, 1, 0, 0, 0, 0}, -693593.0},
        {{9999, 12, 31, 0, 0, 0, 0}, 2958465.0},
    };
    for (const Case& c : cases) {
        EXPECT_DOUBLE_EQ(common::encodeDateTime(c.parts), c.value) << c.value;
        EXPECT_EQ(common::decodeDateTime(c.value), c.parts) << c.value;
    }
}

TEST(DateTime, RoundsToTheNearestMillisecond) {
    double day = common::encodeDateTime({2008, 1, 2, 9, 5, 7, 600});
    EXPECT_EQ(common::decodeDateTime(day), (DateParts{2008, 1, 2, 9, 5, 7, 600}));
    EXPECT_EQ(common::decodeDateTime(day + 0.4 * kMillisecond),
              (DateParts{2008, 1, 2, 9, 5, 7, 600}));
    EXPECT_EQ(common::decodeDateTime(day + 0.6 * kMillisecond),
              (DateParts{2008, 1, 2, 9, 5, 7, 601}));
    // Just before midnight rounds into the next day, never to hour 24.
    double lastInstant =
        common::encodeDateTime({2008, 12, 31, 0, 0, 0, 0}) + 1.0 - 0.2 * kMillisecond;
    // The carry has to run through day, month and year, from 31 December 2008 to 1 January 2009.
    EXPECT_EQ(common::decodeDateTime(lastInstant), (DateParts{2009, 1, 1, 0, 0, 0, 0}));
}

TEST(DateTime, EveryMillisecondOfADayRoundTrips) {
    double day = common::encodeDateTime({2024, 2, 29, 0, 0, 0, 0});
    // The step of 997 shares no factor with 1000, so the millisecond part keeps changing, and
    // about 86,660 instants are tried instead of 86.4 million.
    for (int ms = 0; ms < 86'400'000; ms += 997) {
        // Splits the count into clock parts: 3,661,001 would give 1 hour, 1 minute, 1 second and 1
        // millisecond.
        DateParts parts{2024, 2, 29, ms / 3'600'000, ms / 60'000 % 60, ms / 1000 % 60, ms % 1000};
        // ASSERT stops at the first mismatch, which keeps a broken conversion from printing
        // thousands of failures.
        ASSERT_EQ(common::decodeDateTime(common::encodeDateTime(parts)), parts) << ms;
        ASSERT_EQ(common::dateOnly(common::encodeDateTime(parts)), day);
    }
}

TEST(DateTime, InvalidPartsRaiseConversionError) {
    // Each row has one wrong part. 31 April and 29 February 2007 are days that other months or
    // years do have, so a plain check for 1 to 31 is not enough.
    const DateParts invalid[] = {
        {2008, 13, 1, 0, 0, 0, 0},  {2008, 0, 1, 0, 0, 0, 0},  {2008, 1, 0, 0, 0, 0, 0},
        {2008, 4, 31, 0, 0, 0, 0},  {2007, 2, 29, 0, 0, 0, 0}, {2008, 1, 1, 24, 0, 0, 0},
        {2008, 1, 1, 0, 60, 0, 0},  {2008, 1, 1, 0, 0, 60, 0}, {2008, 1, 1, 0, 0, 0, 1000},
        {0, 1, 1, 0, 0, 0, 0},      {10000, 1, 1, 0, 0, 0, 0}, {2008, -1, 1, 0, 0, 0, 0},
        {2008, 1, 300, 0, 0, 0, 0},
    };
    for (const DateParts& parts : invalid) {
        EXPECT_THROW(common::encodeDateTime(parts), common::ConversionError)
            << parts.year << "-" << parts.month << "-" << parts.day << " " << parts.hour;
    }
}

TEST(DateTime, ValuesOutsideTheCalendarRaiseConversionError) {
    // 2958466 and -693594 lie one day beyond the last and the first date of the calendar. NaN
    // compares false with every number, so a test for "too small or too large" would let it
    // through.
    const double values[] = {NAN, INFINITY, -INFINITY, 2958466.0, -693594.0, 1e300};
    for (double value : values) {
        EXPECT_THROW(common::decodeDateTime(value), common::ConversionError) << value;
    }
}

TEST(DateTime, ShortDateFormat) {
    double date = common::encodeDateTime({2009, 3, 5, 14, 30, 7, 0});
    EXPECT_EQ(common::formatShortDate(date), "2009-03-05");
    EXPECT_EQ(common::formatShortDate(0.5), "");
    EXPECT_EQ(common::formatShortDate(common::encodeDateTime({33, 1, 1, 0, 0, 0, 0})),
              "0033-01-01");

    EXPECT_EQ(common::parseShortDate("2009-03-05"), common::dateOnly(date));
    EXPECT_EQ(common::parseShortDate(" 2009-3-5 "), common::dateOnly(date));
    // Missing leading zeros and outer blanks are accepted above, but extra digits, a sign, another
    // separator, trailing text and a day that does not exist are refused.
    for (std::string_view text : {"", "2009", "2009-03", "2009/03/05", "05.03.2009", "2009-02-30",
                                  "2009-03-05x", "20091-03-05", "2009-003-05", "-2009-03-05"}) {
        EXPECT_THROW(common::parseShortDate(text), common::ConversionError) << text;
    }
}

}  // namespace
