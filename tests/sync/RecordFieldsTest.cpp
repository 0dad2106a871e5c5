/*
 * Pins down how two versions of a record become a list of changes, each holding a field name, the
 * old text and the new text. The task, appointment, contact and note tests each build a before and
 * an after record, pass both to fieldChanges and compare the whole list, so a missing, extra or
 * reordered entry fails. A separate table drives repeatSummary, which words a repeat pattern as
 * the single line that also appears under "Repeat" in an appointment's changes.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "common/DateTime.h"
#include "sync/RecordFields.h"

namespace {

// Hour and minute default to zero, so a call with three arguments gives midnight of that day, the
// form used here for due dates and pattern ends.
DateTime day(int year, int month, int date, int hour = 0, int minute = 0) {
    return common::encodeDateTime({year, month, date, hour, minute, 0, 0});
}

TEST(RecordFieldsTest, ATaskListsOnlyTheFieldsThatDifferByTheirNames) {
    xTaskData before;
    before.title = "Call the bank";
    before.dueDate = day(2027, 3, 1);
    before.priority = 2;
    setBuffer(before.notes, before.notesLength, "Ask about\r\nthe loan");
    xTaskData after;
    after.title = "Call the bank";
    after.dueDate = day(2027, 3, 2);
    after.priority = 1;
    after.remind = true;
    after.reminderTime = day(2027, 3, 2, 9, 30);
    setBuffer(after.notes, after.notesLength, "Ask about\r\nthe loan");
    // Title and notes are equal on both sides and so are absent. Priority 2 reads "Normal" and 1
    // reads "High"; the due date prints without a time, while the reminder prints with one.
    EXPECT_EQ(fieldChanges(before, after),
              (std::vector<FieldChange>{{"Due date", "2027-03-01", "2027-03-02"},
                                        {"Priority", "Normal", "High"},
                                        {"Reminder", "none", "2027-03-02 09:30"}}));
    EXPECT_EQ(fieldChanges(after, after), std::vector<FieldChange>{});
}

TEST(RecordFieldsTest, AnAppointmentSaysItsReminderAndSeriesInWords) {
    xAppointmentData before;
    before.title = "Standup";
    before.start = day(2027, 3, 1, 9);
    before.end = day(2027, 3, 1, 9, 15);
    xAppointmentData after;
    after.title = "Standup";
    after.start = day(2027, 3, 1, 9, 30);
    // The end is the same on both sides, so it is not listed, even though the start has moved past
    // it: each field is compared by itself.
    after.end = day(2027, 3, 1, 9, 15);
    after.reminderSet = true;
    after.remindBefore = 15;
    // Unit 0 makes the 15 above read as "15 minutes before".
    after.remindUnit = 0;
    after.isRecurring = 1;
    setRepeatCode(after, "11");
    // An interval of 1 drops the number: code "11" reads "daily" here, but "every 3 days" with
    // interval 3 in the table below.
    after.interval = 1;
    EXPECT_EQ(fieldChanges(before, after),
              (std::vector<FieldChange>{{"Start", "2027-03-01 09:00", "2027-03-01 09:30"},
                                        {"Reminder", "none", "15 minutes before"},
                                        {"Repeat", "none", "daily"}}));
}

TEST(RecordFieldsTest, ASeriesPatternReadsAsOneLine) {
    struct Case {
        const char* code;
        std::int32_t interval;
        // One character per day, starting at Sunday: "0101000" has positions 1 and 3 set, counted
        // from zero, which gives "Mon Wed".
        const char* weekDays;
        // dayOfWeek counts from 1 at Sunday, unlike the zero-based positions in weekDays, so 6 is
        // Fri and 1 is Sun.
        std::int32_t dayOfMonth, monthOfYear, weekNumber, dayOfWeek;
        // Selects which of the next two fields matters: '0' adds no ending, '1' adds repeatCount
        // as "10 times", and '2' adds patternEnd as "until 2027-03-01".
        char endType;
        std::int32_t repeatCount;
        DateTime patternEnd;
        std::string summary;
    };
    const std::vector<Case> cases{
        {"0", 0, "0000000", 0, 0, 0, 0, '0', 0, 0, "none"},
        {"11", 3, "0000000", 0, 0, 0, 0, '0', 0, 0, "every 3 days"},
        {"2", 2, "0101000", 0, 0, 0, 0, '1', 10, 0, "every 2 weeks on Mon Wed, 10 times"},
        {"31", 1, "0000000", 15, 0, 0, 0, '2', 0, day(2027, 3, 1),
         "monthly on day 15, until 2027-03-01"},
        {"32", 1, "0000000", 0, 0, 1, 6, '0', 0, 0, "monthly on the 1st Fri"},
        {"42", 1, "0000000", 0, 5, 2, 1, '0', 0, 0, "yearly on the 2nd Sun of month 5"},
        {"41", 1, "0000000", 13, 11, 0, 0, '0', 0, 0, "yearly on day 13 of month 11"},
    };
    for (const Case& c : cases) {
        xTaskData task;
        // Code "0" is the one row that is not recurring, and its summary is "none".
        task.isRecurring = std::string(c.code) != "0";
        setRepeatCode(task, c.code);
        task.interval = c.interval;
        setWeekDays(task, c.weekDays);
        task.dayOfMonth = c.dayOfMonth;
        task.monthOfYear = c.monthOfYear;
        task.weekNumber = c.weekNumber;
        task.dayOfWeek = c.dayOfWeek;
        task.endType = c.endType;
        task.repeatCount = c.repeatCount;
        task.patternEnd = c.patternEnd;
        EXPECT_EQ(repeatSummary(task), c.summary) << c.code;
    }
}

// The caller receives sole ownership; pushing the result into a record's fields moves the row
// there, so no row is shared between the two records.
std::unique_ptr<xAddrBookField> fieldRow(const char* name, const char* value) {
    auto field = std::make_unique<xAddrBookField>();
    field->fieldName = name;
    field->fieldType = 1;
    field->stringValue = value;
    return field;
}

// A field row is named as the organizer names it when the map knows it, matched without
// regard to case; a row one side lacks reads as empty.
TEST(RecordFieldsTest, AContactsFieldRowsGoByTheOrganizersNames) {
    FieldMap names;
    // Keys and values pair up by index. The other two row names used below have no entry, so they
    // appear in the changes under their raw names.
    names.keys = {"AB_WORKTEL"};
    names.values = {"Business Phone"};
    xAddrBookData before;
    before.name = "Ada Byron";
    before.fields.push_back(fieldRow("AB_WORKTEL", "555-1"));
    before.fields.push_back(fieldRow("AB_EMAIL", "ada@example.org"));
    xAddrBookData after;
    after.name = "Ada Lovelace";
    after.fields.push_back(fieldRow("AB_HOMEFAX", "555-9"));
    // This row is second here but first in the other record, and in lower case, yet the two must
    // pair up as one change from "555-1" to "555-2". The expected list follows the rows of the
    // before record, then adds the row found only in the after record.
    after.fields.push_back(fieldRow("ab_worktel", "555-2"));
    EXPECT_EQ(fieldChanges(before, after, names),
              (std::vector<FieldChange>{{"Name", "Ada Byron", "Ada Lovelace"},
                                        {"Business Phone", "555-1", "555-2"},
                                        {"AB_EMAIL", "ada@example.org", ""},
                                        {"AB_HOMEFAX", "", "555-9"}}));
}

TEST(RecordFieldsTest, ANotesContentIsComparedAsText) {
    RichTextConverter richText;
    xNoteData before;
    before.title = "Shopping";
    setBuffer(before.content, before.contentLength, "{\\rtf1 Eggs}");
    xNoteData reformatted;
    reformatted.title = "Shopping";
    // Only the bold markup differs from the first note; both convert to "Eggs", so no change may
    // be reported.
    setBuffer(reformatted.content, reformatted.contentLength, "{\\rtf1 {\\b Eggs}}");
    xNoteData after;
    after.title = "Shopping list";
    // The paragraph mark becomes a line feed in the reported text, giving "Milk\nBread".
    setBuffer(after.content, after.contentLength, "{\\rtf1 Milk\\par Bread}");
    EXPECT_EQ(fieldChanges(before, reformatted, richText), std::vector<FieldChange>{});
    EXPECT_EQ(fieldChanges(before, after, richText),
              (std::vector<FieldChange>{{"Title", "Shopping", "Shopping list"},
                                        {"Content", "Eggs", "Milk\nBread"}}));  // whole
}

}  // namespace
