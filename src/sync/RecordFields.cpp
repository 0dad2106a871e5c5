/*
 * Finds what differs between two versions of a record by turning each field into text and
 * comparing the texts, so a difference that the text does not show gives no entry. Tasks,
 * appointments and contacts each have a constant table of names and text functions, which compare
 * walks from top to bottom. The table rows call the small formatters above them, and repeatSummary
 * puts a recurrence into words for the Repeat rows. Contacts then add their named field rows to
 * the table's result, and notes have their content reduced to plain text by the caller's
 * converter. Nothing is kept here between calls.
 */
#include "sync/RecordFields.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <span>

#include "common/AsciiCase.h"
#include "common/ConversionError.h"
#include "common/DateTime.h"
#include "convert/RepeatCodes.h"

namespace {

// One field of a kind: its name and its value as text.
template <typename Record>
struct Field {
    std::string_view name;
    // A plain function pointer, so that the tables can be constexpr; a lambda converts to it only
    // while it captures nothing.
    std::string (*text)(const Record&);
};

// Appends to `changes` without clearing it, so a caller can add further entries after the table's
// own.
template <typename Record>
void compare(std::span<const Field<Record>> fields, const Record& before, const Record& after,
             std::vector<FieldChange>& changes) {
    for (const Field<Record>& field : fields) {
        std::string was = field.text(before);
        std::string is = field.text(after);
        if (was != is) {
            changes.push_back({std::string(field.name), std::move(was), std::move(is)});
        }
    }
}

std::string yesNo(bool value) {
    return value ? "Yes" : "No";
}

// "2027-03-01 14:30"; the empty date as the empty text, a value outside the calendar as "?".
std::string dateTimeText(DateTime value) {
    if (common::isEmptyDate(value)) {
        return {};
    }
    try {
        const common::DateParts parts = common::decodeDateTime(value);
        // With the remainders below, an hour and minute of zero or more take two digits each: "
        // 14:30" is six characters and a terminator, which fits in eight. Seconds are left out, so
        // times within the same minute read alike.
        std::array<char, 8> time{};
        std::snprintf(time.data(), time.size(), " %02d:%02d", parts.hour % 100, parts.minute % 100);
        return common::formatShortDate(value) + time.data();
    } catch (const common::ConversionError&) {
        return "?";
    }
}

// Has no test for the empty date, unlike dateTimeText: what that date reads as is up to
// formatShortDate.
std::string dateText(DateTime value) {
    try {
        return common::formatShortDate(value);
    } catch (const common::ConversionError&) {
        return "?";
    }
}

// The handheld's priorities: 1 high, 2 normal, 3 low.
std::string priorityText(std::int8_t priority) {
    static constexpr std::array<std::string_view, 3> kNames{"High", "Normal", "Low"};
    // The range is tested before the value becomes an index: 2 gives index 1, "Normal", while 5 is
    // given as the digit "5".
    if (priority >= 1 && priority <= 3) {
        return std::string(kNames[static_cast<std::size_t>(priority - 1)]);
    }
    return std::to_string(priority);
}

// An appointment's reminder: "15 minutes before"; units 0 minutes .. 3 weeks.
std::string reminderText(const xAppointmentData& appointment) {
    static constexpr std::array<std::string_view, 4> kUnits{"minutes", "hours", "days", "weeks"};
    if (!appointment.reminderSet) {
        return "none";
    }
    // A unit outside the table keeps its number in the text, so that a change of it still shows:
    // 15 with unit 7 reads "15 units of 7 before".
    const std::string unit =
        appointment.remindUnit >= 0 && appointment.remindUnit <= 3
            ? std::string(kUnits[static_cast<std::size_t>(appointment.remindUnit)])
            : "units of " + std::to_string(appointment.remindUnit);
    return std::to_string(appointment.remindBefore) + " " + unit + " before";
}

// Sunday comes first. The week mask in repeatSummary indexes this from 0, dayName from 1, so both
// depend on the order.
constexpr std::array<std::string_view, 7> kDayNames{"Sun", "Mon", "Tue", "Wed",
                                                    "Thu", "Fri", "Sat"};

// The unit of a frequency, singular and with an interval ("every 2 weeks").
struct FrequencyWords {
    std::string_view once;
    std::string_view unit;
};
// repeatSummary uses the frequency's enum value as the index, so the rows have to stay in the
// order of RepeatFrequency.
constexpr std::array<FrequencyWords, 4> kFrequencyWords{{
    {"daily", "days"},      // RepeatFrequency::Daily
    {"weekly", "weeks"},    // RepeatFrequency::Weekly
    {"monthly", "months"},  // RepeatFrequency::Monthly
    {"yearly", "years"},    // RepeatFrequency::Yearly
}};

std::string ordinal(std::int32_t n) {
    static constexpr std::array<std::string_view, 4> kSuffixes{"th", "st", "nd", "rd"};
    const std::int32_t last = n % 10;
    // Numbers ending in 11 to 13 take "th" despite their last digit: 112 leaves 12 and gives
    // "112th", while 22 gives "22nd". A negative number has a negative remainder and also falls to
    // "th", so the index stays within the table.
    const bool teen = n % 100 >= 11 && n % 100 <= 13;
    return std::to_string(n) + std::string(!teen && last >= 1 && last <= 3
                                               ? kSuffixes[static_cast<std::size_t>(last)]
                                               : kSuffixes[0]);
}

// Days count from 1, so 1 is "Sun" and 7 is "Sat"; 9 reads "day 9" rather than indexing past the
// names.
std::string dayName(std::int32_t dayOfWeek) {
    return dayOfWeek >= 1 && dayOfWeek <= 7 ? std::string(kDayNames[dayOfWeek - 1])
                                            : "day " + std::to_string(dayOfWeek);
}

template <typename Record>
std::string notesOf(const Record& record) {
    return std::string(bufferText(record.notes));
}

// The row order is the order of the reported changes. The array size must match the number of
// rows: a larger one would compile, but leave a null `text` pointer for compare to call.
constexpr std::array<Field<xTaskData>, 9> kTaskFields{{
    {"Subject", [](const xTaskData& t) { return t.title; }},
    {"Start date", [](const xTaskData& t) { return dateText(t.startDate); }},
    {"Due date", [](const xTaskData& t) { return dateText(t.dueDate); }},
    {"Date completed", [](const xTaskData& t) { return dateText(t.completedDate); }},
    {"% Complete", [](const xTaskData& t) { return std::to_string(t.completion); }},
    {"Priority", [](const xTaskData& t) { return priorityText(t.priority); }},
    {"Reminder",
     [](const xTaskData& t) { return t.remind ? dateTimeText(t.reminderTime) : "none"; }},
    {"Notes", notesOf<xTaskData>},
    {"Repeat", [](const xTaskData& t) { return repeatSummary(t); }},
}};

// Exceptions are compared by their number alone, and the title is taken as it is.
constexpr std::array<Field<xAppointmentData>, 8> kAppointmentFields{{
    {"Subject", [](const xAppointmentData& a) { return a.title; }},
    {"Start", [](const xAppointmentData& a) { return dateTimeText(a.start); }},
    {"End", [](const xAppointmentData& a) { return dateTimeText(a.end); }},
    {"All day", [](const xAppointmentData& a) { return yesNo(a.allDay); }},
    {"Reminder", reminderText},
    {"Notes", notesOf<xAppointmentData>},
    {"Repeat", [](const xAppointmentData& a) { return repeatSummary(a); }},
    {"Exceptions", [](const xAppointmentData& a) { return std::to_string(a.exceptions.size()); }},
}};

// Only the values held directly by the contact are here; its field rows vary from contact to
// contact and are compared by name in the contact overload of fieldChanges.
constexpr std::array<Field<xAddrBookData>, 3> kContactFields{{
    {"Name", [](const xAddrBookData& c) { return c.name; }},
    {"Birthday", [](const xAddrBookData& c) { return dateText(c.birthday); }},
    {"Notes", notesOf<xAddrBookData>},
}};

// A field row's value by its type: 0 memo, 1 to 3 string, 4 and 5 date.
std::string fieldRowText(const xAddrBookField& field) {
    if (field.fieldType == 0) {
        return field.memoValue;
    }
    if (field.fieldType == 4 || field.fieldType == 5) {
        return dateText(field.dateValue);
    }
    // Reached by every type other than 0, 4 and 5, including numbers outside the listed ones.
    return field.stringValue;
}

// Gives the first row that matches, or null when there is none. The contact still owns the row, so
// the pointer must not outlive it.
const xAddrBookField* fieldRowNamed(const xAddrBookData& contact, std::string_view fieldName) {
    for (const auto& field : contact.fields) {
        if (common::equalsIgnoringCase(field->fieldName, fieldName)) {
            return field.get();
        }
    }
    return nullptr;
}

}  // namespace

std::string repeatSummary(const xRecurrentObject& record) {
    // The code is looked up only for a recurring record; a code that findRepeatCode does not know
    // ends as "none" too, which keeps the null pointer from being used below.
    const RepeatCode* code = record.isRecurring ? findRepeatCode(repeatCodeOf(record)) : nullptr;
    if (code == nullptr) {
        return "none";
    }
    const FrequencyWords& words = kFrequencyWords[static_cast<std::size_t>(code->frequency)];
    // An interval of 1 or less reads as the single word: with weekly, 1 gives "weekly" and 2 gives
    // "every 2 weeks".
    std::string text =
        code->usesInterval && record.interval > 1
            ? "every " + std::to_string(record.interval) + " " + std::string(words.unit)
            : std::string(words.once);
    switch (code->days) {
        case RepeatDays::None:
            break;
        case RepeatDays::Weekdays:
            text += " on weekdays";
            break;
        // Not to be confused with Weekdays above, which is a fixed phrase: here each '1' in the
        // mask names the day at its position, so "0101000" gives " on Mon Wed". The loop stops at
        // the shorter of mask and names, and a mask without a '1' reads " on no day".
        case RepeatDays::WeekDays: {
            const std::string_view mask = weekDaysOf(record);
            std::string days;
            for (std::size_t day = 0; day < kDayNames.size() && day < mask.size(); ++day) {
                if (mask[day] == '1') {
                    days += " " + std::string(kDayNames[day]);
                }
            }
            text += " on" + (days.empty() ? std::string(" no day") : days);
            break;
        }
        case RepeatDays::DayOfWeek:
            text += " on the " + ordinal(record.weekNumber) + " " + dayName(record.dayOfWeek);
            break;
    }
    // These two parts follow whichever day pattern was added above, so the order matters: day 4
    // and month 7 of a yearly code read "yearly on day 4 of month 7".
    if (code->usesDayOfMonth) {
        text += " on day " + std::to_string(record.dayOfMonth);
    }
    if (code->usesMonthOfYear) {
        text += " of month " + std::to_string(record.monthOfYear);
    }
    // endType holds a character, not a number. Any value but '1' and '2' adds no ending.
    if (record.endType == '1') {
        text += ", " + std::to_string(record.repeatCount) + " times";
    } else if (record.endType == '2') {
        text += ", until " + dateText(record.patternEnd);
    }
    return text;
}

std::vector<FieldChange> fieldChanges(const xTaskData& before, const xTaskData& after) {
    std::vector<FieldChange> changes;
    // The record type is spelled out because it cannot be deduced through the conversion from
    // array to span.
    compare<xTaskData>(kTaskFields, before, after, changes);
    return changes;
}

std::vector<FieldChange> fieldChanges(const xAppointmentData& before,
                                      const xAppointmentData& after) {
    std::vector<FieldChange> changes;
    compare<xAppointmentData>(kAppointmentFields, before, after, changes);
    return changes;
}

std::vector<FieldChange> fieldChanges(const xAddrBookData& before, const xAddrBookData& after,
                                      const FieldMap& names) {
    std::vector<FieldChange> changes;
    compare<xAddrBookData>(kContactFields, before, after, changes);
    // Every field row either side holds, in the order of the record replaced and then of the
    // new one, names matched without regard to case as the field map matches them; a row one
    // side lacks reads as the empty text.
    std::vector<std::string_view> fieldNames;
    // The collected names are views into the two contacts, not copies. When the spellings differ
    // only in case, the one met first, from `before` if it has the row, is kept.
    for (const xAddrBookData* contact : {&before, &after}) {
        for (const auto& field : contact->fields) {
            if (std::ranges::none_of(fieldNames, [&](std::string_view name) {
                    return common::equalsIgnoringCase(name, field->fieldName);
                })) {
                fieldNames.push_back(field->fieldName);
            }
        }
    }
    for (std::string_view fieldName : fieldNames) {
        const xAddrBookField* was = fieldRowNamed(before, fieldName);
        const xAddrBookField* is = fieldRowNamed(after, fieldName);
        // A missing row and a row with empty text therefore count as equal, and a row that only
        // `after` holds is listed with an empty old value.
        std::string wasText = was ? fieldRowText(*was) : std::string();
        std::string isText = is ? fieldRowText(*is) : std::string();
        if (wasText != isText) {
            std::string name = names.OrganizerNameOf(fieldName);
            changes.push_back({name.empty() ? std::string(fieldName) : std::move(name),
                               std::move(wasText), std::move(isText)});
        }
    }
    return changes;
}

std::vector<FieldChange> fieldChanges(const xNoteData& before, const xNoteData& after,
                                      RichTextConverter& richText) {
    std::vector<FieldChange> changes;
    // The title goes through compare as a table of one row. The content cannot be a row, because
    // its text needs `richText`, which a function pointer has no way to carry.
    const Field<xNoteData> title{"Title", [](const xNoteData& n) { return n.title; }};
    compare<xNoteData>(std::span(&title, 1), before, after, changes);
    std::string was = richText.RtfToText(bufferText(before.content));
    std::string is = richText.RtfToText(bufferText(after.content));
    if (was != is) {
        changes.push_back({"Content", std::move(was), std::move(is)});
    }
    return changes;
}
