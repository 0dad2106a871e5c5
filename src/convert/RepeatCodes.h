#pragma once
// The organizer's repeat codes and what each one means on every side: the handheld's
// recurrence type, the pattern members the code uses, and how the occurrence counting
// follows it. Every conversion that maps a code looks it up here, so that a code means the
// same to the document writer and reader, the equivalence test and the occurrence counting.
//
//   code  handheld type   days from              other members used       libical rule
//   "11"  0 daily         -                      interval                 FREQ=DAILY
//   "12"  1 weekly        Monday to Friday (62)  -                        FREQ=WEEKLY;BYDAY=MO..FR
//   "2"   1 weekly        weekDays               interval                 FREQ=WEEKLY;BYDAY=...
//   "31"  2 monthly       -                      interval, dayOfMonth     FREQ=MONTHLY;BYMONTHDAY
//   "32"  3 monthly n-th  dayOfWeek              interval, weekNumber     FREQ=MONTHLY;BYDAY=nXX
//   "41"  5 yearly        -                      dayOfMonth, monthOfYear  FREQ=YEARLY;BYMONTHDAY
//   "42"  6 yearly n-th   dayOfWeek              weekNumber, monthOfYear  FREQ=YEARLY;BYDAY=nXX
//
// "0", and any code not in the table, does not repeat.

#include <cstdint>
#include <string_view>

// Where the handheld's day-of-week mask of a code comes from.
enum class RepeatDays {
    None,       // the code writes no mask
    Weekdays,   // always Monday to Friday
    WeekDays,   // the seven-character `weekDays`
    DayOfWeek,  // the one day `dayOfWeek`
};

// How the occurrence counting follows a code.
enum class RepeatFrequency { Daily, Weekly, Monthly, Yearly };

struct RepeatCode {
    std::string_view code;
    std::int32_t handheldType;
    RepeatFrequency frequency;
    RepeatDays days;
    bool usesInterval;
    bool usesDayOfMonth;
    bool usesWeekNumber;  // the handheld's "Instance"
    bool usesMonthOfYear;
};

// The mask of the handheld's daily pattern that stands for every weekday.
inline constexpr std::int32_t kMondayToFridayMask = 62;

// The entry of a repeating code; null for "0" and any code outside the table.
const RepeatCode* findRepeatCode(std::string_view code);

// The entry that a handheld recurrence type reads as. Weekly reads as "2" and daily as "11":
// the reader then tells "12" from them by the mask. Null for a type outside the table.
const RepeatCode* repeatCodeOfHandheldType(std::int32_t type);
