#include "organizerdb/RecurrenceColumns.h"

#include <cstdint>
#include <string_view>

#include "common/DateTime.h"
#include "convert/RepeatCodes.h"

namespace {

// A character member as the one-character text of its column; the zero character, which
// a record holds before anything set it, is the empty text.
std::string characterText(char character) {
    return character == '\0' ? std::string() : std::string(1, character);
}

// Up to seven characters, stopping at the zero characters of a mask that was never set.
std::string weekDaysText(const xRecurrentObject& record) {
    std::string_view days = weekDaysOf(record);
    return std::string(days.substr(0, days.find('\0')));
}

}  // namespace

void writeRecurrenceColumns(const xRecurrentObject& record, db::Query& query) {
    // The organizer reads any `repeat` but "0" as a series, the empty text too: a code it
    // does not know (such as the empty code of an entry nothing filled) is written as "0".
    const std::string_view code = repeatCodeOf(record);
    query.set("repeat", std::string(findRepeatCode(code) != nullptr ? code : "0"));
    query.set("repeat_count", std::int64_t{record.repeatCount});
    query.set("per_type", characterText(record.endType));
    query.set("count_val", std::int64_t{record.interval});
    if (!common::isEmptyDate(record.patternEnd))
        query.set("per_date", record.patternEnd);
    query.set("week_days", weekDaysText(record));
    query.set("day_m", std::int64_t{record.dayOfMonth});
    query.set("dow", std::int64_t{record.dayOfWeek});
    query.set("w_num", std::int64_t{record.weekNumber});
    query.set("month_y", std::int64_t{record.monthOfYear});
}

void writeNoRecurrenceColumns(db::Query& query) {
    query.set("Repeat", std::string("0"));
    query.set("Per_Date", db::Value{});
    query.set("Repeat_Count", std::int64_t{0});
    query.set("Per_Type", std::string("0"));
    query.set("Count_Val", std::int64_t{0});
    query.set("Week_Days", std::string());
    query.set("Day_M", std::int64_t{0});
    query.set("Month_Y", std::int64_t{0});
    query.set("W_NUM", std::int64_t{0});
    query.set("DOW", std::int64_t{0});
}
