/*
 * Converts between day-count values, calendar parts and short date text. Everything passes through
 * decodeDateTime and encodeDateTime, which hold the range checks and the sign rule for days before
 * the epoch. The text functions add only the YYYY-MM-DD form on top.
 */
#include "common/DateTime.h"

#include <chrono>
#include <cmath>
#include <cstdio>

#include "common/ConversionError.h"

namespace common {
namespace {

using namespace std::chrono;

constexpr sys_days kEpoch{year{1899} / December / 30};
constexpr sys_days kFirstDay{year{1} / January / 1};
constexpr sys_days kLastDay{year{9999} / December / 31};
constexpr long long kMillisecondsPerDay = 86'400'000;

std::string describe(const DateParts& p) {
    char text[64];
    std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d:%02d.%03d", p.year, p.month, p.day,
                  p.hour, p.minute, p.second, p.millisecond);
    return text;
}

}  // namespace

// Any time on day 0 counts as empty too: 0.75 and -0.5 both truncate to 0.
bool isEmptyDate(DateTime value) {
    return std::trunc(value) == 0.0;
}

DateParts decodeDateTime(DateTime value) {
    const double firstDay = static_cast<double>((kFirstDay - kEpoch).count());
    const double pastLastDay = static_cast<double>((kLastDay - kEpoch).count() + 1);
    // Before the epoch the time of day makes a value more negative, so the first day reaches down
    // to, but not including, firstDay - 1. Testing for finite values here also keeps NaN away from
    // the integer conversions below.
    if (!std::isfinite(value) || value <= firstDay - 1.0 || value >= pastLastDay) {
        throw ConversionError("date-time value " + std::to_string(value) + " is out of range");
    }
    double wholeDays = std::trunc(value);
    auto milliseconds = std::llround(std::fabs(value - wholeDays) * kMillisecondsPerDay);
    sys_days day = kEpoch + days{static_cast<long long>(wholeDays)};
    // Rounding can reach a full day: 1.9999999999 gives day 1 and 86,400,000 milliseconds, which
    // becomes midnight of day 2, 1 January 1900.
    if (milliseconds >= kMillisecondsPerDay) {
        milliseconds -= kMillisecondsPerDay;
        day += days{1};
    }
    // Checked again because the carry may have moved the last instant of year 9999 into the next
    // year.
    if (day < kFirstDay || day > kLastDay) {
        throw ConversionError("date-time value " + std::to_string(value) + " is out of range");
    }
    year_month_day date{day};
    hh_mm_ss<std::chrono::milliseconds> time{std::chrono::milliseconds{milliseconds}};
    return DateParts{static_cast<int>(date.year()),
                     static_cast<int>(static_cast<unsigned>(date.month())),
                     static_cast<int>(static_cast<unsigned>(date.day())),
                     static_cast<int>(time.hours().count()),
                     static_cast<int>(time.minutes().count()),
                     static_cast<int>(time.seconds().count()),
                     static_cast<int>(time.subseconds().count())};
}

DateTime encodeDateTime(const DateParts& parts) {
    bool validTime = parts.hour >= 0 && parts.hour < 24 && parts.minute >= 0 && parts.minute < 60 &&
                     parts.second >= 0 && parts.second < 60 && parts.millisecond >= 0 &&
                     parts.millisecond < 1000;
    bool validMonthAndDay =
        parts.month >= 1 && parts.month <= 12 && parts.day >= 1 && parts.day <= 31;
    // Ranges are checked before the calendar types are built, as a negative month or day would not
    // survive the cast to unsigned. date.ok() then catches days the month lacks, such as 31 April.
    if (parts.year < 1 || parts.year > 9999 || !validMonthAndDay || !validTime) {
        throw ConversionError("invalid date and time " + describe(parts));
    }
    year_month_day date{year{parts.year}, month{static_cast<unsigned>(parts.month)},
                        day{static_cast<unsigned>(parts.day)}};
    if (!date.ok()) {
        throw ConversionError("invalid date and time " + describe(parts));
    }
    auto dayNumber = static_cast<double>((sys_days{date} - kEpoch).count());
    long long milliseconds =
        ((parts.hour * 60LL + parts.minute) * 60 + parts.second) * 1000 + parts.millisecond;
    double timeOfDay = static_cast<double>(milliseconds) / kMillisecondsPerDay;
    // The time is subtracted on negative days to keep it as the magnitude of the fraction. 29
    // December 1899, 06:00 is day -1 and 21,600,000 milliseconds, or 0.25, giving -1.25.
    return dayNumber < 0 ? dayNumber - timeOfDay : dayNumber + timeOfDay;
}

// Truncation keeps -1.25 on day -1, where rounding down would move it to -2.
DateTime dateOnly(DateTime value) {
    return std::trunc(value);
}

std::string formatShortDate(DateTime value) {
    if (isEmptyDate(value)) {
        return {};
    }
    DateParts parts = decodeDateTime(value);
    char text[16];
    std::snprintf(text, sizeof text, "%04d-%02d-%02d", parts.year, parts.month, parts.day);
    return text;
}

// The helpers each consume the front of `rest`, so their order is the grammar. Empty text throws,
// so the empty date does not survive a round trip through formatShortDate.
DateTime parseShortDate(std::string_view text) {
    std::string_view rest = text;
    auto skipBlanks = [&rest] {
        while (!rest.empty() && (rest.front() == ' ' || rest.front() == '\t')) {
            rest.remove_prefix(1);
        }
    };
    // Stops at maxDigits and leaves further digits in place: in 2024-123-1 the month takes 12, and
    // the following dash() then fails on the 3.
    auto number = [&rest](std::size_t maxDigits, int& out) {
        std::size_t count = 0;
        out = 0;
        while (count < rest.size() && count < maxDigits && rest[count] >= '0' &&
               rest[count] <= '9') {
            out = out * 10 + (rest[count] - '0');
            ++count;
        }
        rest.remove_prefix(count);
        return count > 0;
    };
    auto dash = [&rest] {
        if (rest.empty() || rest.front() != '-') {
            return false;
        }
        rest.remove_prefix(1);
        return true;
    };
    DateParts parts;
    skipBlanks();
    bool wellFormed =
        number(4, parts.year) && dash() && number(2, parts.month) && dash() && number(2, parts.day);
    skipBlanks();
    if (!wellFormed || !rest.empty()) {
        throw ConversionError("'" + std::string(text) + "' is not a valid date");
    }
    // Rejects well-formed text that names no real date, such as 2023-02-30. A short year is taken
    // literally: 24-1-5 is in the year 24.
    return encodeDateTime(parts);
}

}  // namespace common
