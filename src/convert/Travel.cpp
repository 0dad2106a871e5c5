#include "convert/Travel.h"

#include <cmath>
#include <span>
#include <string_view>
#include <vector>

#include "common/ConversionError.h"
#include "convert/Occurrences.h"
#include "convert/RepeatCodes.h"
#include "platform/device/RemoteExports.h"

namespace {

using Reason = std::optional<std::string>;

// Room in a document for everything but its texts: element names, numbers and dates, with
// more than the largest record element needs (a contact's 43 fields, a series' 20 values),
// and the same again for each exception's own element.
constexpr std::size_t kRecordOverheadUnits = 16 * 1024;
constexpr std::size_t kExceptionOverheadUnits = 2 * 1024;
// The document travels as UTF-16 with its terminator.
constexpr std::size_t kMaxDocumentUnits = device::kMaxRemoteReplyBytes / 2 - 1;
// The note file travels as hexadecimal digits of two bytes each, beside its name and OID.
constexpr std::size_t kNoteReplyOverhead = 4096;
constexpr std::size_t kMaxNoteContentBytes =
    (device::kMaxRemoteReplyBytes - kNoteReplyOverhead) / 4;

struct NamedDate {
    std::string_view what;
    DateTime value;
};

std::string describe(DateTime value) {
    try {
        return common::formatShortDate(value);
    } catch (const common::ConversionError&) {
        return std::to_string(value);
    }
}

Reason dateProblem(const NamedDate& date) {
    if (std::isfinite(date.value) && common::isEmptyDate(date.value))
        return std::nullopt;
    int year = 0;
    try {
        year = common::decodeDateTime(date.value).year;
    } catch (const common::ConversionError&) {
        year = 0;
    }
    if (year == kNoDateYear || (year >= kFirstTravellingYear && year <= kLastTravellingYear))
        return std::nullopt;
    return std::string(date.what) + " " + describe(date.value) +
           " lies outside 0100-01-01 to 4500-12-31";
}

Reason firstDateProblem(std::span<const NamedDate> dates) {
    for (const NamedDate& date : dates)
        if (Reason reason = dateProblem(date))
            return reason;
    return std::nullopt;
}

// The UTF-16 units a text takes in a document: markup characters escaped, a character
// beyond the basic plane as two units.
std::size_t documentUnits(std::string_view text) {
    std::size_t units = 0;
    for (unsigned char byte : text) {
        switch (byte) {
            case '&':
                units += 5;
                break;
            case '<':
            case '>':
                units += 4;
                break;
            default:
                // A lead byte of four starts a surrogate pair; other continuation bytes
                // add nothing.
                if ((byte & 0xC0) != 0x80)
                    units += byte >= 0xF0 ? 2 : 1;
        }
    }
    return units;
}

Reason sizeProblem(std::size_t units) {
    if (units <= kMaxDocumentUnits)
        return std::nullopt;
    return "too large to travel: its document takes " + std::to_string(units * 2) +
           " bytes, more than the " + std::to_string(device::kMaxRemoteReplyBytes) +
           " of a handheld reply";
}

// A record whose pattern is followed: a repeating one, or one that holds exceptions, whose
// positions the organizer's row counts along the pattern whatever the record's flag says.
bool isSeries(const xRecurrentObject& record) {
    return (record.isRecurring != 0 || !record.exceptions.empty()) &&
           findRepeatCode(repeatCodeOf(record)) != nullptr;
}

std::vector<NamedDate> patternDates(const xRecurrentObject& record) {
    return {{"series start", record.patternStart},
            {"series end", record.patternEnd},
            {"series start time", record.startTime},
            {"series end time", record.endTime}};
}

// Whether the pattern can be followed at all: the counting up to the series' own start
// meets every check the counting makes.
template <typename Record>
Reason patternProblem(const Record& record, DateTime seriesStart) {
    try {
        (void)occurrenceIndex(record, seriesStart);
    } catch (const common::ConversionError& error) {
        return std::string(error.what());
    }
    return std::nullopt;
}

std::vector<NamedDate> appointmentDates(const xAppointmentData& appointment) {
    return {{"start", appointment.start},
            {"end", appointment.end},
            {"reminder time", appointment.reminderTime},
            {"original start", appointment.originalDate}};
}

// The exceptions of a series: their dates, their positions and the days those name. An
// entry whose original start is not known stands on its own start, as the writers take it.
Reason exceptionsProblem(const xAppointmentData& series) {
    std::vector<DateTime> starts;
    for (const auto& entry : series.exceptions) {
        if (Reason reason = firstDateProblem(appointmentDates(*entry)))
            return "exception: " + *reason;
        if (entry->recurrenceIndex < 0 || entry->recurrenceIndex > kMaxExceptionPosition)
            return "exception at position " + std::to_string(entry->recurrenceIndex) +
                   " lies outside positions 0 to " + std::to_string(kMaxExceptionPosition);
        // An organizer row names its occurrence by position; the position's day is unknown
        // only when the series never reaches it.
        if (entry->recurrenceIndex > 0 && common::isEmptyDate(entry->originalDate))
            return "exception at position " + std::to_string(entry->recurrenceIndex) +
                   " lies beyond the series' occurrences";
        starts.push_back(originalStartOf(*entry));
    }
    if (starts.empty())
        return std::nullopt;
    const std::vector<int> positions = occurrenceIndices(series, starts);
    const std::vector<std::optional<DateTime>> days = occurrenceDays(series, positions);
    const bool endsAfterCount = series.endType == '1' && series.repeatCount > 0;
    const bool endsOnDay = series.endType == '2' && !common::isEmptyDate(series.patternEnd);
    for (std::size_t i = 0; i < starts.size(); ++i) {
        const std::string day = describe(starts[i]);
        if (!days[i] || *days[i] != common::dateOnly(starts[i]))
            return "exception of " + day + " is no occurrence of its series";
        if (positions[i] > kMaxExceptionPosition)
            return "exception of " + day + " lies past position " +
                   std::to_string(kMaxExceptionPosition) + " of its series";
        if ((endsAfterCount && positions[i] >= series.repeatCount) ||
            (endsOnDay && common::dateOnly(starts[i]) > common::dateOnly(series.patternEnd)))
            return "exception of " + day + " lies after the series' end";
    }
    return std::nullopt;
}

std::size_t appointmentUnits(const xAppointmentData& appointment) {
    std::size_t units = kRecordOverheadUnits + documentUnits(appointment.title) +
                        documentUnits(bufferText(appointment.notes));
    for (const auto& entry : appointment.exceptions)
        units += kExceptionOverheadUnits + documentUnits(entry->title) +
                 documentUnits(bufferText(entry->notes));
    return units;
}

}  // namespace

std::optional<std::string> whyCannotTravel(const xTaskData& task) {
    const NamedDate dates[] = {{"start date", task.startDate},
                               {"due date", task.dueDate},
                               {"completion date", task.completedDate},
                               {"reminder time", task.reminderTime}};
    if (Reason reason = firstDateProblem(dates))
        return reason;
    // The writer sends the pattern's dates of every record marked repeating.
    if (task.isRecurring != 0 || isSeries(task)) {
        if (Reason reason = firstDateProblem(patternDates(task)))
            return reason;
    }
    if (isSeries(task)) {
        if (Reason reason = patternProblem(task, task.startDate))
            return reason;
    }
    return sizeProblem(kRecordOverheadUnits + documentUnits(task.title) +
                       documentUnits(bufferText(task.notes)));
}

std::optional<std::string> whyCannotTravel(const xAppointmentData& appointment) {
    if (Reason reason = firstDateProblem(appointmentDates(appointment)))
        return reason;
    if (appointment.isRecurring != 0 || isSeries(appointment)) {
        if (Reason reason = firstDateProblem(patternDates(appointment)))
            return reason;
    }
    if (isSeries(appointment)) {
        if (Reason reason = patternProblem(appointment, appointment.start))
            return reason;
        if (Reason reason = exceptionsProblem(appointment))
            return reason;
    }
    return sizeProblem(appointmentUnits(appointment));
}

std::optional<std::string> whyCannotTravel(const xAddrBookData& contact) {
    if (Reason reason = dateProblem({"birthday", contact.birthday}))
        return reason;
    std::size_t units = kRecordOverheadUnits + documentUnits(contact.name) +
                        documentUnits(bufferText(contact.notes));
    for (const auto& field : contact.fields) {
        if (Reason reason = dateProblem({field->fieldName, field->dateValue}))
            return reason;
        units += documentUnits(field->stringValue) + documentUnits(field->memoValue);
    }
    return sizeProblem(units);
}

std::optional<std::string> whyCannotTravel(const xNoteData& note) {
    const std::size_t bytes = bufferText(note.content).size();
    if (bytes <= kMaxNoteContentBytes)
        return std::nullopt;
    return "too large to travel: its content takes " + std::to_string(bytes) +
           " bytes, more than the " + std::to_string(kMaxNoteContentBytes) +
           " of a note file the handheld can send back";
}
