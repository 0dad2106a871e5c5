#pragma once
// The date-time value shared by the whole system: a double counting days since
// 30 December 1899, the time of day as the fraction, local wall-clock time without a time
// zone. A value whose whole-day part (truncated toward zero) is 0 is the empty date.
//
// Days before the epoch are negative, and their time of day is the magnitude of the
// fraction: -1.25 is 29 December 1899, 06:00. The usable range is the years 1 to 9999.

#include <string>
#include <string_view>

namespace common {

using DateTime = double;

// The year by which the handheld's store means "no date": an unset date reads as
// 4501-01-01 00:00:00, a date written in that year clears the value, and the exchange
// documents carry no date in that year.
inline constexpr int kNoDateYear = 4501;

struct DateParts {
    int year = 0;
    int month = 0;
    int day = 0;
    int hour = 0;
    int minute = 0;
    int second = 0;
    int millisecond = 0;

    friend bool operator==(const DateParts&, const DateParts&) = default;
};

bool isEmptyDate(DateTime value);

// The calendar parts of `value`, its time of day rounded to the nearest millisecond (a
// time that rounds up to midnight belongs to the next day). A value that is not finite or
// lies outside the years 1 to 9999 raises ConversionError.
DateParts decodeDateTime(DateTime value);

// The value of a calendar date and time; parts that make no valid date or time (month 13,
// day 0, 31 April, hour 24, ...) raise ConversionError.
DateTime encodeDateTime(const DateParts& parts);

// The whole-day part of `value`: midnight of its day.
DateTime dateOnly(DateTime value);

// The program's short date format, used wherever a date is kept as text: YYYY-MM-DD.
// The empty date formats as the empty text. Parsing takes 1 to 4 year digits and 1 or 2
// month and day digits, blanks around the date tolerated; anything else raises
// ConversionError.
std::string formatShortDate(DateTime value);
DateTime parseShortDate(std::string_view text);

}  // namespace common
