#include "convert/RecurrenceDocument.h"

#include <cmath>
#include <memory>
#include <string>

#include "common/ExchangeNames.h"
#include "convert/AppointmentDocument.h"
#include "convert/DateElement.h"
#include "convert/DocumentValues.h"
#include "convert/Occurrences.h"

namespace {

constexpr int kDaysPerWeek = 7;
constexpr std::int32_t kMondayToFriday = 62;

// The handheld's recurrence types.
constexpr std::int32_t kDaily = 0;
constexpr std::int32_t kWeekly = 1;
constexpr std::int32_t kMonthlyOnDay = 2;
constexpr std::int32_t kMonthlyOnNthWeekday = 3;
constexpr std::int32_t kYearlyOnDate = 5;
constexpr std::int32_t kYearlyOnNthWeekday = 6;

// What a deleted occurrence takes over from its series. Tasks and appointments keep these
// under different names, and a task has no all-day flag or reminder lead of its own.
struct SeriesOwner {
    std::int32_t oid = 0;
    std::int32_t recId = 0;
    std::string title;
    DateTime start = 0;
    bool allDay = false;
    bool reminderSet = false;
    std::int32_t remindBefore = 0;
    std::int32_t remindUnit = 0;
    DateTime reminderTime = 0;
};

SeriesOwner ownerOf(const xAppointmentData& appointment) {
    SeriesOwner owner;
    owner.oid = appointment.oid;
    owner.recId = appointment.recId;
    owner.title = appointment.title;
    owner.start = appointment.start;
    owner.allDay = appointment.allDay;
    owner.reminderSet = appointment.reminderSet;
    owner.remindBefore = appointment.remindBefore;
    owner.remindUnit = appointment.remindUnit;
    owner.reminderTime = appointment.reminderTime;
    return owner;
}

SeriesOwner ownerOf(const xTaskData& task) {
    SeriesOwner owner;
    owner.oid = task.oid;
    owner.recId = task.recId;
    owner.title = task.title;
    owner.start = task.startDate;
    owner.reminderSet = task.remind;
    owner.reminderTime = task.reminderTime;
    return owner;
}

// "The record's own start", which the desktop's exceptions block carries.
DateTime ownStartOf(const xAppointmentData& appointment) {
    return appointment.start;
}

DateTime ownStartOf(const xTaskData& task) {
    return task.startDate;
}

// The time of day as a fraction of a day; before the epoch the fraction counts backwards
// from the day, so its magnitude is the time of day.
double timeOfDay(DateTime value) {
    return std::fabs(value - std::trunc(value));
}

DateTime atTimeOfDay(DateTime day, double time) {
    return day < 0 ? day - time : day + time;
}

void copyPattern(const xRecurrentObject& from, xRecurrentObject& to) {
    to.repeatCode = from.repeatCode;
    to.interval = from.interval;
    to.repeatCount = from.repeatCount;
    to.patternStart = from.patternStart;
    to.patternEnd = from.patternEnd;
    to.startTime = from.startTime;
    to.endTime = from.endTime;
    to.endType = from.endType;
    to.weekDays = from.weekDays;
    to.dayOfMonth = from.dayOfMonth;
    to.monthOfYear = from.monthOfYear;
    to.weekNumber = from.weekNumber;
    to.dayOfWeek = from.dayOfWeek;
}

// "RecurrenceType" and the elements that the repeat code needs; nothing for a code that
// does not repeat.
void writeTypeElements(CXMLMgr& xml, const xRecurrentObject& record, XMLNode element) {
    auto number = [&](const char16_t* name, std::int64_t value) {
        appendNumberElement(xml, element, name, value);
    };
    const std::string_view code = repeatCodeOf(record);
    if (code == "11") {
        number(xmlname::RecurrenceType, kDaily);
    } else if (code == "12") {
        number(xmlname::RecurrenceType, kWeekly);
        number(xmlname::DayOfWeekMask, kMondayToFriday);
    } else if (code == "2") {
        number(xmlname::RecurrenceType, kWeekly);
        number(xmlname::DayOfWeekMask, weekDaysMask(weekDaysOf(record)));
    } else if (code == "31") {
        number(xmlname::RecurrenceType, kMonthlyOnDay);
        number(xmlname::DayOfMonth, record.dayOfMonth);
    } else if (code == "32") {
        number(xmlname::RecurrenceType, kMonthlyOnNthWeekday);
        number(xmlname::DayOfWeekMask, dayOfWeekMask(record.dayOfWeek));
        number(xmlname::Instance, record.weekNumber);
    } else if (code == "41") {
        number(xmlname::RecurrenceType, kYearlyOnDate);
        number(xmlname::DayOfMonth, record.dayOfMonth);
        number(xmlname::MonthOfYear, record.monthOfYear);
    } else if (code == "42") {
        number(xmlname::RecurrenceType, kYearlyOnNthWeekday);
        number(xmlname::DayOfWeekMask, dayOfWeekMask(record.dayOfWeek));
        number(xmlname::MonthOfYear, record.monthOfYear);
        number(xmlname::Instance, record.weekNumber);
    }
}

// The handheld reads past whatever the desktop puts here, so the block only marks which
// entries were deleted occurrences.
void writeExceptions(CXMLMgr& xml, const xRecurrentObject& record, DateTime ownStart,
                     XMLNode element) {
    XMLNode block = appendCompositeElement(xml, element, xmlname::Exceptions);
    for (const auto& entry : record.exceptions) {
        if (!entry->isDeletedOccurrence) {
            continue;
        }
        appendNumberElement(xml, block, xmlname::Deleted, 0);
        appendDateElement(xml, block, xmlname::OriginalDate, ownStart);
    }
}

template <typename Record>
void writeRecurrenceOf(CXMLMgr& xml, Record& record, XMLNode element) {
    writeTypeElements(xml, record, element);

    // The handheld ends a series after a count, not on a date, so a series that ends on a
    // date is sent with the number of its occurrences up to that date; the last one is
    // counted too, or the handheld would drop it.
    if (!common::isEmptyDate(record.patternEnd) && record.repeatCount < 1) {
        record.repeatCount = occurrenceIndex(record, record.patternEnd) + 1;
    }

    auto date = [&](const char16_t* name, DateTime value) {
        if (!common::isEmptyDate(value)) {
            appendDateElement(xml, element, name, value);
        }
    };
    date(xmlname::PatternStartDate, record.patternStart);
    date(xmlname::PatternEndDate, record.patternEnd);
    date(xmlname::StartTime, record.startTime);
    date(xmlname::EndTime, record.endTime);
    appendNumberElement(xml, element, xmlname::Interval, record.interval);
    if (record.endType == '0') {
        appendNumberElement(xml, element, xmlname::NoEndDate, -1);
    } else {
        appendNumberElement(xml, element, xmlname::NoEndDate, 0);
        appendNumberElement(xml, element, xmlname::Occurrences, record.repeatCount);
    }
    if (record.hasExceptions) {
        writeExceptions(xml, record, ownStartOf(record), element);
    }
}

void applyRecurrenceType(xRecurrentObject& record, std::int32_t value) {
    // Only the low byte of the number counts as the type.
    switch (value & 0xFF) {
        case kDaily:
            setRepeatCode(record, "11");
            break;
        case kWeekly:
            setRepeatCode(record, "2");
            break;
        case kMonthlyOnDay:
            setRepeatCode(record, "31");
            break;
        case kMonthlyOnNthWeekday:
            setRepeatCode(record, "32");
            break;
        case kYearlyOnDate:
            setRepeatCode(record, "41");
            break;
        case kYearlyOnNthWeekday:
            setRepeatCode(record, "42");
            break;
        default:
            // Not a series that the organizer knows: the record keeps its code.
            break;
    }
}

// The handheld keeps the days of a series as a mask whatever its type; the organizer keeps
// them as the week-day text or one day of the week, depending on the code.
void completeRepeatCode(xRecurrentObject& record, std::int32_t mask) {
    const std::string_view code = repeatCodeOf(record);
    if (code.starts_with('1')) {
        setRepeatCode(record, mask == kMondayToFriday ? "12" : "11");
    } else if (code.starts_with('2')) {
        setWeekDays(record, weekDaysOfMask(mask));
    } else if (code == "32" || code == "42") {
        if (const std::int32_t day = dayOfWeekOfMask(mask); day != 0) {
            record.dayOfWeek = day;
        }
    }
}

std::unique_ptr<xAppointmentData> readException(CXMLMgr& xml, XMLNode exception,
                                                const SeriesOwner& owner,
                                                const xRecurrentObject& pattern) {
    auto entry = std::make_unique<xAppointmentData>();
    bool deleted = false;
    DateTime occurrenceDate = 0;
    for (XMLNode child = xml.GetFirstChild(exception); child; child = xml.GetNextSibling(child)) {
        if (!xml.IsElement(child)) {
            continue;
        }
        const std::u16string name = xml.GetNodeName(child);
        if (name == xmlname::Deleted) {
            deleted = elementFlag(xml, child);
        } else if (name == xmlname::OriginalDate) {
            occurrenceDate = readDateElement(xml, child);
        } else if (name == xmlname::appointment) {
            readOccurrenceDocument(xml, child, *entry);
        }
    }
    if (!deleted) {
        return entry;
    }

    // A deleted occurrence is the series itself on that one day.
    entry->oid = owner.oid;
    entry->recId = owner.recId;
    entry->title = owner.title;
    entry->allDay = owner.allDay;
    entry->reminderSet = owner.reminderSet;
    entry->remindBefore = owner.remindBefore;
    entry->remindUnit = owner.remindUnit;
    entry->reminderTime = owner.reminderTime;
    // The handheld's original date may carry the occurrence's time; only its day counts.
    entry->start = atTimeOfDay(common::dateOnly(occurrenceDate), timeOfDay(owner.start));
    entry->end = entry->start;
    entry->isRecurring = 0;
    entry->hasExceptions = false;
    entry->exceptions.clear();
    entry->isDeletedOccurrence = true;
    copyPattern(pattern, *entry);
    entry->patternStart = entry->start;
    entry->recurrenceIndex = occurrenceIndex(*entry, occurrenceDate);
    entry->repeatCount = entry->recurrenceIndex;
    return entry;
}

template <typename Record>
void readRecurrenceOf(CXMLMgr& xml, XMLNode element, Record& record) {
    bool noEndDate = true;  // a pattern that does not say ends never
    std::int32_t mask = 0;
    XMLNode exceptionsBlock;
    for (XMLNode child = xml.GetFirstChild(element); child; child = xml.GetNextSibling(child)) {
        if (!xml.IsElement(child)) {
            continue;
        }
        const std::u16string name = xml.GetNodeName(child);
        if (name == xmlname::RecurrenceType) {
            applyRecurrenceType(record, elementNumber(xml, child));
        } else if (name == xmlname::StartDate) {
            record.patternStart = readDateElement(xml, child);
        } else if (name == xmlname::EndDate) {
            record.patternEnd = readDateElement(xml, child);
        } else if (name == xmlname::NoEndDate) {
            noEndDate = elementFlag(xml, child);
        } else if (name == xmlname::Occurrences) {
            record.repeatCount = elementNumber(xml, child);
        } else if (name == xmlname::StartTime) {
            record.startTime = readDateElement(xml, child);
        } else if (name == xmlname::EndTime) {
            record.endTime = readDateElement(xml, child);
        } else if (name == xmlname::Interval) {
            record.interval = elementNumber(xml, child);
        } else if (name == xmlname::DayOfWeekMask) {
            mask = elementNumber(xml, child);
        } else if (name == xmlname::DayOfMonth) {
            record.dayOfMonth = elementNumber(xml, child);
        } else if (name == xmlname::Instance) {
            record.weekNumber = elementNumber(xml, child);
        } else if (name == xmlname::MonthOfYear) {
            record.monthOfYear = elementNumber(xml, child);
        } else if (name == xmlname::Exceptions) {
            // An empty block means the series has no exceptions.
            if (!xml.GetElementText(child).empty()) {
                record.exceptions.clear();
                record.hasExceptions = true;
                exceptionsBlock = child;
            }
        }
    }

    completeRepeatCode(record, mask);

    if (noEndDate) {
        record.endType = '0';
    } else {
        // The handheld ends a series after a count, never on a date.
        record.endType = '1';
        if (common::isEmptyDate(record.patternEnd) && !common::isEmptyDate(record.patternStart)) {
            record.patternEnd = record.patternStart;
        }
    }

    // The entries take the completed pattern over, so they come last.
    if (!exceptionsBlock) {
        return;
    }
    const SeriesOwner owner = ownerOf(record);
    for (XMLNode exception = xml.GetFirstChild(exceptionsBlock); exception;
         exception = xml.GetNextSibling(exception)) {
        if (xml.IsElement(exception)) {
            record.exceptions.push_back(readException(xml, exception, owner, record));
        }
    }
}

}  // namespace

void writeRecurrence(CXMLMgr& xml, xTaskData& task, XMLNode element) {
    writeRecurrenceOf(xml, task, element);
}

void writeRecurrence(CXMLMgr& xml, xAppointmentData& appointment, XMLNode element) {
    writeRecurrenceOf(xml, appointment, element);
}

void readRecurrence(CXMLMgr& xml, XMLNode element, xTaskData& task) {
    readRecurrenceOf(xml, element, task);
}

void readRecurrence(CXMLMgr& xml, XMLNode element, xAppointmentData& appointment) {
    readRecurrenceOf(xml, element, appointment);
}

std::int32_t weekDaysMask(std::string_view weekDays) {
    std::int32_t mask = 0;
    for (std::size_t day = 0; day < weekDays.size() && day < kDaysPerWeek; ++day) {
        if (weekDays[day] == '1') {
            mask |= dayOfWeekMask(static_cast<std::int32_t>(day) + 1);
        }
    }
    return mask;
}

std::string weekDaysOfMask(std::int32_t mask) {
    std::string days(kDaysPerWeek, '0');
    for (int day = 0; day < kDaysPerWeek; ++day) {
        if ((mask & (1 << day)) != 0) {
            days[static_cast<std::size_t>(day)] = '1';
        }
    }
    return days;
}

std::int32_t dayOfWeekMask(std::int32_t dayOfWeek) {
    if (dayOfWeek < 1 || dayOfWeek > kDaysPerWeek) {
        return 0;
    }
    return 1 << (dayOfWeek - 1);
}

std::int32_t dayOfWeekOfMask(std::int32_t mask) {
    for (std::int32_t day = 1; day <= kDaysPerWeek; ++day) {
        if (mask == dayOfWeekMask(day)) {
            return day;
        }
    }
    return 0;
}
