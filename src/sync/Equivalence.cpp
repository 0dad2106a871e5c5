#include "sync/Equivalence.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <string_view>

#include "common/Trim.h"
#include "convert/AppointmentDocument.h"
#include "convert/ContactFieldTypes.h"
#include "convert/NoteDocument.h"
#include "convert/Occurrences.h"
#include "convert/RecurrenceDocument.h"
#include "convert/RepeatCodes.h"

namespace {

template <typename Record>
void pair(Record& record, Record& item) {
    record.oid = item.oid;
    item.recId = record.recId;
}

// Appointment dates count as the same when they agree to five decimal places of a day
// (0.864 seconds), which absorbs the milliseconds that the handheld drops.
constexpr double kDateSteps = 1e5;

bool sameInstant(DateTime a, DateTime b) {
    return std::llround(a * kDateSteps) == std::llround(b * kDateSteps);
}

bool sameDay(DateTime a, DateTime b) {
    return std::trunc(a) == std::trunc(b);
}

// A series as both sides can hold it. The handheld keeps "every weekday" as a weekly series
// on Monday to Friday, and an interval below one as one; the members a code does not use
// (see RepeatCodes.h) take no part, since the handheld resets them with the type.
const RepeatCode* heldCode(const xRecurrentObject& record) {
    const RepeatCode* code = findRepeatCode(repeatCodeOf(record));
    return code != nullptr && code->days == RepeatDays::Weekdays ? findRepeatCode("2") : code;
}

bool isEveryWeekday(const xRecurrentObject& record) {
    const RepeatCode* code = findRepeatCode(repeatCodeOf(record));
    return code != nullptr && code->days == RepeatDays::Weekdays;
}

std::int32_t heldInterval(const xRecurrentObject& record) {
    return isEveryWeekday(record) ? 1 : std::max(record.interval, 1);
}

std::int32_t heldWeekDays(const xRecurrentObject& record) {
    return isEveryWeekday(record) ? kMondayToFridayMask : weekDaysMask(weekDaysOf(record));
}

// The end rule: a count ends the series after that many occurrences, a last day on that
// day; the member the rule does not use is derived on either side and takes no part.
bool sameEnd(const xRecurrentObject& a, const xRecurrentObject& b) {
    if (a.endType != b.endType) {
        return false;
    }
    switch (a.endType) {
        case '1':
            return a.repeatCount == b.repeatCount;
        case '2':
            return sameDay(a.patternEnd, b.patternEnd);
        default:
            return true;
    }
}

// Whether two records repeat alike; true when neither repeats.
bool samePattern(const xRecurrentObject& a, const xRecurrentObject& b) {
    const RepeatCode* code = heldCode(a);
    if (code != heldCode(b)) {
        return false;
    }
    if (code == nullptr) {
        return true;
    }
    const bool differs =
        (code->usesInterval && heldInterval(a) != heldInterval(b)) ||
        (code->days == RepeatDays::WeekDays && heldWeekDays(a) != heldWeekDays(b)) ||
        (code->days == RepeatDays::DayOfWeek && a.dayOfWeek != b.dayOfWeek) ||
        (code->usesDayOfMonth && a.dayOfMonth != b.dayOfMonth) ||
        (code->usesWeekNumber && a.weekNumber != b.weekNumber) ||
        (code->usesMonthOfYear && a.monthOfYear != b.monthOfYear);
    return !differs && sameEnd(a, b);
}

// Whether two exception entries replace the same occurrence of their series in the same way:
// a deleted one is told by its day alone, whatever values each side gave its entry; a
// changed one by its values too.
bool sameOccurrence(xAppointmentData& q, xAppointmentData& d, DateTime now) {
    if (q.isDeletedOccurrence != d.isDeletedOccurrence ||
        !sameDay(originalStartOf(q), originalStartOf(d))) {
        return false;
    }
    if (!q.isDeletedOccurrence) {
        return appointmentsEquivalent(q, d, now);
    }
    pair(q, d);
    return true;
}

// Whether two fields of the same name hold the same value, read as their kind of value:
// memos apart from the trim rule, texts exactly, dates by their day (the handheld's reader
// keeps no time of day). Fields of a type that carries no value never do.
bool sameFieldValue(const xAddrBookField& a, const xAddrBookField& b) {
    switch (valueKindOf(a.fieldType)) {
        case ContactValueKind::Memo:
            return common::trimmed(a.memoValue) == common::trimmed(b.memoValue);
        case ContactValueKind::Text:
            return a.stringValue == b.stringValue;
        case ContactValueKind::Date:
            return sameDay(a.dateValue, b.dateValue);
        case ContactValueKind::None:
            break;
    }
    return false;
}

// Whether a field holds a value the handheld can tell from none. The handheld leaves out an
// empty text and an empty date, so a field that holds one takes no part on either side. A
// field of a type without a value still counts, and never finds a partner.
bool holdsValue(const xAddrBookField& field) {
    switch (valueKindOf(field.fieldType)) {
        case ContactValueKind::Memo:
            return !common::trimmed(field.memoValue).empty();
        case ContactValueKind::Text:
            return !field.stringValue.empty();
        case ContactValueKind::Date:
            return !common::isEmptyDate(field.dateValue);
        case ContactValueKind::None:
            break;
    }
    return true;
}

std::size_t fieldsHoldingValues(const xAddrBookData& contact) {
    return static_cast<std::size_t>(std::ranges::count_if(
        contact.fields, [](const auto& field) { return holdsValue(*field); }));
}

bool sameExceptions(xAppointmentData& q, xAppointmentData& d, DateTime now) {
    if (q.exceptions.size() != d.exceptions.size()) {
        return false;
    }
    // Each entry pairs with the first equivalent entry of the other side; a pair found
    // equal is paired (its ids copied) even when a later entry then fails.
    for (auto& qEntry : q.exceptions) {
        bool found = false;
        for (auto dEntry = d.exceptions.begin(); !found && dEntry != d.exceptions.end(); ++dEntry) {
            found = sameOccurrence(*qEntry, **dEntry, now);
        }
        if (!found) {
            return false;
        }
    }
    return true;
}

// The series and its exceptions. A series marked as having exceptions that lists none is
// whole, as one without the mark is.
bool sameSeries(xAppointmentData& q, xAppointmentData& d, DateTime now) {
    if (q.isRecurring == 0 || d.isRecurring == 0 || !samePattern(q, d)) {
        return false;
    }
    return sameExceptions(q, d, now);
}

// Whether a reminder is still to ring at `now`. The organizer switches off a reminder that
// has passed when it stores it, so that it does not ring at once, while the handheld keeps
// it on: a passed reminder is the same as none. The organizer keeps the reminder of an
// appointment series on, since the series rings again at its next occurrence, but switches
// off a task's whatever its repetition. A task's reminder without a time never rings.
bool remindsAfter(const xTaskData& task, DateTime now) {
    return task.remind && task.reminderTime > now;
}

bool remindsAfter(const xAppointmentData& appointment, DateTime now) {
    if (!appointment.reminderSet) {
        return false;
    }
    const double lead =
        reminderLeadMinutes(appointment.remindBefore, appointment.remindUnit) / 1440.0;
    return appointment.isRecurring != 0 || appointment.start - lead > now;
}

// A reminder's lead is the same when it is the same number of minutes, whatever unit each
// side counts it in: 60 minutes and 1 hour ring at the same moment. The organizer keeps a
// lead even with the reminder off; only one still to ring must agree.
bool sameReminder(const xAppointmentData& q, const xAppointmentData& d, DateTime now) {
    const bool reminds = remindsAfter(q, now);
    if (reminds != remindsAfter(d, now)) {
        return false;
    }
    return !reminds || reminderLeadMinutes(q.remindBefore, q.remindUnit) ==
                           reminderLeadMinutes(d.remindBefore, d.remindUnit);
}

std::string noteText(const xNoteData& note, RichTextConverter& converter) {
    if (!note.content) {
        return {};
    }
    return std::string(common::trimmed(converter.RtfToText(bufferText(note.content))));
}

}  // namespace

bool sameTask(xTaskData& record, xTaskData& item, DateTime now) {
    if (record.title != item.title || record.startDate != item.startDate ||
        record.dueDate != item.dueDate || isComplete(record) != isComplete(item) ||
        record.priority != item.priority) {
        return false;
    }
    const bool reminds = remindsAfter(record, now);
    if (reminds != remindsAfter(item, now) || (reminds && record.remindLead != item.remindLead)) {
        return false;
    }
    if (bufferText(record.notes) != bufferText(item.notes)) {
        return false;
    }
    // The handheld's reader leaves a task's isRecurring 0: its repeat code tells a series.
    if (!samePattern(record, item)) {
        return false;
    }
    pair(record, item);
    return true;
}

bool sameContact(xAddrBookData& record, xAddrBookData& item) {
    if (record.birthday != item.birthday || bufferText(record.notes) != bufferText(item.notes) ||
        fieldsHoldingValues(record) != fieldsHoldingValues(item) ||
        !sameContactFields(item, record)) {
        return false;
    }
    pair(record, item);
    return true;
}

bool sameContactFields(const xAddrBookData& item, const xAddrBookData& record) {
    for (const auto& field : record.fields) {
        if (!holdsValue(*field)) {
            continue;
        }
        // The type's kind of value must agree, not its number: the organizer may hold an
        // anniversary as a plain date (5) where its catalogue says a reminder date (4).
        const xAddrBookField* partner = nullptr;
        for (const auto& candidate : item.fields) {
            if (holdsValue(*candidate) && candidate->fieldName == field->fieldName &&
                valueKindOf(candidate->fieldType) == valueKindOf(field->fieldType)) {
                partner = candidate.get();
                break;
            }
        }
        // The first namesake decides: a later field of the same name is not tried.
        if (partner == nullptr || !sameFieldValue(*field, *partner)) {
            return false;
        }
    }
    return true;
}

bool appointmentsEquivalent(xAppointmentData& q, xAppointmentData& d, DateTime now) {
    if (q.title != d.title) {
        return false;
    }
    if (!sameInstant(q.start, d.start) || !sameInstant(q.end, d.end)) {
        return false;
    }
    if (q.allDay != d.allDay || !sameReminder(q, d, now)) {
        return false;
    }
    if (bufferText(q.notes) != bufferText(d.notes)) {
        return false;
    }
    if ((q.isRecurring != 0 || d.isRecurring != 0) && !sameSeries(q, d, now)) {
        return false;
    }
    pair(q, d);
    return true;
}

bool NotesMatch(xNoteData& organizerNote, xNoteData& deviceNote, RichTextConverter& converter) {
    // The handheld's file names are blind to case, so of two titles that differ in case
    // only, one is stored numbered ("Ideas (2)"): that name is the note's own.
    if (cleanNoteTitle(organizerNote.title) != cleanNoteTitle(deviceNote.title) &&
        !isNoteNameOf(deviceNote.title, organizerNote.title)) {
        return false;
    }
    if (noteText(organizerNote, converter) != noteText(deviceNote, converter)) {
        return false;
    }
    pair(organizerNote, deviceNote);
    return true;
}
