#pragma once
// The in-memory records: one plain class per kind of data, filled member by member by the
// readers of both sides and read member by member by the writers. A new record is all
// zero: numbers 0, flags false, dates empty, texts empty, buffers absent, lists empty.
//
// Ownership follows the data: a list owns its records, a contact owns its fields, and a
// repeating item owns its exception entries; destroying the owner destroys them.
//
// Texts are the program's 8-bit text (UTF-8); UTF-16 appears only in exchange documents.

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/DateTime.h"

using common::DateTime;

// A list that owns its records. Records are held by pointer so that a record keeps its
// address while the reconciliation pairs records of two lists.
template <typename Record>
using RecordList = std::vector<std::unique_ptr<Record>>;

// A buffer of notes or note content that its record owns. Absent until a filler sets it;
// a present buffer may hold the empty text. The record's length member beside it holds
// the byte count.
using OwnedBuffer = std::optional<std::string>;

// The text of a buffer as the comparisons read it: up to its first zero byte, and the
// empty text for an absent buffer.
std::string_view bufferText(const OwnedBuffer& buffer);

struct xAppointmentData;

// What a record's two sides looked like when this run read them, so that a write over
// either side goes ahead only when nobody changed it since: the organizer row's `Modified`
// and a hash of its bytes (its field or exception rows included), and the handheld item's
// content hash. A record read from one side carries that side's values; the stage copies the
// counterpart's values onto the record it writes across. `rowRead` false: no organizer row
// was read for it; `deviceHash` 0: no handheld item was read for it.
struct ReadStamp {
    bool rowRead = false;
    std::optional<DateTime> rowModified;  // none: the row's `Modified` was NULL
    std::uint64_t rowHash = 0;
    std::uint64_t deviceHash = 0;
};


// The repetition pattern and the exception entries that tasks and appointments share.
struct xRecurrentObject {
    std::int32_t isRecurring = 0;
    bool hasExceptions = false;
    RecordList<xAppointmentData> exceptions;
    bool isDeletedOccurrence = false;  // in an exception entry: the occurrence was deleted
    std::int32_t ownerId = 0;          // in an exception entry: recId of its series
    std::int32_t recurrenceIndex = 0;  // in an exception entry: zero-based occurrence replaced
    // In an exception entry: the start on which the replaced occurrence was due, which a
    // moved occurrence no longer shows; empty when not known (its `start` then stands in).
    DateTime originalDate = 0;
    // "0", "11", "12", "2", "31", "32", "41" or "42", zero-terminated.
    std::array<char, 4> repeatCode{};
    std::int32_t interval = 0;
    std::int32_t repeatCount = 0;
    DateTime patternStart = 0;
    DateTime patternEnd = 0;
    DateTime startTime = 0;
    DateTime endTime = 0;
    char endType = 0;                // '0' never, '1' after repeatCount, '2' on patternEnd
    std::array<char, 7> weekDays{};  // '0' or '1' per day, Sunday first; not terminated
    std::int32_t dayOfMonth = 0;
    std::int32_t monthOfYear = 0;
    std::int32_t weekNumber = 0;
    std::int32_t dayOfWeek = 0;  // 1 Sunday .. 7 Saturday

    xRecurrentObject();
    ~xRecurrentObject();
    xRecurrentObject(xRecurrentObject&&) noexcept;
    xRecurrentObject& operator=(xRecurrentObject&&) noexcept;
};

struct xTaskData : xRecurrentObject {
    std::int32_t oid = 0;
    std::int32_t recId = 0;
    ReadStamp asRead;
    std::string title;
    DateTime startDate = 0;
    DateTime dueDate = 0;
    DateTime completedDate = 0;
    std::int32_t completion = 0;
    std::int8_t priority = 0;  // 1 high, 2 normal, 3 low
    bool remind = false;
    std::int32_t remindLead = 0;  // minutes from the reminder's day to the due day
    DateTime reminderTime = 0;
    OwnedBuffer notes;
    std::int32_t notesLength = 0;
};

struct xAppointmentData : xRecurrentObject {
    std::int32_t oid = 0;
    std::int32_t recId = 0;
    ReadStamp asRead;
    std::string title;
    DateTime start = 0;
    DateTime end = 0;
    bool allDay = false;
    bool reminderSet = false;
    std::int32_t remindBefore = 0;
    std::int32_t remindUnit = 0;  // 0 minutes, 1 hours, 2 days, 3 weeks
    DateTime reminderTime = 0;
    OwnedBuffer notes;
    std::int32_t notesLength = 0;
};

struct xAddrBookField {
    std::int32_t ownerId = 0;
    std::int32_t rno = 0;
    std::string fieldName;       // symbolic name, such as "AB_WORKTEL"
    std::int32_t fieldType = 0;  // 0 memo, 1 to 3 string, 4 and 5 date
    std::int32_t fieldId = 0;
    std::string stringValue;
    DateTime dateValue = 0;
    std::string memoValue;
};

struct xAddrBookData {
    std::int32_t oid = 0;
    std::int32_t recId = 0;
    ReadStamp asRead;
    std::string name;
    DateTime birthday = 0;
    OwnedBuffer notes;
    std::int32_t notesLength = 0;
    RecordList<xAddrBookField> fields;
};

struct xNoteData {
    std::int32_t oid = 0;
    std::int32_t recId = 0;
    ReadStamp asRead;
    std::string title;
    OwnedBuffer content;  // RTF
    std::int32_t contentLength = 0;
};

// What names a record to the person in a log line: its subject, name or title.
inline std::string_view titleOf(const xTaskData& task) { return task.title; }
inline std::string_view titleOf(const xAppointmentData& appointment) { return appointment.title; }
inline std::string_view titleOf(const xAddrBookData& contact) { return contact.name; }
inline std::string_view titleOf(const xNoteData& note) { return note.title; }

// The repeat code as text (at most three characters are kept, as the member holds them).
std::string_view repeatCodeOf(const xRecurrentObject& record);
void setRepeatCode(xRecurrentObject& record, std::string_view code);

// The week-day mask as exactly seven characters, however long the stored text was.
std::string_view weekDaysOf(const xRecurrentObject& record);
void setWeekDays(xRecurrentObject& record, std::string_view days);

// A task is complete at 100 %; the handheld knows only complete or not, so 50 % and 0 %
// are the same state there.
inline constexpr std::int32_t kTaskFullyComplete = 100;
bool isComplete(const xTaskData& task);

// Minutes from the reminder's day to the due day, as both readers of tasks fill
// `remindLead`: 0 when the reminder rings on the due day, 1440 a day before.
std::int32_t taskRemindLead(DateTime due, DateTime reminder);

// Sets a buffer and its length member together.
void setBuffer(OwnedBuffer& buffer, std::int32_t& length, std::string_view bytes);
