#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "common/ConversionError.h"
#include "common/DateTime.h"
#include "convert/Occurrences.h"

namespace {

DateTime at(int year, int month, int day, int hour = 0, int minute = 0) {
    return common::encodeDateTime({year, month, day, hour, minute});
}

struct Pattern {
    std::string code;
    std::int32_t interval = 1;
    std::string weekDays = "0000000";
    std::int32_t dayOfMonth = 0;
    std::int32_t weekNumber = 0;
    std::int32_t dayOfWeek = 0;  // 1 Sunday .. 7 Saturday
    std::int32_t monthOfYear = 0;
};

xAppointmentData appointment(const Pattern& pattern, DateTime start) {
    xAppointmentData record;
    record.start = start;
    record.isRecurring = 1;
    setRepeatCode(record, pattern.code);
    setWeekDays(record, pattern.weekDays);
    record.interval = pattern.interval;
    record.dayOfMonth = pattern.dayOfMonth;
    record.weekNumber = pattern.weekNumber;
    record.dayOfWeek = pattern.dayOfWeek;
    record.monthOfYear = pattern.monthOfYear;
    return record;
}

struct Case {
    const char* name;
    Pattern pattern;
    DateTime start;
    DateTime date;
    int expected;  // counted by hand on a calendar
};

class OccurrenceIndexTable : public ::testing::TestWithParam<Case> {};

TEST_P(OccurrenceIndexTable, CountsTheOccurrencesUpToTheDay) {
    const Case& c = GetParam();
    EXPECT_EQ(occurrenceIndex(appointment(c.pattern, c.start), c.date), c.expected);
}

// clang-format off
const Case kCases[] = {
    // Jan 1..5.
    {"DailyUpToAnEarlierTimeOfTheDay", {"11"}, at(2024, 1, 1, 10), at(2024, 1, 5, 8), 4},
    // Jan 1, 4, 7; the 9th is no occurrence, the 10th is.
    {"EveryThirdDayBetweenOccurrences", {"11", 3}, at(2024, 1, 1), at(2024, 1, 9), 2},
    {"EveryThirdDayOnAnOccurrence", {"11", 3}, at(2024, 1, 1), at(2024, 1, 10), 3},
    {"DayBeforeTheStart", {"11"}, at(2024, 1, 10), at(2024, 1, 9, 23), -1},
    {"StartDayItself", {"11"}, at(2024, 1, 10, 18), at(2024, 1, 10, 6), 0},
    // Fri 5, Mon 8, Tue 9, Wed 10; the interval plays no part.
    {"WeekdaysOverAWeekend", {"12", 4}, at(2024, 1, 5), at(2024, 1, 10), 3},
    // A Saturday start is no occurrence: Mon 8 is the first.
    {"WeekdaysFromASaturday", {"12"}, at(2024, 1, 6), at(2024, 1, 8), 0},
    // Mon 1, Wed 3, Fri 5, Mon 8, Wed 10, Fri 12.
    {"WeeklyMondayWednesdayFriday", {"2", 1, "0101010"}, at(2024, 1, 1), at(2024, 1, 14), 5},
    // Tue Jan 2, 16, 30.
    {"EveryOtherTuesday", {"2", 2, "0010000"}, at(2024, 1, 2), at(2024, 1, 30), 2},
    // Jan 31, Feb 29, Mar 31, Apr 30, May 31.
    {"Day31InShorterMonths", {"31", 1, "", 31}, at(2024, 1, 31), at(2024, 6, 15), 4},
    // Jan 30, Feb 28 (no leap year).
    {"Day30InFebruary", {"31", 1, "", 30}, at(2023, 1, 30), at(2023, 3, 1), 1},
    // Jan 15, Mar 15, May 15.
    {"EveryOtherMonth", {"31", 2, "", 15}, at(2024, 1, 15), at(2024, 7, 14), 2},
    // Jan 9, Feb 13, Mar 12.
    {"SecondTuesday", {"32", 1, "", 0, 2, 3}, at(2024, 1, 1), at(2024, 3, 12), 2},
    // Jan 26 (fourth, the last), Feb 23, Mar 29 (a fifth), Apr 26.
    {"FifthFridayIsTheLast", {"32", 1, "", 0, 5, 6}, at(2024, 1, 26), at(2024, 4, 30), 3},
    // 2020, 2021, 2022, 2023.
    {"YearlyOnADate", {"41", 1, "", 10, 0, 0, 3}, at(2020, 1, 1), at(2023, 3, 10), 3},
    // Nov 26 2020, Nov 25 2021, Nov 24 2022; Nov 23 2023 comes after the day asked.
    {"FourthThursdayOfNovember", {"42", 1, "", 0, 4, 5, 11}, at(2020, 1, 1), at(2023, 11, 22), 2},
    // Feb 25 2024, Feb 23 2025, Feb 22 2026.
    {"LastSundayOfFebruary", {"42", 1, "", 0, 5, 1, 2}, at(2024, 1, 1), at(2026, 2, 22), 2},
    {"NotRepeatingOnItsDay", {"0"}, at(2024, 1, 1), at(2024, 5, 1), 0},
    {"NotRepeatingBeforeIt", {"0"}, at(2024, 1, 1), at(2023, 12, 31), -1},
};
// clang-format on

INSTANTIATE_TEST_SUITE_P(RepeatCodes, OccurrenceIndexTable, ::testing::ValuesIn(kCases),
                         [](const auto& param) { return std::string(param.param.name); });

// The day of a position is the last occurrence the counting finds up to the day asked.
TEST_P(OccurrenceIndexTable, TheDayOfAPositionCountsBackToIt) {
    const Case& c = GetParam();
    const xAppointmentData record = appointment(c.pattern, c.start);
    const std::optional<DateTime> day = occurrenceDay(record, c.expected);
    ASSERT_EQ(day.has_value(), c.expected >= 0);
    if (day) {
        EXPECT_LE(*day, c.date);
        EXPECT_EQ(occurrenceIndex(record, *day), c.expected);
    }
}

TEST(OccurrenceDay, NamesTheDayOfAPosition) {
    struct DayCase {
        const char* name;
        Pattern pattern;
        DateTime start;
        int index;
        std::optional<DateTime> day;  // read off a calendar
    };
    const DayCase cases[] = {
        {"the start itself", {"11"}, at(2024, 1, 1, 10), 0, at(2024, 1, 1)},
        {"Feb 29 for day 31", {"31", 1, "", 31}, at(2024, 1, 31), 1, at(2024, 2, 29)},
        {"a fifth Friday", {"32", 1, "", 0, 5, 6}, at(2024, 1, 26), 2, at(2024, 3, 29)},
        {"no position before the first", {"11"}, at(2024, 1, 1), -1, std::nullopt},
        {"a single appointment has one day", {"0"}, at(2024, 1, 1), 1, std::nullopt},
    };
    for (const DayCase& c : cases)
        EXPECT_EQ(occurrenceDay(appointment(c.pattern, c.start), c.index), c.day) << c.name;
}

TEST(OccurrenceIndex, TaskSeriesStartsOnItsStartDate) {
    xTaskData task;
    task.startDate = at(2024, 1, 1);
    setRepeatCode(task, "11");
    task.interval = 1;
    EXPECT_EQ(occurrenceIndex(task, at(2024, 1, 3)), 2);
}

TEST(OccurrenceIndex, PatternWithoutAPossibleDayIsAConversionError) {
    const Pattern unusable[] = {
        {"2", 1, "0000000"},         // weekly, no day marked
        {"31", 1, "", 0},            // day 0 of the month
        {"41", 1, "", 30, 0, 0, 2},  // 30 February
        {"41", 1, "", 1, 0, 0, 13},  // month 13
        {"32", 1, "", 0, 2, 0},      // no day of the week
        {"42", 1, "", 0, 6, 2, 3},   // a sixth Monday
    };
    for (const Pattern& pattern : unusable)
        EXPECT_THROW(occurrenceIndex(appointment(pattern, at(2024, 1, 1)), at(2025, 1, 1)),
                     common::ConversionError)
            << pattern.code;
}

// Many random series, each asked for many days and positions at once: the single walk
// answers exactly what one count per day or position answers.
TEST(OccurrenceBatch, AnswersAsOneCountPerDayOrPosition) {
    std::mt19937 random(20240101);
    auto pick = [&](int low, int high) { return std::uniform_int_distribution<int>(low, high)(random); };
    const char* codes[] = {"0", "11", "12", "2", "31", "32", "41", "42"};
    for (int series = 0; series < 160; ++series) {
        Pattern pattern{codes[pick(0, 7)], pick(0, 4)};
        for (char& day : (pattern.weekDays = "0000000"))
            day = pick(0, 2) == 0 ? '1' : '0';
        pattern.weekDays[static_cast<std::size_t>(pick(0, 6))] = '1';
        pattern.dayOfMonth = pick(1, 31);
        pattern.weekNumber = pick(1, 5);
        pattern.dayOfWeek = pick(1, 7);
        pattern.monthOfYear = pick(1, 12);
        if (pattern.code == std::string("41"))
            pattern.dayOfMonth = pick(1, 28);
        const DateTime start = at(pick(1990, 2030), pick(1, 12), pick(1, 28), pick(0, 23));
        const xAppointmentData record = appointment(pattern, start);

        std::vector<DateTime> dates;
        std::vector<std::int32_t> positions;
        for (int i = pick(0, 16); i > 0; --i) {
            dates.push_back(start + pick(-20, 1500) + pick(0, 23) / 24.0);
            positions.push_back(pick(-2, 80));
        }
        if (!dates.empty())
            dates.push_back(dates.front());  // the same day asked twice
        const std::vector<int> indices = occurrenceIndices(record, dates);
        const std::vector<std::optional<DateTime>> days = occurrenceDays(record, positions);
        ASSERT_EQ(indices.size(), dates.size());
        ASSERT_EQ(days.size(), positions.size());
        for (std::size_t i = 0; i < dates.size(); ++i)
            EXPECT_EQ(indices[i], occurrenceIndex(record, dates[i])) << series << " day " << i;
        for (std::size_t i = 0; i < positions.size(); ++i)
            EXPECT_EQ(days[i], occurrenceDay(record, positions[i])) << series << " at " << i;
    }
}

// A series of 10,000 exceptions, asked in a shuffled order, is walked once: the steps stay
// within the occurrences up to its last exception, plus the one that ends the walk.
TEST(OccurrenceBatch, WalksTheSeriesOnce) {
    const xAppointmentData record = appointment({"2", 1, "0101010"}, at(2000, 1, 3, 9));
    constexpr int kExceptions = 10'000;
    std::vector<std::int32_t> positions;
    for (int i = 0; i < kExceptions; ++i)
        positions.push_back(i * 2);
    std::shuffle(positions.begin(), positions.end(), std::mt19937(7));
    const int lastPosition = 2 * (kExceptions - 1);

    std::uint64_t before = occurrenceStepsTaken();
    const std::vector<std::optional<DateTime>> days = occurrenceDays(record, positions);
    EXPECT_LE(occurrenceStepsTaken() - before, static_cast<std::uint64_t>(lastPosition + 2));

    std::vector<DateTime> dates;
    for (const auto& day : days) {
        ASSERT_TRUE(day.has_value());
        dates.push_back(*day);
    }
    before = occurrenceStepsTaken();
    const std::vector<int> indices = occurrenceIndices(record, dates);
    EXPECT_LE(occurrenceStepsTaken() - before, static_cast<std::uint64_t>(lastPosition + 2));
    EXPECT_EQ(std::vector<int>(positions.begin(), positions.end()), indices);
}

TEST(OccurrenceBatch, AsksNothingOfAnUnusablePatternWhenNothingIsAsked) {
    const xAppointmentData record = appointment({"2", 1, "0000000"}, at(2024, 1, 1));
    EXPECT_TRUE(occurrenceIndices(record, {}).empty());
    const std::int32_t before[] = {-1};
    EXPECT_EQ(occurrenceDays(record, before), std::vector<std::optional<DateTime>>{std::nullopt});
    const DateTime one[] = {at(2024, 2, 1)};
    EXPECT_THROW(occurrenceIndices(record, one), common::ConversionError);
}

}  // namespace
