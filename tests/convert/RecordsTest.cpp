#include <gtest/gtest.h>

#include "convert/Records.h"

namespace {

void expectZeroBase(const xRecurrentObject& r) {
    EXPECT_EQ(r.isRecurring, 0);
    EXPECT_FALSE(r.hasExceptions);
    EXPECT_TRUE(r.exceptions.empty());
    EXPECT_FALSE(r.isDeletedOccurrence);
    EXPECT_EQ(r.ownerId | r.recurrenceIndex | r.interval | r.repeatCount, 0);
    EXPECT_EQ(repeatCodeOf(r), "");  // empty, not "0": readers set "0" themselves
    EXPECT_EQ(r.patternStart + r.patternEnd + r.startTime + r.endTime, 0.0);
    EXPECT_EQ(r.endType, '\0');
    EXPECT_EQ(weekDaysOf(r), std::string_view("\0\0\0\0\0\0\0", 7));
    EXPECT_EQ(r.dayOfMonth | r.monthOfYear | r.weekNumber | r.dayOfWeek, 0);
}

TEST(Records, NewRecordsAreAllZero) {
    xTaskData task;
    expectZeroBase(task);
    EXPECT_EQ(task.oid | task.recId | task.completion | task.remindLead | task.notesLength, 0);
    EXPECT_EQ(task.priority, 0);
    EXPECT_FALSE(task.remind);
    EXPECT_TRUE(task.title.empty());
    EXPECT_EQ(task.startDate + task.dueDate + task.completedDate + task.reminderTime, 0.0);
    EXPECT_FALSE(task.notes.has_value());

    xAppointmentData appointment;
    expectZeroBase(appointment);
    EXPECT_EQ(appointment.oid | appointment.recId | appointment.remindBefore |
                  appointment.remindUnit | appointment.notesLength,
              0);
    EXPECT_FALSE(appointment.allDay || appointment.reminderSet);
    EXPECT_EQ(appointment.start + appointment.end + appointment.reminderTime, 0.0);
    EXPECT_FALSE(appointment.notes.has_value());

    xAddrBookData contact;
    EXPECT_EQ(contact.oid | contact.recId | contact.notesLength, 0);
    EXPECT_TRUE(contact.name.empty());
    EXPECT_EQ(contact.birthday, 0.0);
    EXPECT_FALSE(contact.notes.has_value());
    EXPECT_TRUE(contact.fields.empty());

    xAddrBookField field;
    EXPECT_EQ(field.ownerId | field.rno | field.fieldType | field.fieldId, 0);
    EXPECT_TRUE(field.fieldName.empty() && field.stringValue.empty() && field.memoValue.empty());
    EXPECT_EQ(field.dateValue, 0.0);

    xNoteData note;
    EXPECT_EQ(note.oid | note.recId | note.contentLength, 0);
    EXPECT_TRUE(note.title.empty());
    EXPECT_FALSE(note.content.has_value());
}

TEST(Records, FixedWidthPatternMembers) {
    xTaskData task;
    setRepeatCode(task, "31");
    EXPECT_EQ(repeatCodeOf(task), "31");
    setRepeatCode(task, "4242");  // the member holds three characters and the terminator
    EXPECT_EQ(repeatCodeOf(task), "424");
    setRepeatCode(task, "0");
    EXPECT_EQ(repeatCodeOf(task), "0");

    setWeekDays(task, "0101010111");  // a longer stored text is taken as its first seven
    EXPECT_EQ(weekDaysOf(task), "0101010");
    setWeekDays(task, "01");
    EXPECT_EQ(weekDaysOf(task), std::string_view("01\0\0\0\0\0", 7));
}

TEST(Records, BuffersAreAbsentEmptyOrText) {
    xTaskData task;
    EXPECT_EQ(bufferText(task.notes), "");
    setBuffer(task.notes, task.notesLength, "");
    EXPECT_TRUE(task.notes.has_value());
    EXPECT_EQ(task.notesLength, 0);
    setBuffer(task.notes, task.notesLength, std::string_view("call\0ignored", 12));
    EXPECT_EQ(task.notesLength, 12);
    EXPECT_EQ(bufferText(task.notes), "call");  // compared as a zero-terminated text
}

TEST(Records, ASeriesCarriesItsExceptionsWhenMoved) {
    RecordList<xAppointmentData> list;
    auto series = std::make_unique<xAppointmentData>();
    series->hasExceptions = true;
    for (int index : {2, 5, 9}) {
        auto entry = std::make_unique<xAppointmentData>();
        entry->recurrenceIndex = index;
        series->exceptions.push_back(std::move(entry));
    }
    const xAppointmentData* second = series->exceptions[1].get();
    list.push_back(std::move(series));

    xAppointmentData moved = std::move(*list.front());
    ASSERT_EQ(moved.exceptions.size(), 3u);
    EXPECT_EQ(moved.exceptions[1].get(), second);
    EXPECT_EQ(moved.exceptions[2]->recurrenceIndex, 9);
    EXPECT_TRUE(list.front()->exceptions.empty());
}

}  // namespace
