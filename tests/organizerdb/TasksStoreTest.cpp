// The tasks store against a real organizer database file.

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "OrganizerStoreFixture.h"
#include "common/DateTime.h"
#include "organizerdb/RichTextConverter.h"
#include "organizerdb/TasksStore.h"
#include "platform/db/Query.h"

namespace {

using common::DateTime;
using Columns = OrganizerColumns;

// The result counts days, with the time of day as the fraction: adding 0.25 moves a date six hours
// on, and cutting it to an integer leaves the bare day. Both are used in the cases below.
DateTime at(int year, int month, int day, int hour = 0, int minute = 0) {
    return common::encodeDateTime({year, month, day, hour, minute, 0, 0});
}

// The store gets this moment as its clock, so whether a reminder is past or still to come does not
// depend on the day the tests run.
const DateTime kNow = at(2026, 3, 9, 12, 0);

class TasksStoreTest : public OrganizerStoreFixture {
protected:
    TasksStoreTest() : OrganizerStoreFixture("tasksstore") {}

    // The base set-up comes first because the store is built on *database. The sound defaults
    // differ from the store's own "remind.wav" with sound on, so a saved row shows which of the
    // two it was given.
    void SetUp() override {
        OrganizerStoreFixture::SetUp();
        ReminderDefaults defaults;
        defaults.tasksSoundOn = false;
        defaults.tasksSoundFile = "default.wav";
        store = std::make_unique<TasksStore>(*database, converter, defaults, "remind.wav",
                                             [] { return kNow; });
    }

    // A helper that returns a value cannot use ASSERT, so a missing row is only recorded as a
    // failure and the query is returned all the same.
    std::unique_ptr<db::Query> taskRow(std::int64_t id) {
        auto query = select("select * from tasks where ID = ?1", {id});
        EXPECT_EQ(query->recordCount(), 1u);
        return query;
    }
    // The query is a temporary that ends with the return statement, so the record must hold its
    // own copy of what it read. A query that is not open gives null.
    std::unique_ptr<xTaskData> readTask(std::int64_t id) {
        return store->ReadTaskRow(*taskRow(id));
    }

    // q_tasks opened as the tasks stage opens it before writing.
    db::Query& writingQuery() { return openForWriting(database->q_tasks, RecordKind::Tasks); }

    // Declared before the store, which is built with it: members are destroyed in reverse order,
    // so the store goes first.
    RichTextConverter converter;
    std::unique_ptr<TasksStore> store;
};

TEST_F(TasksStoreTest, ReadsEveryCarriedColumnOfARow) {
    // The text holds 8 characters, a line feed and 9 more, which is the notesLength of 18 expected
    // below.
    const auto description = converter.TextToDescription("Buy milk\nand bread");
    const std::int64_t id =
        insert("tasks", {{"Type", "1"},
                         {"Title", "Shop"},
                         {"B_Date", at(2026, 3, 1, 8)},
                         {"End_Date", at(2026, 3, 10, 9)},
                         {"Completion", std::int64_t{40}},
                         {"Priority", std::int64_t{3}},
                         {"Remind_Check", "N"},
                         {"O_Remind", at(2026, 3, 8)},
                         {"Repeat", "2"},
                         {"Repeat_Count", std::int64_t{5}},
                         {"Per_Type", "1x"},
                         {"Count_Val", std::int64_t{2}},
                         {"Per_Date", at(2026, 6, 1)},
                         {"Week_Days", "0101010111"},
                         {"Day_M", std::int64_t{12}},
                         {"DOW", std::int64_t{3}},
                         {"W_NUM", std::int64_t{2}},
                         {"Month_Y", std::int64_t{7}},
                         {"Description", db::Bytes(description.begin(), description.end())}});
    auto task = readTask(id);
    ASSERT_TRUE(task);
    EXPECT_EQ(task->recId, id);
    EXPECT_EQ(task->oid, 0);
    EXPECT_EQ(task->title, "Shop");
    EXPECT_EQ(task->startDate, at(2026, 3, 1, 8));
    EXPECT_EQ(task->dueDate, at(2026, 3, 10, 9));
    EXPECT_EQ(task->completion, 40);
    EXPECT_EQ(task->priority, 3);
    // "N" in Remind_Check outweighs the time in O_Remind: 8 March is set in the row, yet the task
    // gets neither a reminder time nor a lead. With "Y" the lead to the due date of 10 March would
    // be 2880.
    EXPECT_FALSE(task->remind);
    EXPECT_EQ(task->reminderTime, 0.0);
    EXPECT_EQ(task->remindLead, 0);
    EXPECT_EQ(task->isRecurring, 1);
    EXPECT_EQ(repeatCodeOf(*task), "2");
    EXPECT_EQ(task->repeatCount, 5);
    // Only the first character of Per_Type is taken, so "1x" reads as '1'.
    EXPECT_EQ(task->endType, '1');
    EXPECT_EQ(task->interval, 2);
    // The pattern has no start column of its own among those inserted: patternStart and startTime
    // both come from B_Date, while patternEnd comes from Per_Date.
    EXPECT_EQ(task->patternStart, at(2026, 3, 1, 8));
    EXPECT_EQ(task->startTime, at(2026, 3, 1, 8));
    EXPECT_EQ(task->patternEnd, at(2026, 6, 1));
    // The column holds ten characters and the record takes the first seven, so "0101010111" loses
    // its last three.
    EXPECT_EQ(weekDaysOf(*task), "0101010");
    EXPECT_EQ(task->dayOfMonth, 12);
    EXPECT_EQ(task->dayOfWeek, 3);
    EXPECT_EQ(task->weekNumber, 2);
    EXPECT_EQ(task->monthOfYear, 7);
    ASSERT_TRUE(task->notes);
    EXPECT_EQ(bufferText(task->notes), "Buy milk\nand bread");
    EXPECT_EQ(task->notesLength, 18);
    // The insert above sets no Completed_Date, and a missing date reads as 0.0.
    EXPECT_EQ(task->completedDate, 0.0);
    EXPECT_FALSE(task->hasExceptions);
}

TEST_F(TasksStoreTest, ARowWithoutDescriptionOrDatesReadsWithoutNotes) {
    const std::int64_t id =
        insert("tasks", {{"Type", "1"}, {"Title", "Bare"}, {"End_Date", at(2026, 4, 2)}});
    auto task = readTask(id);
    // A null Description leaves the buffer unset with length 0, so code using the notes has to
    // allow for a null pointer.
    EXPECT_FALSE(task->notes);
    EXPECT_EQ(task->notesLength, 0);
    // Without a start the series starts on the due date.
    EXPECT_EQ(task->patternStart, at(2026, 4, 2));
    EXPECT_EQ(task->startTime, at(2026, 4, 2));
    // A null Per_Type gives the zero character, which is not the same as the digit '0' that a row
    // can hold.
    EXPECT_EQ(task->endType, '\0');
}

TEST_F(TasksStoreTest, ReminderGivesTheLeadInWholeDaysAndDatesToATaskWithout) {
    // An empty db::Value stands for a null column and 0.0 for a missing date in the record. The
    // lead is in minutes, counted as whole days of 1440.
    struct Case {
        const char* name;
        db::Value begin;
        db::Value due;
        DateTime reminder;
        DateTime expectedStart;
        DateTime expectedDue;
        std::int32_t expectedLead;
    };
    const DateTime reminder = at(2026, 3, 8, 17, 30);
    // The cast drops the 17:30, leaving the day number that the lead is counted from.
    const std::int32_t reminderDays = static_cast<std::int32_t>(at(2026, 3, 8));
    // The lead is (due day - reminder day) * 1440 with the times of day left out. From 8 March
    // 17:30 to 10 March 9:00 that is 2 * 1440 = 2880, not the 2370 minutes really between them.
    // With a start only, the due date stays 0.0, so the lead becomes (0 - reminderDays) * 1440, a
    // large negative number. Only a task lacking both dates is given the reminder as its dates.
    const std::vector<Case> cases = {
        {"due two days later", at(2026, 3, 1), at(2026, 3, 10, 9), reminder, at(2026, 3, 1),
         at(2026, 3, 10, 9), 2880},
        // The handheld gets the reminder's day as both dates, and measures from it.
        {"no dates", db::Value{}, db::Value{}, reminder, reminder, reminder, 0},
        {"start only", at(2026, 3, 1), db::Value{}, reminder, at(2026, 3, 1), 0.0,
         -1440 * reminderDays},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::int64_t id = insert("tasks", {{"Type", "1"},
                                                 {"B_Date", c.begin},
                                                 {"End_Date", c.due},
                                                 {"Remind_Check", "Y"},
                                                 {"O_Remind", c.reminder}});
        auto task = readTask(id);
        EXPECT_TRUE(task->remind);
        EXPECT_EQ(task->reminderTime, c.reminder);
        EXPECT_EQ(task->startDate, c.expectedStart);
        EXPECT_EQ(task->dueDate, c.expectedDue);
        EXPECT_EQ(task->remindLead, c.expectedLead);
    }
}

TEST_F(TasksStoreTest, OnlyARepeatOfZeroMeansNotRecurring) {
    // Empty text and null count as recurring just as a real code such as "31" does, so a row that
    // was never given a Repeat reads as 1.
    const std::vector<std::pair<db::Value, std::int32_t>> cases = {
        {"0", 0}, {"31", 1}, {"", 1}, {db::Value{}, 1}};
    for (const auto& [repeat, recurring] : cases) {
        const std::int64_t id = insert("tasks", {{"Type", "1"},
                                                 {"Repeat", repeat},
                                                 {"Count_Val", std::int64_t{4}},
                                                 {"Day_M", std::int64_t{15}}});
        auto task = readTask(id);
        EXPECT_EQ(task->isRecurring, recurring) << id;
        // The pattern columns travel even when the task does not repeat.
        EXPECT_EQ(task->interval, 4);
        EXPECT_EQ(task->dayOfMonth, 15);
    }
}

TEST_F(TasksStoreTest, ReadingFromAClosedQueryGivesNoRecord) {
    // This query has neither a text nor an open call. The result is null rather than an exception,
    // so a caller must test it before use.
    db::Query closed(database->ADOConnection1);
    EXPECT_EQ(store->ReadTaskRow(closed), nullptr);
}

TEST_F(TasksStoreTest, LoadsEveryTaskOfTypeOneDeletedOnesIncludedWithProgress) {
    insert("tasks", {{"Type", "1"}, {"Title", "a"}});
    insert("tasks", {{"Type", "2"}, {"Title", "folder"}});
    // Deleted is no filter here: this row is loaded like the others, whereas the Type "2" row
    // above is left out.
    insert("tasks", {{"Type", "1"}, {"Title", "b"}, {"Deleted", "Y"}});
    insert("tasks", {{"Type", "1"}, {"Title", "c"}});
    database->q_tasks.close();  // rows added after opening are seen once it opens again

    RecordList<xTaskData> tasks = store->LoadOrganizerTasks({reporting, reporting});
    std::vector<std::string> titles;
    for (const auto& task : tasks)
        titles.push_back(task->title);
    EXPECT_EQ(titles, (std::vector<std::string>{"a", "b", "c"}));
    // One 0 comes before the first task, then each task reports index * 100 / 3 in whole numbers:
    // 0, 33, 66. The divisor is 3, so the skipped Type "2" row does not count towards the total.
    // The bar never reports 100 here.
    EXPECT_EQ(reporting.barPositions, (std::vector<int>{0, 0, 33, 66}));
    EXPECT_EQ(reporting.pumpCalls, 3);
}

TEST_F(TasksStoreTest, ANewRowGetsTheDefaultsAndThenTheRecord) {
    xTaskData task;
    // The quote and the semicolon would break a statement built by pasting the title in, so this
    // text only arrives unchanged if it is passed as data.
    task.title = "O'Brien; drop table tasks --";
    task.priority = 1;
    task.completion = 0;
    setRepeatCode(task, "0");
    task.endType = '0';
    setBuffer(task.notes, task.notesLength, "call back");

    // recId is still 0, so the save adds a row. The new ID is both returned and written back into
    // the caller's record.
    const std::int32_t id = store->SaveTaskRow(task, writingQuery());
    EXPECT_GT(id, 0);
    EXPECT_EQ(task.recId, id);

    auto row = taskRow(id);
    EXPECT_EQ(row->text("Type"), "1");
    EXPECT_EQ(row->text("Title"), "O'Brien; drop table tasks --");
    EXPECT_EQ(row->text("HasAttachment"), "N");
    EXPECT_EQ(row->integer("Priority"), 1);
    // Without a reminder the alarm columns are still filled: the check is "N", and the sound
    // columns take the values from the ReminderDefaults of SetUp.
    EXPECT_EQ(row->text("Remind_Check"), "N");
    EXPECT_EQ(row->integer("Alarm_Action"), 0);
    EXPECT_EQ(row->text("Play_Sound"), "N");
    EXPECT_EQ(row->text("Sound_File"), "default.wav");
    EXPECT_EQ(row->text("Repeat"), "0");
    // Dates the record leaves at 0.0 become null in a new row, not a stored zero that would read
    // as a real day.
    EXPECT_TRUE(row->isNull("Per_Date"));
    EXPECT_TRUE(row->isNull("B_Date"));
    EXPECT_TRUE(row->isNull("Completed_Date"));
    EXPECT_EQ(row->text("Per_Type"), "0");
    EXPECT_EQ(row->text("Week_Days"), "");
    EXPECT_TRUE(row->isNull("Deleted"));
    EXPECT_TRUE(row->isNull("Modified"));
    // The notes are stored in the description format, not as plain text, so they have to go
    // through the converter to be compared.
    EXPECT_EQ(converter.DescriptionToText(row->bytes("Description")), "call back");
}

TEST_F(TasksStoreTest, WritingOverARowKeepsWhatTheRecordDoesNotCarry) {
    const auto description = converter.TextToDescription("old notes");
    const std::int64_t id =
        insert("tasks", {{"Type", "1"},
                         {"Title", "old"},
                         {"B_Date", at(2026, 1, 5)},
                         {"Per_Date", at(2026, 9, 1)},
                         {"SortNo", std::int64_t{7}},
                         {"Deleted", "Y"},
                         {"Modified", 45000.5},
                         {"Description", db::Bytes(description.begin(), description.end())}});
    xTaskData task;
    // A recId that matches a row makes the save overwrite that row. The start date and the notes
    // are left unset on purpose, to show that the old ones are cleared.
    task.recId = static_cast<std::int32_t>(id);
    task.title = "new";
    task.dueDate = at(2026, 2, 1);
    setRepeatCode(task, "2");
    task.endType = '2';
    setWeekDays(task, "0100100");

    EXPECT_EQ(store->SaveTaskRow(task, writingQuery()), id);
    auto row = taskRow(id);
    EXPECT_EQ(row->text("Title"), "new");
    // The handheld holds a start date and notes: having none, it has cleared them.
    EXPECT_TRUE(row->isNull("B_Date"));
    EXPECT_EQ(row->real("End_Date"), at(2026, 2, 1));
    // The old end of the series survives although the record has no patternEnd, unlike B_Date
    // above, which an unset start date clears.
    EXPECT_EQ(row->real("Per_Date"), at(2026, 9, 1));
    EXPECT_EQ(row->text("Repeat"), "2");
    EXPECT_EQ(row->text("Per_Type"), "2");
    EXPECT_EQ(row->text("Week_Days"), "0100100");
    // SortNo, Deleted and Modified have no counterpart set in the record and keep their values.
    // Saving a task therefore does not bring a row marked deleted back.
    EXPECT_EQ(row->integer("SortNo"), 7);
    EXPECT_EQ(row->text("Deleted"), "Y");
    EXPECT_EQ(row->real("Modified"), 45000.5);
    EXPECT_TRUE(row->isNull("Description"));
}

TEST_F(TasksStoreTest, ATaskWhoseRowIsGoneComesBackAsANewRow) {
    xTaskData task;
    // No row has this ID in the test's table. The save falls back to an insert, and the row gets
    // an ID of its own rather than the old 9999, so the caller has to take over the returned one.
    task.recId = 9999;
    task.title = "resurrected";
    const std::int32_t id = store->SaveTaskRow(task, writingQuery());
    EXPECT_NE(id, 9999);
    EXPECT_EQ(taskRow(id)->text("Title"), "resurrected");
}

// The handheld knows done or not done: a row already in the task's state keeps its
// percentage and its day; a row that changes state takes the task's.
TEST_F(TasksStoreTest, CompletionChangesOnlyWithTheStateTheHandheldKnows) {
    // A completion of 100 means done, and the lower values used here mean not done. A date of 0.0
    // means the task has none.
    struct Case {
        const char* name;
        std::int64_t rowCompletion;
        std::int32_t completion;
        DateTime completed;
        DateTime due;
        DateTime start;
        std::int64_t expectedCompletion;
        std::optional<DateTime> expectedDay;  // none: the column is null
    };
    const DateTime earlier = at(2025, 12, 24);
    // On a change to done, the day is the task's completedDate, or else its dueDate; with neither,
    // the row's old day stays. The start date of 1 March is not used in place of a due date. Row
    // 50 against task 0 is no change, as both are below 100, so the 50 stays. Going from 100 to 0
    // sets the percentage to 0 and clears the day.
    const std::vector<Case> cases = {
        {"done now, its own day", 0, 100, at(2026, 3, 3), at(2026, 3, 4), at(2026, 3, 1), 100,
         at(2026, 3, 3)},
        {"done now, due day", 0, 100, 0.0, at(2026, 3, 4), at(2026, 3, 1), 100, at(2026, 3, 4)},
        {"done now, no day at all", 0, 100, 0.0, 0.0, 0.0, 100, earlier},
        {"half done stays half done", 50, 0, 0.0, 0.0, at(2026, 3, 1), 50, earlier},
        {"not done stays not done", 0, 0, at(2026, 3, 3), at(2026, 3, 4), at(2026, 3, 1), 0,
         earlier},
        {"done stays done on its day", 100, 100, at(2026, 3, 3), 0.0, 0.0, 100, earlier},
        {"undone", 100, 0, 0.0, at(2026, 3, 4), 0.0, 0, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The row starts with a day that no task in the cases carries, so finding it again proves
        // the column was left alone.
        const std::int64_t id = insert("tasks", {{"Type", "1"},
                                                 {"Completion", c.rowCompletion},
                                                 {"Completed_Date", earlier}});
        xTaskData task;
        task.recId = static_cast<std::int32_t>(id);
        task.completion = c.completion;
        task.completedDate = c.completed;
        task.dueDate = c.due;
        task.startDate = c.start;
        store->SaveTaskRow(task, writingQuery());
        auto row = taskRow(id);
        EXPECT_EQ(row->integer("Completion"), c.expectedCompletion);
        if (c.expectedDay) {
            EXPECT_EQ(row->real("Completed_Date"), *c.expectedDay);
        } else {
            EXPECT_TRUE(row->isNull("Completed_Date"));
        }
    }
}

TEST_F(TasksStoreTest, AReminderIsWrittenAndSwitchedOnOnlyWhenStillToCome) {
    struct Case {
        const char* name;
        bool remind;
        DateTime time;
        const char* check;
        const char* playSound;
        const char* soundFile;
    };
    // Two separate choices show here. Remind_Check is "Y" only if the reminder is on and later
    // than kNow: 18:00 passes, 06:00 does not. The sound columns follow the remind flag alone, so
    // the past reminder still gets "Y" and "remind.wav".
    const std::vector<Case> cases = {
        {"future", true, kNow + 0.25, "Y", "Y", "remind.wav"},
        {"past", true, kNow - 0.25, "N", "Y", "remind.wav"},
        {"off", false, kNow + 1, "N", "N", "default.wav"},
        {"off and empty", false, 0.0, "N", "N", "default.wav"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        xTaskData task;
        task.remind = c.remind;
        task.reminderTime = c.time;
        const std::int32_t id = store->SaveTaskRow(task, writingQuery());
        auto row = taskRow(id);
        EXPECT_EQ(row->text("Remind_Check"), c.check);
        // Both time columns receive the task's time even when the check is "N", as in the case
        // "off", where the time is a day ahead.
        EXPECT_EQ(row->real("Remind"), c.time);
        EXPECT_EQ(row->real("O_Remind"), c.time);
        EXPECT_EQ(row->text("Play_Sound"), c.playSound);
        EXPECT_EQ(row->text("Sound_File"), c.soundFile);
    }
}

TEST_F(TasksStoreTest, AWrittenTaskReadsBackAsTheSameTask) {
    xTaskData task;
    task.title = "Report";
    task.startDate = at(2026, 3, 2, 9);
    task.dueDate = at(2026, 3, 20, 17);
    task.priority = 3;
    task.completion = 25;
    task.remind = true;
    // This lies after kNow, and it has to: a past reminder would be stored with the check "N" and
    // read back as no reminder with no time.
    task.reminderTime = at(2026, 3, 19, 9);
    setRepeatCode(task, "31");
    task.isRecurring = 1;
    task.interval = 1;
    task.dayOfMonth = 20;
    task.endType = '1';
    task.repeatCount = 6;
    setBuffer(task.notes, task.notesLength, "first draft");
    const std::int32_t id = store->SaveTaskRow(task, writingQuery());

    auto back = readTask(id);
    EXPECT_EQ(back->title, task.title);
    EXPECT_EQ(back->startDate, task.startDate);
    EXPECT_EQ(back->dueDate, task.dueDate);
    EXPECT_EQ(back->priority, 3);
    EXPECT_EQ(back->completion, 25);
    EXPECT_TRUE(back->remind);
    EXPECT_EQ(back->reminderTime, task.reminderTime);
    // The lead was never set in the task. Reading works it out from the stored dates: 20 March
    // less 19 March is one day, 1440 minutes.
    EXPECT_EQ(back->remindLead, 1440);
    EXPECT_EQ(repeatCodeOf(*back), "31");
    EXPECT_EQ(back->isRecurring, 1);
    EXPECT_EQ(back->endType, '1');
    EXPECT_EQ(back->repeatCount, 6);
    EXPECT_EQ(back->dayOfMonth, 20);
    EXPECT_EQ(bufferText(back->notes), "first draft");
}

TEST_F(TasksStoreTest, AClosedQueryWritesNothing) {
    xTaskData task;
    task.title = "lost?";
    db::Query closed(database->ADOConnection1);
    // A return of 0 means nothing was saved. The record's recId stays 0 too, so a later save of it
    // would still add a new row.
    EXPECT_EQ(store->SaveTaskRow(task, closed), 0);
    EXPECT_EQ(task.recId, 0);
    EXPECT_EQ(select("select count(*) as n from tasks")->integer("n"), 0);
}

TEST_F(TasksStoreTest, DeletesTheListedTasksAndTheirAttachmentsOnly) {
    const std::int64_t gone1 = insert("tasks", {{"Type", "1"}, {"Title", "gone1"}});
    const std::int64_t kept = insert("tasks", {{"Type", "1"}, {"Title", "kept"}});
    const std::int64_t gone2 = insert("tasks", {{"Type", "1"}, {"Title", "gone2"}});
    const std::int64_t otherType = insert("tasks", {{"Type", "2"}, {"Title", "folder"}});
    // gone2 gets no attachment, so the deletion also meets a task that owns none.
    for (std::int64_t owner : {gone1, kept, otherType}) {
        insert("attachments", {{"DatabaseID", std::int64_t{1}}, {"OwnerID", owner}});
    }
    // The same owner number under another DatabaseID belongs to something other than a task, so an
    // attachment must be matched on both columns.
    insert("attachments", {{"DatabaseID", std::int64_t{4}}, {"OwnerID", gone1}});

    // The list names the Type "2" row as well. It must stay in the table, which means that the
    // deletion of tasks checks the type and not just the ID.
    const std::vector<std::int32_t> ids = {static_cast<std::int32_t>(gone1),
                                           static_cast<std::int32_t>(gone2),
                                           static_cast<std::int32_t>(otherType)};
    store->DeleteTaskRows(ids);
    // The deletion runs through the shared q_tasks and leaves it closed, so whoever uses it next
    // has to open it again.
    EXPECT_FALSE(database->q_tasks.isOpen());

    auto tasks = select("select ID from tasks order by ID");
    std::vector<std::int64_t> left;
    for (tasks->first(); !tasks->eof(); tasks->next())
        left.push_back(tasks->integer("ID"));
    EXPECT_EQ(left, (std::vector<std::int64_t>{kept, otherType}));

    auto attachments = select("select DatabaseID, OwnerID from attachments order by ID");
    std::vector<std::pair<std::int64_t, std::int64_t>> owners;
    for (attachments->first(); !attachments->eof(); attachments->next())
        owners.emplace_back(attachments->integer("DatabaseID"), attachments->integer("OwnerID"));
    // Attachments go by DatabaseID 1 and the listed IDs, without regard to the task's type: the
    // one owned by otherType is gone although its row stays.
    EXPECT_EQ(owners, (std::vector<std::pair<std::int64_t, std::int64_t>>{{1, kept}, {4, gone1}}));

    // The next load finds the tasks again although the query was left on the deletion.
    RecordList<xTaskData> loaded = store->LoadOrganizerTasks({reporting, reporting});
    ASSERT_EQ(loaded.size(), 1u);
    EXPECT_EQ(loaded[0]->title, "kept");
}

}  // namespace
