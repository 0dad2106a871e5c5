#include "devicelink/SeriesReadBack.h"

#include <algorithm>
#include <cmath>
#include <exception>
#include <memory>
#include <tuple>
#include <vector>

#include "cebridge/Recurrence.h"
#include "common/ExchangeNames.h"
#include "convert/AppointmentDocument.h"
#include "convert/Occurrences.h"
#include "convert/RecurrenceDocument.h"
#include "convert/RepeatCodes.h"
#include "convert/TaskDocument.h"
#include "platform/device/pim/PimItem.h"

namespace {

using Reason = std::optional<std::string>;

// Instants agree to five decimal places of a day (0.864 s): the handheld keeps no
// milliseconds.
bool sameInstant(DateTime a, DateTime b) {
    return std::llround(a * 1e5) == std::llround(b * 1e5);
}

bool sameDay(DateTime a, DateTime b) {
    return std::trunc(a) == std::trunc(b);
}

// The pattern and what an exception entry says of itself.
void copyRecurrence(const xRecurrentObject& from, xRecurrentObject& to) {
    copyPattern(from, to);
    to.isRecurring = from.isRecurring;
    to.hasExceptions = from.hasExceptions;
    to.isDeletedOccurrence = from.isDeletedOccurrence;
    to.ownerId = from.ownerId;
    to.recurrenceIndex = from.recurrenceIndex;
    to.originalDate = from.originalDate;
}

void copyAppointmentValues(const xAppointmentData& from, xAppointmentData& to) {
    copyRecurrence(from, to);
    to.oid = from.oid;
    to.recId = from.recId;
    to.asRead = from.asRead;
    to.title = from.title;
    to.start = from.start;
    to.end = from.end;
    to.allDay = from.allDay;
    to.reminderSet = from.reminderSet;
    to.remindBefore = from.remindBefore;
    to.remindUnit = from.remindUnit;
    to.reminderTime = from.reminderTime;
    to.notes = from.notes;
    to.notesLength = from.notesLength;
}

// The record as the sender writes it, which may fill its count: a copy, so that the
// caller's record stays as it was. An exception entry carries no exceptions of its own.
xAppointmentData copyOf(const xAppointmentData& appointment) {
    xAppointmentData copy;
    copyAppointmentValues(appointment, copy);
    for (const auto& entry : appointment.exceptions) {
        auto entryCopy = std::make_unique<xAppointmentData>();
        copyAppointmentValues(*entry, *entryCopy);
        copy.exceptions.push_back(std::move(entryCopy));
    }
    return copy;
}

xTaskData copyOf(const xTaskData& task) {
    xTaskData copy;
    copyRecurrence(task, copy);
    copy.oid = task.oid;
    copy.recId = task.recId;
    copy.asRead = task.asRead;
    copy.title = task.title;
    copy.startDate = task.startDate;
    copy.dueDate = task.dueDate;
    copy.completedDate = task.completedDate;
    copy.completion = task.completion;
    copy.priority = task.priority;
    copy.remind = task.remind;
    copy.remindLead = task.remindLead;
    copy.reminderTime = task.reminderTime;
    copy.notes = task.notes;
    copy.notesLength = task.notesLength;
    return copy;
}

// The pattern as both sides hold it (see the header).
struct HeldPattern {
    const RepeatCode* code = nullptr;
    std::int32_t interval = 0;
    std::int32_t weekDays = 0;
    std::int32_t dayOfWeek = 0;
    std::int32_t dayOfMonth = 0;
    std::int32_t weekNumber = 0;
    std::int32_t monthOfYear = 0;
    char endType = '0';
    std::int32_t repeatCount = 0;
    DateTime lastDay = 0;

    friend bool operator==(const HeldPattern&, const HeldPattern&) = default;
};

// A record that repeats by one of the repeat codes; one marked repeating whose code names no
// pattern (a row whose repeat column is empty) goes out as a single item and has no pattern
// to lose.
bool namesASeries(const xRecurrentObject& record) {
    return record.isRecurring != 0 && findRepeatCode(repeatCodeOf(record)) != nullptr;
}

HeldPattern heldPattern(const xRecurrentObject& record) {
    HeldPattern held;
    const RepeatCode* code = findRepeatCode(repeatCodeOf(record));
    if (code == nullptr)
        return held;
    const bool everyWeekday = code->days == RepeatDays::Weekdays;
    held.code = everyWeekday ? findRepeatCode("2") : code;
    if (held.code->usesInterval)
        held.interval = everyWeekday ? 1 : std::max(record.interval, 1);
    if (held.code->days == RepeatDays::WeekDays)
        held.weekDays = everyWeekday ? kMondayToFridayMask : weekDaysMask(weekDaysOf(record));
    if (held.code->days == RepeatDays::DayOfWeek)
        held.dayOfWeek = record.dayOfWeek;
    if (held.code->usesDayOfMonth)
        held.dayOfMonth = record.dayOfMonth;
    if (held.code->usesWeekNumber)
        held.weekNumber = record.weekNumber;
    if (held.code->usesMonthOfYear)
        held.monthOfYear = record.monthOfYear;
    // The writer sends any end but "never" as a count, and a last day beside it.
    held.endType = record.endType == '0' ? '0' : record.endType == '2' ? '2' : '1';
    if (held.endType == '1')
        held.repeatCount = record.repeatCount;
    if (held.endType == '2')
        held.lastDay = std::trunc(record.patternEnd);
    return held;
}

Reason patternDifference(const xRecurrentObject& sent, const xRecurrentObject& back) {
    if (heldPattern(sent) == heldPattern(back))
        return std::nullopt;
    return std::string("read back differs: the repeat pattern");
}

// An exception as the two sides tell it: its original day, whether it is deleted, and a
// changed one's start and end in the handheld's steps.
using HeldException = std::tuple<DateTime, bool, long long, long long>;

std::vector<HeldException> heldExceptions(const xAppointmentData& series) {
    std::vector<HeldException> held;
    held.reserve(series.exceptions.size());
    for (const auto& entry : series.exceptions) {
        const bool deleted = entry->isDeletedOccurrence;
        held.emplace_back(std::trunc(originalStartOf(*entry)), deleted,
                          deleted ? 0 : std::llround(entry->start * 1e5),
                          deleted ? 0 : std::llround(entry->end * 1e5));
    }
    std::sort(held.begin(), held.end());
    return held;
}

Reason exceptionsDifference(const xAppointmentData& sent, const xAppointmentData& back) {
    const std::vector<HeldException> sentHeld = heldExceptions(sent);
    const std::vector<HeldException> backHeld = heldExceptions(back);
    if (sentHeld.size() != backHeld.size())
        return "read back differs: the exceptions (" + std::to_string(sentHeld.size()) + " sent, " +
               std::to_string(backHeld.size()) + " read back)";
    if (sentHeld != backHeld)
        return std::string("read back differs: an exception");
    return std::nullopt;
}

// The document the sender builds for the record: a fresh document, the record element as
// the root, the record's children; the root's markup is what travels.
template <typename Write>
std::u16string sentDocument(CXMLMgr& xml, const char16_t* rootName, Write write) {
    xml.CreateDocument();
    xml.AddVersionInstruction();
    xml.CreateRoot(rootName, nullptr);
    write(xml.GetRoot());
    return xml.GetXml(xml.GetRoot());
}

// What the handheld makes of `document` in a fresh item, and its read document of that item.
template <typename Apply, typename Render>
std::optional<std::u16string> handheldReadBack(CXMLMgr& xml, const std::u16string& document,
                                               poom::ItemKind kind, const char16_t* rootName,
                                               Apply apply, Render render) {
    if (!xml.LoadXml(document))
        return std::nullopt;
    poom::PimItem item = poom::PimItem::Unstored(kind);
    if (XMLNode element = xml.GetFirstChild(xml.GetDocument()))
        apply(element, item);
    xml.CreateDocument();
    xml.AddVersionInstruction();
    xml.CreateRoot(rootName, nullptr);
    render(item, xml.GetRoot());
    return xml.GetXml(xml.GetRoot());
}

Reason failure(const std::exception& error) {
    return "read back fails: " + std::string(error.what());
}

}  // namespace

std::optional<std::u16string> handheldAppointmentReadBack(CXMLMgr& xml,
                                                          const std::u16string& document) {
    return handheldReadBack(
        xml, document, poom::ItemKind::Appointment, xmlname::appointment,
        [&](XMLNode element, poom::PimItem& item) {
            cebridge::ApplyAppointmentChildren(xml, element, item);
        },
        [&](poom::PimItem& item, XMLNode root) {
            cebridge::WriteAppointmentChildren(xml, item, root, false);
        });
}

std::optional<std::u16string> handheldTaskReadBack(CXMLMgr& xml, const std::u16string& document) {
    return handheldReadBack(
        xml, document, poom::ItemKind::Task, xmlname::task,
        [&](XMLNode element, poom::PimItem& item) {
            cebridge::ApplyTaskChildren(xml, element, item);
        },
        [&](poom::PimItem& item, XMLNode root) { cebridge::WriteTaskChildren(xml, item, root); });
}

std::optional<std::string> seriesReadBackProblem(CXMLMgr& xml,
                                                 const xAppointmentData& appointment) {
    if (!namesASeries(appointment))
        return std::nullopt;
    try {
        xAppointmentData sent = copyOf(appointment);
        const std::u16string document = sentDocument(xml, xmlname::appointment, [&](XMLNode root) {
            writeAppointmentDocument(xml, sent, root);
        });
        const std::optional<std::u16string> reply = handheldAppointmentReadBack(xml, document);
        if (!reply || !xml.LoadXml(*reply))
            return std::string("read back fails: the document does not parse");
        xAppointmentData back;
        readAppointmentDocument(xml, xml.GetRoot(), back);
        if (!sameInstant(sent.start, back.start) || !sameInstant(sent.end, back.end))
            return std::string("read back differs: the start or end");
        if (back.isRecurring == 0)
            return std::string("read back differs: the series no longer repeats");
        if (Reason reason = patternDifference(sent, back))
            return reason;
        return exceptionsDifference(sent, back);
    } catch (const std::exception& error) {
        return failure(error);
    }
}

std::optional<std::string> seriesReadBackProblem(CXMLMgr& xml, const xTaskData& task) {
    if (!namesASeries(task))
        return std::nullopt;
    try {
        xTaskData sent = copyOf(task);
        const std::u16string document = sentDocument(
            xml, xmlname::task, [&](XMLNode root) { writeTaskDocument(xml, sent, root); });
        const std::optional<std::u16string> reply = handheldTaskReadBack(xml, document);
        if (!reply || !xml.LoadXml(*reply))
            return std::string("read back fails: the document does not parse");
        xTaskData back;
        readTaskDocument(xml, xml.GetFirstChild(xml.GetDocument()), back);
        if (!sameDay(sent.startDate, back.startDate) || !sameDay(sent.dueDate, back.dueDate))
            return std::string("read back differs: the start or due date");
        // The task reader marks no task repeating: its repeat code says so.
        return patternDifference(sent, back);
    } catch (const std::exception& error) {
        return failure(error);
    }
}
