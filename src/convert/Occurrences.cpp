#include "convert/Occurrences.h"

#include <libical/ical.h>

#include <algorithm>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "common/ConversionError.h"
#include "convert/RepeatCodes.h"

namespace {

thread_local std::uint64_t stepsTaken = 0;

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

// The days of a weekly or n-th-weekday rule, as the code's table entry says.
std::string daysPart(const RepeatCode& code, const xRecurrentObject& pattern) {
    switch (code.days) {
        case RepeatDays::None:
            return {};
        case RepeatDays::Weekdays:
            return ";BYDAY=MO,TU,WE,TH,FR";
        case RepeatDays::WeekDays:
            return weekDaysPart(pattern);
        case RepeatDays::DayOfWeek:
            return nthWeekday(pattern);
    }
    return {};
}

std::string yearlyDatePart(const xRecurrentObject& pattern) {
    if (pattern.dayOfMonth < 1 || pattern.dayOfMonth > longestMonthLength(pattern.monthOfYear))
        unusable("day " + std::to_string(pattern.dayOfMonth) + " of month " +
                 std::to_string(pattern.monthOfYear));
    return ";BYMONTHDAY=" + std::to_string(pattern.dayOfMonth);
}

// The rule of a repeating code; none for a code that does not repeat. A yearly series
// repeats every year whatever its interval, a weekday series every week.
std::optional<std::string> ruleOf(const xRecurrentObject& pattern) {
    const RepeatCode* code = findRepeatCode(repeatCodeOf(pattern));
    if (code == nullptr)
        return std::nullopt;
    constexpr std::string_view kFrequencies[] = {"FREQ=DAILY", "FREQ=WEEKLY", "FREQ=MONTHLY",
                                                 "FREQ=YEARLY"};
    std::string rule(kFrequencies[static_cast<int>(code->frequency)]);
    if (code->usesInterval)
        rule += intervalPart(pattern.interval);
    // The month is checked first: the yearly date's day is checked against it.
    if (code->usesMonthOfYear)
        rule += monthPart(pattern.monthOfYear);
    if (code->usesDayOfMonth)
        rule += code->usesMonthOfYear ? yearlyDatePart(pattern) : monthDayPart(pattern.dayOfMonth);
    rule += daysPart(*code, pattern);
    return rule;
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

// Follows the series from its first day, calling `visit` with each occurrence's day until
// it answers false or the engine runs out of days.
template <typename Visit>
void followSeries(const xRecurrentObject& pattern, DateTime seriesStart, Visit visit) {
    const icaltimetype first = dayOf(seriesStart);
    const std::optional<std::string> rule = ruleOf(pattern);
    if (!rule) {
        visit(first);
        return;
    }
    const icalrecurrencetype recurrence = icalrecurrencetype_from_string(rule->c_str());
    std::unique_ptr<icalrecur_iterator, IteratorDeleter> iterator(
        icalrecur_iterator_new(recurrence, first));
    if (!iterator)
        throw common::ConversionError("repeat pattern cannot be followed from its start: " + *rule);
    auto step = [&] {
        ++stepsTaken;
        return icalrecur_iterator_next(iterator.get());
    };
    for (icaltimetype next = step(); !icaltime_is_null_time(next) && visit(next); next = step()) {
    }
}

int countUpTo(const xRecurrentObject& pattern, DateTime seriesStart, DateTime date) {
    const icaltimetype last = dayOf(date);
    int count = 0;
    followSeries(pattern, seriesStart, [&](const icaltimetype& day) {
        if (icaltime_compare_date_only(day, last) > 0)
            return false;
        ++count;
        return true;
    });
    return count - 1;
}

std::optional<DateTime> dayAt(const xRecurrentObject& pattern, DateTime seriesStart, int index) {
    std::optional<DateTime> found;
    int position = 0;
    followSeries(pattern, seriesStart, [&](const icaltimetype& day) {
        if (position++ < index)
            return true;
        found = common::encodeDateTime({day.year, day.month, day.day});
        return false;
    });
    return found;
}

// The positions 0..n-1 sorted by `less` of the values they stand for, ties in their order.
template <typename Less>
std::vector<std::size_t> ascendingOrder(std::size_t n, Less less) {
    std::vector<std::size_t> order(n);
    for (std::size_t i = 0; i < n; ++i)
        order[i] = i;
    std::stable_sort(order.begin(), order.end(), less);
    return order;
}

}  // namespace

std::vector<int> occurrenceIndices(const xAppointmentData& appointment,
                                   std::span<const DateTime> dates) {
    std::vector<int> indices(dates.size(), -1);
    if (dates.empty())
        return indices;
    // Days, not date-times, are compared; a date out of range raises before the walk, as a
    // single count would.
    std::vector<icaltimetype> days;
    days.reserve(dates.size());
    for (DateTime date : dates)
        days.push_back(dayOf(date));
    const std::vector<std::size_t> order =
        ascendingOrder(days.size(), [&](std::size_t x, std::size_t y) {
            return icaltime_compare_date_only(days[x], days[y]) < 0;
        });

    // Each asked day gets the count of occurrences before the first one after it.
    std::size_t pending = 0;
    int count = 0;
    followSeries(appointment, appointment.start, [&](const icaltimetype& day) {
        while (pending < order.size() && icaltime_compare_date_only(day, days[order[pending]]) > 0)
            indices[order[pending++]] = count - 1;
        if (pending == order.size())
            return false;
        ++count;
        return true;
    });
    for (; pending < order.size(); ++pending)
        indices[order[pending]] = count - 1;
    return indices;
}

std::vector<std::optional<DateTime>> occurrenceDays(const xAppointmentData& appointment,
                                                    std::span<const std::int32_t> indices) {
    std::vector<std::optional<DateTime>> days(indices.size());
    const std::vector<std::size_t> order = ascendingOrder(
        indices.size(), [&](std::size_t x, std::size_t y) { return indices[x] < indices[y]; });
    std::size_t pending = 0;
    while (pending < order.size() && indices[order[pending]] < 0)
        ++pending;
    if (pending == order.size())
        return days;
    std::int32_t position = 0;
    followSeries(appointment, appointment.start, [&](const icaltimetype& day) {
        while (pending < order.size() && indices[order[pending]] == position)
            days[order[pending++]] = common::encodeDateTime({day.year, day.month, day.day});
        ++position;
        return pending < order.size();
    });
    return days;
}

std::uint64_t occurrenceStepsTaken() {
    return stepsTaken;
}

int occurrenceIndex(const xAppointmentData& appointment, DateTime date) {
    return countUpTo(appointment, appointment.start, date);
}

int occurrenceIndex(const xTaskData& task, DateTime date) {
    return countUpTo(task, task.startDate, date);
}

std::optional<DateTime> occurrenceDay(const xAppointmentData& appointment, int index) {
    if (index < 0)
        return std::nullopt;
    return dayAt(appointment, appointment.start, index);
}

DateTime originalStartOf(const xAppointmentData& entry) {
    return common::isEmptyDate(entry.originalDate) ? entry.start : entry.originalDate;
}
