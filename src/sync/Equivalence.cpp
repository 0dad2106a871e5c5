#include "sync/Equivalence.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <string_view>

#include "common/Trim.h"
#include "convert/AppointmentDocument.h"
#include "convert/ContactFieldTypes.h"
#include "convert/NoteDocument.h"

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

bool samePattern(const xRecurrentObject& a, const xRecurrentObject& b) {
    return a.isRecurring == b.isRecurring && a.repeatCode[0] == b.repeatCode[0] &&
           a.repeatCode[1] == b.repeatCode[1] && a.interval == b.interval &&
           a.repeatCount == b.repeatCount && a.patternEnd == b.patternEnd &&
           a.endType == b.endType && a.weekDays == b.weekDays && a.dayOfMonth == b.dayOfMonth &&
           a.monthOfYear == b.monthOfYear && a.weekNumber == b.weekNumber &&
           a.dayOfWeek == b.dayOfWeek;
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

bool sameExceptions(xAppointmentData& q, xAppointmentData& d) {
    if (q.exceptions.size() != d.exceptions.size()) {
        return false;
    }
    // Each entry pairs with the first equivalent entry of the other side; a pair found
    // equal is paired (its ids copied) even when a later entry then fails.
    for (auto& qEntry : q.exceptions) {
        bool found = false;
        for (auto dEntry = d.exceptions.begin(); !found && dEntry != d.exceptions.end(); ++dEntry) {
            found = appointmentsEquivalent(*qEntry, **dEntry);
        }
        if (!found) {
            return false;
        }
    }
    return true;
}

bool sameSeries(xAppointmentData& q, xAppointmentData& d) {
    if (q.isRecurring == 0 || d.isRecurring == 0) {
        return false;
    }
    if (q.repeatCode[0] != d.repeatCode[0] || q.repeatCode[1] != d.repeatCode[1]) {
        return false;
    }
    if (q.interval != d.interval || q.repeatCount != d.repeatCount ||
        !sameDay(q.patternEnd, d.patternEnd)) {
        return false;
    }
    if (q.endType != d.endType || weekDaysOf(q) != weekDaysOf(d) || q.dayOfMonth != d.dayOfMonth ||
        q.monthOfYear != d.monthOfYear || q.weekNumber != d.weekNumber ||
        q.dayOfWeek != d.dayOfWeek) {
        return false;
    }
    if (q.hasExceptions != d.hasExceptions) {
        return false;
    }
    return !q.hasExceptions || sameExceptions(q, d);
}

// A reminder's lead is the same when it is the same number of minutes, whatever unit each
// side counts it in: 60 minutes and 1 hour ring at the same moment.
bool sameReminder(const xAppointmentData& q, const xAppointmentData& d) {
    if (q.reminderSet != d.reminderSet) {
        return false;
    }
    // The organizer keeps a lead even with the reminder off; only a set one must agree.
    return !q.reminderSet || reminderLeadMinutes(q.remindBefore, q.remindUnit) ==
                                 reminderLeadMinutes(d.remindBefore, d.remindUnit);
}

std::string noteText(const xNoteData& note, RichTextConverter& converter) {
    if (!note.content) {
        return {};
    }
    return std::string(common::trimmed(converter.RtfToText(bufferText(note.content))));
}

}  // namespace

bool sameTask(xTaskData& record, xTaskData& item) {
    if (record.title != item.title || record.startDate != item.startDate ||
        record.dueDate != item.dueDate || record.completion != item.completion ||
        record.priority != item.priority || record.remind != item.remind) {
        return false;
    }
    if (record.remind && record.remindLead != item.remindLead) {
        return false;
    }
    if (bufferText(record.notes) != bufferText(item.notes)) {
        return false;
    }
    if ((record.isRecurring != 0 || item.isRecurring != 0) && !samePattern(record, item)) {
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

bool appointmentsEquivalent(xAppointmentData& q, xAppointmentData& d) {
    if (q.title != d.title) {
        return false;
    }
    if (!sameInstant(q.start, d.start) || !sameInstant(q.end, d.end)) {
        return false;
    }
    if (q.allDay != d.allDay || !sameReminder(q, d)) {
        return false;
    }
    if (bufferText(q.notes) != bufferText(d.notes)) {
        return false;
    }
    if ((q.isRecurring != 0 || d.isRecurring != 0) && !sameSeries(q, d)) {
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
