#include "sync/Equivalence.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "common/Trim.h"
#include "convert/AppointmentDocument.h"
#include "convert/ContactDocument.h"
#include "convert/ContactFieldTypes.h"
#include "convert/NoteDocument.h"
#include "convert/Occurrences.h"
#include "convert/RecurrenceDocument.h"
#include "convert/RepeatCodes.h"

namespace {

thread_local std::uint64_t entriesCompared = 0;

template <typename Record>
void pair(Record& record, Record& item) {
    record.oid = item.oid;
    item.recId = record.recId;
}

// Appointment dates count as the same when they agree to five decimal places of a day
// (0.864 seconds), which absorbs the milliseconds that the handheld drops.
constexpr double kDateSteps = 1e5;

long long instantStep(DateTime value) {
    return std::llround(value * kDateSteps);
}

bool sameInstant(DateTime a, DateTime b) {
    return instantStep(a) == instantStep(b);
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
    ++entriesCompared;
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

// The text the handheld holds for a field of a text element, whichever of the organizer's
// textual types the field has: the organizer's row may be a memo where its catalogue says a
// telephone number, or the other way round.
std::string_view heldText(const xAddrBookField& field) {
    return valueKindOf(field.fieldType) == ContactValueKind::Memo ? field.memoValue
                                                                  : field.stringValue;
}

// Whether the handheld's field holds the value of the organizer's field, read as the
// organizer's field is sent: a memo apart from the trim rule (it goes without the blanks
// around it), a string exactly, a date by its day (the handheld's reader keeps no time of
// day). Both are fields the handheld holds, so both are texts or both are dates.
bool sameFieldValue(const xAddrBookField& organizer, const xAddrBookField& device) {
    switch (valueKindOf(organizer.fieldType)) {
        case ContactValueKind::Memo:
            return common::trimmed(organizer.memoValue) == common::trimmed(heldText(device));
        case ContactValueKind::Text:
            return organizer.stringValue == heldText(device);
        case ContactValueKind::Date:
            return valueKindOf(device.fieldType) == ContactValueKind::Date &&
                   sameDay(organizer.dateValue, device.dateValue);
        case ContactValueKind::None:
            break;
    }
    return false;
}

// Whether a field holds a value the handheld can tell from none. The handheld leaves out an
// empty text and an empty date, so a field that holds one takes no part on either side.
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
    return false;
}

// The fields of a contact that take part in the comparison: those the handheld holds (one
// per name, of a kind its element carries; see ContactDocument.h) that hold a value.
std::vector<const xAddrBookField*> comparedFields(const xAddrBookData& contact) {
    std::vector<const xAddrBookField*> fields = heldFields(contact);
    std::erase_if(fields, [](const xAddrBookField* field) { return !holdsValue(*field); });
    return fields;
}

// The day an entry's occurrence was due, as sameDay reads it (-0 and 0 are equal keys, as
// they are equal days). None for a NaN, which is the same day as nothing.
std::optional<double> dueDay(const xAppointmentData& entry) {
    const double day = std::trunc(originalStartOf(entry));
    if (std::isnan(day)) {
        return std::nullopt;
    }
    return day;
}

// The entries of one side by the day their occurrence was due, each day's in list order: an
// entry is tested only against those of its own day, the only ones sameOccurrence can accept,
// and in the order the whole list would have offered them, so that it pairs with the same
// entry as a search of the whole list would, and the cost is the entries of that day.
class EntriesByDay {
public:
    explicit EntriesByDay(const RecordList<xAppointmentData>& entries)
        : entries_(entries), next_(entries.size(), kNone) {
        first_.reserve(entries.size());
        // From the back, so that each day's chain ends up in list order.
        for (std::size_t k = entries.size(); k-- > 0;) {
            if (const std::optional<double> day = dueDay(*entries[k])) {
                const auto [slot, added] = first_.try_emplace(*day, k);
                if (!added) {
                    next_[k] = slot->second;
                    slot->second = k;
                }
            }
        }
    }

    // The first entry of `entry`'s day, in list order, for which sameOccurrence answers true
    // (having paired the two); null when none does.
    xAppointmentData* firstSame(xAppointmentData& entry, DateTime now) const {
        const std::optional<double> day = dueDay(entry);
        const auto chain = day ? first_.find(*day) : first_.end();
        for (std::size_t k = chain == first_.end() ? kNone : chain->second; k != kNone;
             k = next_[k]) {
            if (sameOccurrence(entry, *entries_[k], now)) {
                return entries_[k].get();
            }
        }
        return nullptr;
    }

private:
    static constexpr std::size_t kNone = static_cast<std::size_t>(-1);

    const RecordList<xAppointmentData>& entries_;
    std::unordered_map<double, std::size_t> first_;  // day -> its first entry
    std::vector<std::size_t> next_;                  // entry -> the next of its day, or kNone
};

bool sameExceptions(xAppointmentData& q, xAppointmentData& d, DateTime now) {
    if (q.exceptions.size() != d.exceptions.size()) {
        return false;
    }
    // Each entry pairs with the first equivalent entry of the other side (one entry of the
    // other side may be chosen by several); a pair found equal is paired (its ids copied)
    // even when a later entry then fails.
    const EntriesByDay handheldEntries(d.exceptions);
    for (auto& qEntry : q.exceptions) {
        if (handheldEntries.firstSame(*qEntry, now) == nullptr) {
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

// Key parts, each told from the next by its length.
void addText(std::string& key, std::string_view text) {
    key += std::to_string(text.size());
    key += ':';
    key += text;
}

void addInteger(std::string& key, long long value) {
    addText(key, std::to_string(value));
}

// A value the test compares with ==: equal values give equal bytes, both zeros included. A
// NaN, equal to nothing, gives false and no key.
bool addExact(std::string& key, double value) {
    if (std::isnan(value)) {
        return false;
    }
    if (value == 0.0) {
        value = 0.0;
    }
    char bytes[sizeof value];
    std::memcpy(bytes, &value, sizeof value);
    key.append(bytes, sizeof value);
    return true;
}

EquivalenceKeys taskKeys(const xTaskData& task) {
    std::string key;
    addText(key, task.title);
    if (!addExact(key, task.startDate) || !addExact(key, task.dueDate)) {
        return {};
    }
    return {key};
}

EquivalenceKeys appointmentKeys(const xAppointmentData& appointment) {
    std::string key;
    addText(key, appointment.title);
    addInteger(key, instantStep(appointment.start));
    return {key};
}

// How sameFieldValue reads a value, as a key part.
enum class FieldReading { Exact, Trimmed, Day };

std::string fieldKey(std::string_view fieldName, FieldReading reading, std::string_view text) {
    std::string key;
    addText(key, fieldName);
    addInteger(key, static_cast<long long>(reading));
    addText(key, text);
    return key;
}

// A compared field of the organizer's record, keyed as sameFieldValue reads it: its name, how
// its value is read and the value so read. None for a day that is NaN, equal to nothing.
std::optional<std::string> organizerFieldKey(const xAddrBookField& field) {
    switch (valueKindOf(field.fieldType)) {
        case ContactValueKind::Memo:
            return fieldKey(field.fieldName, FieldReading::Trimmed,
                            common::trimmed(field.memoValue));
        case ContactValueKind::Text:
            return fieldKey(field.fieldName, FieldReading::Exact, field.stringValue);
        case ContactValueKind::Date: {
            std::string day;
            if (!addExact(day, std::trunc(field.dateValue))) {
                return std::nullopt;
            }
            return fieldKey(field.fieldName, FieldReading::Day, day);
        }
        case ContactValueKind::None:
            break;
    }
    return std::nullopt;
}

// A compared field of the handheld's item, keyed every way an organizer's field may read it.
void addDeviceFieldKeys(const xAddrBookField& field, EquivalenceKeys& keys) {
    if (valueKindOf(field.fieldType) == ContactValueKind::Date) {
        std::string day;
        if (addExact(day, std::trunc(field.dateValue))) {
            keys.push_back(fieldKey(field.fieldName, FieldReading::Day, day));
        }
        return;
    }
    keys.push_back(fieldKey(field.fieldName, FieldReading::Exact, heldText(field)));
    keys.push_back(
        fieldKey(field.fieldName, FieldReading::Trimmed, common::trimmed(heldText(field))));
}

// The key of a contact without a field that holds a value: every field key starts with a
// length, so no field key is empty.
const std::string kNoFieldsKey;

}  // namespace

EquivalenceKeys organizerKeys(const xTaskData& record) {
    return taskKeys(record);
}

EquivalenceKeys deviceKeys(const xTaskData& item) {
    return taskKeys(item);
}

EquivalenceKeys organizerKeys(const xAppointmentData& record) {
    return appointmentKeys(record);
}

EquivalenceKeys deviceKeys(const xAppointmentData& item) {
    return appointmentKeys(item);
}

// Every compared field of the record must find its namesake's value in the item.
EquivalenceKeys organizerKeys(const xAddrBookData& record) {
    EquivalenceKeys keys;
    for (const xAddrBookField* field : comparedFields(record)) {
        std::optional<std::string> key = organizerFieldKey(*field);
        if (!key) {
            return {};
        }
        keys.push_back(std::move(*key));
    }
    if (keys.empty()) {
        keys.push_back(kNoFieldsKey);
    }
    return keys;
}

// The item holds one compared field per name. The counts of compared fields must agree, so
// an item without one meets only a record without one.
EquivalenceKeys deviceKeys(const xAddrBookData& item) {
    EquivalenceKeys keys;
    const std::vector<const xAddrBookField*> fields = comparedFields(item);
    for (const xAddrBookField* field : fields) {
        addDeviceFieldKeys(*field, keys);
    }
    if (fields.empty()) {
        keys.push_back(kNoFieldsKey);
    }
    return keys;
}

EquivalenceKeys organizerKeys(const xNoteData& record) {
    return {cleanNoteTitle(record.title)};
}

// The test takes the item's cleaned title, or its title numbered for a clash: the clash
// number is the last parenthesis, so what comes before it is the record's cleaned title. (An
// item titled exactly as the record's cleaned title has that cleaned title itself.)
EquivalenceKeys deviceKeys(const xNoteData& item) {
    EquivalenceKeys keys{cleanNoteTitle(item.title)};
    const std::string_view title = item.title;
    const std::size_t opening = title.rfind(" (");
    if (title.ends_with(')') && opening != std::string_view::npos) {
        keys.emplace_back(title.substr(0, opening));
    }
    return keys;
}

std::uint64_t exceptionEntriesCompared() {
    return entriesCompared;
}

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
        comparedFields(record).size() != comparedFields(item).size() ||
        !sameContactFields(item, record)) {
        return false;
    }
    pair(record, item);
    return true;
}

bool sameContactFields(const xAddrBookData& item, const xAddrBookData& record) {
    const std::vector<const xAddrBookField*> itemFields = comparedFields(item);
    for (const xAddrBookField* field : comparedFields(record)) {
        // The item holds one field of each name; its type's number may differ from the
        // record's (an anniversary the organizer holds as a plain date, a telephone number
        // it holds as a memo) where the kind of value the handheld holds agrees.
        const auto partner = std::ranges::find_if(itemFields, [field](const xAddrBookField* g) {
            return g->fieldName == field->fieldName;
        });
        if (partner == itemFields.end() || !sameFieldValue(*field, **partner)) {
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
