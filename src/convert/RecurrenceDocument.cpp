#include "convert/RecurrenceDocument.h"

#include <cmath>
#include <memory>
#include <string>
#include <type_traits>

#include "common/ConversionError.h"
#include "common/ExchangeNames.h"
#include "convert/AppointmentDocument.h"
#include "convert/DateElement.h"
#include "convert/DocumentValues.h"
#include "convert/Occurrences.h"
#include "convert/RepeatCodes.h"

namespace {

constexpr int kDaysPerWeek = 7;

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

// The time of day as a fraction of a day; before the epoch the fraction counts backwards
// from the day, so its magnitude is the time of day.
double timeOfDay(DateTime value) {
    return std::fabs(value - std::trunc(value));
}

DateTime atTimeOfDay(DateTime day, double time) {
    return day < 0 ? day - time : day + time;
}

// The handheld's day-of-week mask for a code that writes one.
std::int32_t daysMaskOf(const RepeatCode& code, const xRecurrentObject& record) {
    switch (code.days) {
        case RepeatDays::None:
            return 0;
        case RepeatDays::Weekdays:
            return kMondayToFridayMask;
        case RepeatDays::WeekDays:
            return weekDaysMask(weekDaysOf(record));
        case RepeatDays::DayOfWeek:
            return dayOfWeekMask(record.dayOfWeek);
    }
    return 0;
}

// "RecurrenceType" and the elements that the repeat code needs, in the order the handheld
// has always been sent them; nothing for a code that does not repeat.
void writeTypeElements(CXMLMgr& xml, const xRecurrentObject& record, XMLNode element) {
    const RepeatCode* code = findRepeatCode(repeatCodeOf(record));
    if (code == nullptr) {
        return;
    }
    appendNumberElement(xml, element, xmlname::RecurrenceType, code->handheldType);
    if (code->days != RepeatDays::None) {
        appendNumberElement(xml, element, xmlname::DayOfWeekMask, daysMaskOf(*code, record));
    }
    if (code->usesDayOfMonth) {
        appendNumberElement(xml, element, xmlname::DayOfMonth, record.dayOfMonth);
    }
    if (code->usesMonthOfYear) {
        appendNumberElement(xml, element, xmlname::MonthOfYear, record.monthOfYear);
    }
    if (code->usesWeekNumber) {
        appendNumberElement(xml, element, xmlname::Instance, record.weekNumber);
    }
}

// Each entry in the shape the handheld gives its own: an "Exception" holding "Deleted",
// "OriginalDate" and, for a changed occurrence, its "appointment". The block goes with every
// series, empty when it has no exceptions, since the handheld replaces the exceptions of the
// series by the ones it receives; a handheld that knows no exceptions reads past it.
void writeExceptions(CXMLMgr& xml, const xRecurrentObject& record, XMLNode element) {
    XMLNode block = appendCompositeElement(xml, element, xmlname::Exceptions);
    for (const auto& entry : record.exceptions) {
        XMLNode exception = appendCompositeElement(xml, block, xmlname::Exception);
        appendNumberElement(xml, exception, xmlname::Deleted, entry->isDeletedOccurrence ? -1 : 0);
        appendDateElement(xml, exception, xmlname::OriginalDate, originalStartOf(*entry));
        if (entry->isDeletedOccurrence) {
            continue;
        }
        XMLNode occurrence = appendCompositeElement(xml, exception, xmlname::appointment);
        // The handheld starts a changed occurrence from its series' values; the occurrence's
        // notes are always written, so one without notes does not show the series' notes.
        writeAppointmentDocument(xml, *entry, occurrence);
    }
}

template <typename Record>
void writeRecurrenceOf(CXMLMgr& xml, Record& record, XMLNode element) {
    writeTypeElements(xml, record, element);

    // A handheld of the first kind ends a series after a count, not on a date, so a series
    // that ends on a date is also sent with the number of its occurrences up to that date;
    // the last one is counted too, or that handheld would drop it.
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
    // The series' days under the names the handheld reads them by. The end date comes after
    // the count, which it overrides on a handheld that applies the values in order, so that
    // a series ending on a date is held as such and reads back so.
    date(xmlname::StartDate, record.patternStart);
    if (record.endType == '2') {
        date(xmlname::EndDate, record.patternEnd);
    }
    if constexpr (std::is_same_v<Record, xAppointmentData>) {
        writeExceptions(xml, record, element);
    }
}

void applyRecurrenceType(xRecurrentObject& record, std::int32_t value) {
    // Only the low byte of the number counts as the type. A type the organizer does not
    // know leaves the record's code as it was.
    if (const RepeatCode* code = repeatCodeOfHandheldType(value & 0xFF)) {
        setRepeatCode(record, code->code);
    }
}

// The handheld keeps the days of a series as a mask whatever its type; the organizer keeps
// them as the week-day text or one day of the week, depending on the code.
void completeRepeatCode(xRecurrentObject& record, std::int32_t mask) {
    const RepeatCode* code = findRepeatCode(repeatCodeOf(record));
    if (code == nullptr) {
        return;
    }
    if (code->frequency == RepeatFrequency::Daily || code->days == RepeatDays::Weekdays) {
        // A daily pattern on the weekdays is the organizer's every weekday.
        setRepeatCode(record, mask == kMondayToFridayMask ? "12" : "11");
    } else if (code->days == RepeatDays::WeekDays) {
        setWeekDays(record, weekDaysOfMask(mask));
    } else if (code->days == RepeatDays::DayOfWeek) {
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
    // The day the occurrence was due, at the series' time, as the organizer counts it.
    if (!common::isEmptyDate(occurrenceDate)) {
        entry->originalDate = atTimeOfDay(common::dateOnly(occurrenceDate), timeOfDay(owner.start));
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
    // The entry's own series starts on its day, so its position is 0; a pattern that cannot
    // be followed leaves it so rather than ending the reading of the whole series, whose
    // pattern then answers for it (see whyCannotTravel).
    try {
        entry->recurrenceIndex = occurrenceIndex(*entry, occurrenceDate);
    } catch (const common::ConversionError&) {
        entry->recurrenceIndex = 0;
    }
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
    } else if (record.repeatCount < 1 && !common::isEmptyDate(record.patternEnd)) {
        // No count but a last day: the series ends on that day.
        record.endType = '2';
    } else {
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
