#include "convert/Occurrences.h"

#include <libical/ical.h>

#include <algorithm>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "common/ConversionError.h"

namespace {

// Sunday first, as `weekDays` and `dayOfWeek` count the days.
constexpr std::string_view kDayNames[] = {"SU", "MO", "TU", "WE", "TH", "FR", "SA"};

[[noreturn]] void unusable(const std::string& what) {
    throw common::ConversionError("repeat pattern names no possible day: " + what);
}

// An interval below one repeats as every period, as the organizer treats it.
std::string intervalPart(std::int32_t interval) {
    return ";INTERVAL=" + std::to_string(std::max(interval, 1));
}

std::string dayName(std::int32_t dayOfWeek) {
    if (dayOfWeek < 1 || dayOfWeek > 7)
        unusable("day of the week " + std::to_string(dayOfWeek));
    return std::string(kDayNames[dayOfWeek - 1]);
}

// The n-th weekday; the fifth is the month's last such weekday, also when it has only four.
std::string nthWeekday(const xRecurrentObject& pattern) {
    if (pattern.weekNumber < 1 || pattern.weekNumber > 5)
        unusable("week number " + std::to_string(pattern.weekNumber));
    const int instance = pattern.weekNumber == 5 ? -1 : pattern.weekNumber;
    return ";BYDAY=" + std::to_string(instance) + dayName(pattern.dayOfWeek);
}

std::string monthPart(std::int32_t month) {
    if (month < 1 || month > 12)
        unusable("month " + std::to_string(month));
    return ";BYMONTH=" + std::to_string(month);
}

int longestMonthLength(std::int32_t month) {
    constexpr int kLengths[] = {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return kLengths[month - 1];
}

std::string weekDaysPart(const xRecurrentObject& pattern) {
    const std::string_view days = weekDaysOf(pattern);
    std::string list;
    for (std::size_t day = 0; day < days.size(); ++day) {
        if (days[day] != '1')
            continue;
        list += list.empty() ? "" : ",";
        list += kDayNames[day];
    }
    if (list.empty())
        unusable("a weekly pattern without days");
    return ";WKST=SU;BYDAY=" + list;
}

// A day beyond the end of a shorter month falls on that month's last day: of the days from
// the 28th up to the wanted one, the last that the month has.
std::string monthDayPart(std::int32_t day) {
    if (day < 1 || day > 31)
        unusable("day of the month " + std::to_string(day));
    if (day <= 28)
        return ";BYMONTHDAY=" + std::to_string(day);
    std::string list;
    for (int candidate = 28; candidate <= day; ++candidate)
        list += (list.empty() ? "" : ",") + std::to_string(candidate);
    return ";BYMONTHDAY=" + list + ";BYSETPOS=-1";
}

// The rule of a repeating code; none for a code that does not repeat.
std::optional<std::string> ruleOf(const xRecurrentObject& pattern) {
    const std::string_view code = repeatCodeOf(pattern);
    if (code == "11")
        return "FREQ=DAILY" + intervalPart(pattern.interval);
    if (code == "12")
        return std::string("FREQ=WEEKLY;BYDAY=MO,TU,WE,TH,FR");
    if (code == "2")
        return "FREQ=WEEKLY" + intervalPart(pattern.interval) + weekDaysPart(pattern);
    if (code == "31")
        return "FREQ=MONTHLY" + intervalPart(pattern.interval) + monthDayPart(pattern.dayOfMonth);
    if (code == "32")
        return "FREQ=MONTHLY" + intervalPart(pattern.interval) + nthWeekday(pattern);
    if (code == "41") {
        const std::string month = monthPart(pattern.monthOfYear);
        if (pattern.dayOfMonth < 1 || pattern.dayOfMonth > longestMonthLength(pattern.monthOfYear))
            unusable("day " + std::to_string(pattern.dayOfMonth) + " of month " +
                     std::to_string(pattern.monthOfYear));
        return "FREQ=YEARLY" + month + ";BYMONTHDAY=" + std::to_string(pattern.dayOfMonth);
    }
    if (code == "42")
        return "FREQ=YEARLY" + monthPart(pattern.monthOfYear) + nthWeekday(pattern);
    return std::nullopt;
}

icaltimetype dayOf(DateTime value) {
    const common::DateParts parts = common::decodeDateTime(value);
    icaltimetype day = icaltime_null_time();
    day.year = parts.year;
    day.month = parts.month;
    day.day = parts.day;
    day.is_date = 1;
    return day;
}

struct IteratorDeleter {
    void operator()(icalrecur_iterator* iterator) const { icalrecur_iterator_free(iterator); }
};

int countUpTo(const xRecurrentObject& pattern, DateTime seriesStart, DateTime date) {
    const icaltimetype first = dayOf(seriesStart);
    const icaltimetype last = dayOf(date);
    const std::optional<std::string> rule = ruleOf(pattern);
    if (!rule)
        return icaltime_compare_date_only(first, last) <= 0 ? 0 : -1;

    const icalrecurrencetype recurrence = icalrecurrencetype_from_string(rule->c_str());
    std::unique_ptr<icalrecur_iterator, IteratorDeleter> iterator(
        icalrecur_iterator_new(recurrence, first));
    if (!iterator)
        throw common::ConversionError("repeat pattern cannot be followed from its start: " + *rule);

    int count = 0;
    for (icaltimetype next = icalrecur_iterator_next(iterator.get());
         !icaltime_is_null_time(next) && icaltime_compare_date_only(next, last) <= 0;
         next = icalrecur_iterator_next(iterator.get()))
        ++count;
    return count - 1;
}

}  // namespace

int occurrenceIndex(const xAppointmentData& appointment, DateTime date) {
    return countUpTo(appointment, appointment.start, date);
}

int occurrenceIndex(const xTaskData& task, DateTime date) {
    return countUpTo(task, task.startDate, date);
}
