/*
 * Makes random repeating series, works out the days they fall on, and moves them between a text
 * value, the organizer's columns and the handheld's pattern. One table ties each side's type code
 * to a common name, and the writers and readers of both sides go through it. A series read from
 * either side ends as the string Repeat::text() gives, so the two can be compared directly. The
 * occurrence calculation also serves randomRepeat, which takes an "until" day from it. No state is
 * kept between calls.
 */
#include "Repeat.h"

#include <cmath>
#include <sstream>

namespace model {
namespace {

// The handheld's recurrence types and the organizer's repeat codes of the three series the
// test makes.
struct SeriesType {
    const char* name;
    int handheldType;
    const char* organizerCode;
};
// A further type needs more than a row here: text(), parse() and occurrences() choose their fields
// by the name, and occurrences() handles a name other than "daily" or "weekly" as monthly.
constexpr SeriesType kSeriesTypes[] = {
    {"daily", 0, "11"}, {"weekly", 1, "2"}, {"monthly", 2, "31"}};

// Day 0 gives (0 + 6) % 7 = 6, Saturday. The second + 7 and % 7 keep days before day 0 within 0 to
// 6, as % can give a negative result.
int dayOfWeek(DateTime value) {  // 0 Sunday; day 0 (30 December 1899) was a Saturday
    const long day = static_cast<long>(std::floor(value));
    return static_cast<int>(((day + 6) % 7 + 7) % 7);
}

DateTime timeOfDay(DateTime value) {
    return value - std::floor(value);
}

}  // namespace

// Writes only the fields that the type and the end use, so a value left in another field, such as
// a day mask on a daily series, does not make two equal series differ.
std::string Repeat::text() const {
    std::ostringstream out;
    out << type << " " << interval;
    if (type == "weekly") {
        out << " " << weekDays;
    } else if (type == "monthly") {
        out << " " << dayOfMonth;
    }
    out << " " << end;
    if (end == "after") {
        out << " " << count;
    } else if (end == "until") {
        out << " " << until;
    }
    return out.str();
}

// Reads the fields in the order text() writes them; those the type or end does not use keep their
// defaults.
std::optional<Repeat> Repeat::parse(const std::string& text) {
    if (text.empty()) {
        return std::nullopt;
    }
    std::istringstream in(text);
    Repeat repeat;
    in >> repeat.type >> repeat.interval;
    if (repeat.type == "weekly") {
        in >> repeat.weekDays;
    } else if (repeat.type == "monthly") {
        in >> repeat.dayOfMonth;
    }
    in >> repeat.end;
    if (repeat.end == "after") {
        in >> repeat.count;
    } else if (repeat.end == "until") {
        in >> repeat.until;
    }
    return repeat;
}

// The weekday or day of the month is taken from `start`, so that the start is itself the first
// occurrence. A monthly series on day 29, 30 or 31 becomes daily, because some months lack that
// day. The second weekday may be the same as the first, which leaves one day a week.
Repeat randomRepeat(Random& random, DateTime start) {
    Repeat repeat;
    const int day = common::decodeDateTime(start).day;
    repeat.type = random.pick(std::vector<std::string>{"daily", "weekly", "monthly"});
    if (repeat.type == "monthly" && day > 28) {
        repeat.type = "daily";
    }
    if (repeat.type == "daily") {
        repeat.interval = 1 + random.below(2);
    } else if (repeat.type == "weekly") {
        repeat.weekDays[static_cast<std::size_t>(dayOfWeek(start))] = '1';
        repeat.weekDays[static_cast<std::size_t>(random.below(7))] = '1';
    } else {
        repeat.dayOfMonth = day;
    }
    repeat.end = random.pick(std::vector<std::string>{"never", "after", "until"});
    if (repeat.end == "after") {
        repeat.count = 5 + random.below(4);
    } else if (repeat.end == "until") {
        repeat.until = formatDay(occurrences(repeat, start, 7).back());
    }
    return repeat;
}

// A step is one interval for daily and monthly series but one week for weekly ones, where the
// weeks between intervals are skipped. The limit on steps ends the loop for a series that yields
// no days, such as a weekly one with no weekday set.
std::vector<DateTime> occurrences(const Repeat& repeat, DateTime start, int count) {
    std::vector<DateTime> found;
    const DateTime firstDay = std::floor(start);
    const DateTime time = timeOfDay(start);
    for (int step = 0; static_cast<int>(found.size()) < count && step < 5000; ++step) {
        if (repeat.type == "daily") {
            found.push_back(firstDay + step * repeat.interval + time);
        } else if (repeat.type == "weekly") {
            if (step % repeat.interval != 0) {
                continue;
            }
            // Weeks begin on Sunday, so the first may hold days before the start, which are passed
            // over. With Monday and Wednesday set and a start on Wednesday, week 0 gives only
            // Wednesday and week 1 gives both.
            const DateTime weekStart = firstDay - dayOfWeek(start) + 7 * step;
            for (int weekday = 0; weekday < 7 && static_cast<int>(found.size()) < count;
                 ++weekday) {
                const DateTime day = weekStart + weekday;
                if (repeat.weekDays[static_cast<std::size_t>(weekday)] == '1' && day >= firstDay) {
                    found.push_back(day + time);
                }
            }
        } else {
            common::DateParts parts = common::decodeDateTime(start);
            // Months are counted from 0 so that they carry into the year: November with step 2 and
            // interval 1 is 10 + 2 = 12, which gives the next year and month 1. The time of day is
            // already in `parts`, so it is not added again.
            const int month = parts.month - 1 + step * repeat.interval;
            parts.year += month / 12;
            parts.month = month % 12 + 1;
            parts.day = repeat.dayOfMonth;
            const DateTime day = common::encodeDateTime(parts);
            if (std::floor(day) >= firstDay) {
                found.push_back(day);
            }
        }
    }
    return found;
}

// Compares whole days, so the time in `when` does not matter. Only the first 400 occurrences are
// searched; a later day gives -1 too.
int occurrenceOn(const Repeat& repeat, DateTime start, DateTime when) {
    const std::vector<DateTime> all = occurrences(repeat, start, 400);
    for (std::size_t index = 0; index < all.size(); ++index) {
        if (std::floor(all[index]) == std::floor(when)) {
            return static_cast<int>(index);
        }
    }
    return -1;
}

// All seven columns are given in both cases, with those not used set to zero or empty, so that an
// earlier series leaves nothing behind. "weekly 1 0101010 after 6" gives Repeat "2", Count_Val 1,
// Per_Type "1" and Repeat_Count 6.
std::vector<Column> organizerRepeatColumns(const std::optional<Repeat>& repeat) {
    if (!repeat) {
        return {{"Repeat", "0"},          {"Count_Val", std::int64_t{0}},
                {"Week_Days", ""},        {"Day_M", std::int64_t{0}},
                {"Per_Type", "0"},        {"Repeat_Count", std::int64_t{0}},
                {"Per_Date", db::Value{}}};
    }
    std::string code;
    for (const SeriesType& type : kSeriesTypes) {
        if (repeat->type == type.name) {
            code = type.organizerCode;
        }
    }
    const char* endType = repeat->end == "never" ? "0" : repeat->end == "after" ? "1" : "2";
    return {
        {"Repeat", code},
        {"Count_Val", std::int64_t{repeat->interval}},
        {"Week_Days", repeat->type == "weekly" ? repeat->weekDays : ""},
        {"Day_M", std::int64_t{repeat->type == "monthly" ? repeat->dayOfMonth : 0}},
        {"Per_Type", endType},
        {"Repeat_Count", std::int64_t{repeat->end == "after" ? repeat->count : 0}},
        {"Per_Date", repeat->end == "until" ? db::Value{parseDateTime(repeat->until + " 00:00:00")}
                                            : db::Value{}}};
}

std::string readOrganizerRepeat(db::Query& row) {
    const std::string code = row.text("Repeat");
    if (code.empty() || code == "0") {
        return {};
    }
    Repeat repeat;
    // A code that is not in the table stays visible in the text, as "code 7" for instance, and so
    // differs from any series the test makes.
    repeat.type = "code " + code;
    for (const SeriesType& type : kSeriesTypes) {
        if (code == type.organizerCode) {
            repeat.type = type.name;
        }
    }
    repeat.interval = static_cast<int>(row.integer("Count_Val"));
    repeat.weekDays = row.text("Week_Days");
    repeat.dayOfMonth = static_cast<int>(row.integer("Day_M"));
    const std::string endType = row.text("Per_Type");
    if (endType == "1") {
        repeat.end = "after";
        repeat.count = static_cast<int>(row.integer("Repeat_Count"));
    } else if (endType == "2") {
        repeat.end = "until";
        repeat.until = formatDay(row.real("Per_Date"));
    } else if (endType != "0" && !endType.empty()) {
        repeat.end = "end type " + endType;
    }
    return repeat.text();
}

void applyPattern(poom::RecurrencePattern& pattern, const Repeat& repeat, DateTime start) {
    for (const SeriesType& type : kSeriesTypes) {
        if (repeat.type == type.name) {
            pattern.SetNumber("RecurrenceType", type.handheldType);
        }
    }
    pattern.SetDate("PatternStartDate", start);
    pattern.SetNumber("Interval", repeat.interval);
    if (repeat.type == "weekly") {
        // Bit 0 is Sunday, as is the first character of weekDays: "0101010" gives 2 + 8 + 32 = 42.
        // readPattern undoes this bit by bit.
        int mask = 0;
        for (int day = 0; day < 7; ++day) {
            mask |= repeat.weekDays[static_cast<std::size_t>(day)] == '1' ? 1 << day : 0;
        }
        pattern.SetNumber("DayOfWeekMask", mask);
    } else if (repeat.type == "monthly") {
        pattern.SetNumber("DayOfMonth", repeat.dayOfMonth);
    }
    if (repeat.end == "never") {
        pattern.SetFlag("NoEndDate", true);
    } else if (repeat.end == "after") {
        pattern.SetNumber("Occurrences", repeat.count);
    } else {
        pattern.SetDate("PatternEndDate", parseDateTime(repeat.until + " 00:00:00"));
    }
}

std::string readPattern(const poom::RecurrencePattern& pattern) {
    Repeat repeat;
    const int handheldType = pattern.Number("RecurrenceType");
    repeat.type = "type " + std::to_string(handheldType);
    for (const SeriesType& type : kSeriesTypes) {
        if (handheldType == type.handheldType) {
            repeat.type = type.name;
        }
    }
    repeat.interval = pattern.Number("Interval");
    const int mask = pattern.Number("DayOfWeekMask");
    for (int day = 0; day < 7; ++day) {
        repeat.weekDays[static_cast<std::size_t>(day)] = (mask & (1 << day)) != 0 ? '1' : '0';
    }
    repeat.dayOfMonth = pattern.Number("DayOfMonth");
    // The order decides the end: the flag for no end comes first, then a count above 0, and only
    // then is the end date read.
    if (pattern.Flag("NoEndDate")) {
        repeat.end = "never";
    } else if (pattern.Number("Occurrences") > 0) {
        repeat.end = "after";
        repeat.count = pattern.Number("Occurrences");
    } else {
        repeat.end = "until";
        repeat.until = formatDay(pattern.Date("PatternEndDate"));
    }
    return repeat.text();
}

}  // namespace model
