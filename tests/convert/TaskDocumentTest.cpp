/*
 * Checks the two directions of the task conversion, writeTaskDocument and readTaskDocument,
 * against XML kept in memory. The fixture's single CXMLMgr serves both: written() builds a
 * document from a record and returns its root as text, while read() wraps child elements in a task
 * element, parses them and fills a fresh record. Expected markup comes from the small string
 * helpers, so element order and number text are compared exactly. The directions are tested apart
 * because priority, completion and a missing date change their form on the way.
 */
#include <gtest/gtest.h>

#include <string>

#include "common/ConversionError.h"
#include "common/DateTime.h"
#include "common/Number.h"
#include "common/Utf.h"
#include "convert/TaskDocument.h"

namespace {

DateTime at(int year, int month, int day, int hour = 0, int minute = 0, int second = 0) {
    return common::encodeDateTime({year, month, day, hour, minute, second});
}

// The content goes in unescaped, which lets calls nest; text with markup characters must arrive
// already escaped. Empty content gives a start and an end tag, not the short form the writer
// produces for an empty Subject.
std::u16string element(std::u16string_view name, std::u16string_view content) {
    const std::u16string tag(name);
    return u"<" + tag + u">" + std::u16string(content) + u"</" + tag + u">";
}

std::u16string number(std::u16string_view name, int value) {
    return element(name, common::formatInteger(value));
}

// Nothing checks the parts, so this can also spell a day that does not exist, such as 31 April in
// the last test. All six parts are written even when they are zero.
std::u16string date(std::u16string_view name, int year, int month, int day, int hour = 0,
                    int minute = 0, int second = 0) {
    return element(name, number(u"year", year) + number(u"month", month) + number(u"day", day) +
                             number(u"hour", hour) + number(u"minute", minute) +
                             number(u"second", second));
}

std::string narrow(std::u16string_view text) {
    return common::utf16ToUtf8(text);
}

class TaskDocument : public ::testing::Test {
protected:
    // Each call starts a new document, so one test can write, change the record and write again.
    // The record is taken by reference and stays with the test, which can then see whether writing
    // altered it.
    std::u16string written(xTaskData& task) {
        xml_.CreateDocument();
        xml_.AddVersionInstruction();
        xml_.CreateRoot(u"task", nullptr);
        writeTaskDocument(xml_, task, xml_.GetRoot());
        return xml_.GetXml(xml_.GetRoot());
    }

    xTaskData read(std::u16string_view children) {
        const std::u16string markup = element(u"task", children);
        // This check is non-fatal because the ASSERT macros need a void function. Exceptions from
        // the reader pass through to the caller, which the error test relies on.
        EXPECT_TRUE(xml_.LoadXml(markup)) << narrow(markup);
        xTaskData task;
        readTaskDocument(xml_, xml_.GetFirstChild(xml_.GetDocument()), task);
        return task;
    }

    CXMLMgr xml_;
};

// A task without a due date goes without one ("no date"), as the handheld can hold it, and
// one part done goes as not done, since the handheld takes any number but 0 as done.
TEST_F(TaskDocument, WritesInTheDesktopOrderWithoutADueDateItHasNot) {
    xTaskData task;
    task.oid = 513;
    task.title = "Pay <rent>";
    task.startDate = at(2009, 3, 5, 14, 30, 7);
    task.priority = 1;
    task.completion = 50;
    task.remind = true;
    task.reminderTime = at(2009, 3, 5, 9);
    setBuffer(task.notes, task.notesLength, "by transfer");
    EXPECT_EQ(
        written(task),
        element(u"task", u"<Oid>513</Oid>" + date(u"StartDate", 2009, 3, 5, 14, 30, 7) +
                             date(u"DueDate", 4501, 1, 1) +
                             u"<Subject>Pay &lt;rent&gt;</Subject><Importance>2</Importance>"
                             u"<Complete>0</Complete><Remind>1</Remind>" +
                             date(u"ReminderTime", 2009, 3, 5, 9) + u"<Notes>by transfer</Notes>"));
    // The date 4501-01-01 belongs to the markup alone: the record's due date is still zero after
    // writing.
    EXPECT_EQ(task.dueDate, 0.0);
    task.completion = 100;
    EXPECT_NE(written(task).find(u"<Complete>100</Complete>"), std::u16string::npos);

    xTaskData undated;
    undated.priority = 2;
    // A record without dates gets 4501-01-01 for both, and its empty title still gives a Subject,
    // while ReminderTime and Notes are left out altogether.
    EXPECT_EQ(written(undated),
              element(u"task", u"<Oid>0</Oid>" + date(u"StartDate", 4501, 1, 1) +
                                   date(u"DueDate", 4501, 1, 1) +
                                   u"<Subject/><Importance>1</Importance><Complete>0</Complete>"
                                   u"<Remind>0</Remind>"));
}

TEST_F(TaskDocument, WritesItsOwnDueDate) {
    xTaskData task;
    task.startDate = at(2024, 1, 1);
    task.dueDate = at(2024, 1, 9, 17);
    EXPECT_NE(written(task).find(date(u"DueDate", 2024, 1, 9, 17)), std::u16string::npos);
    EXPECT_EQ(task.dueDate, at(2024, 1, 9, 17));
}

TEST_F(TaskDocument, WritesPriorityAsImportance) {
    // The expected importance is 3 minus the priority once that is limited to 1 through 3: 7
    // counts as 3 and gives 0, -4 counts as 1 and gives 2.
    const std::pair<std::int8_t, std::u16string_view> cases[] = {
        {0, u"<Importance>2</Importance>"}, {1, u"<Importance>2</Importance>"},
        {2, u"<Importance>1</Importance>"}, {3, u"<Importance>0</Importance>"},
        {7, u"<Importance>0</Importance>"}, {-4, u"<Importance>2</Importance>"},
    };
    for (const auto& [priority, importance] : cases) {
        xTaskData task;
        task.priority = priority;
        // Converted to int because a std::int8_t would print as a character.
        EXPECT_NE(written(task).find(importance), std::u16string::npos) << int{priority};
    }
}

TEST_F(TaskDocument, WritesASeriesBeforeTheNotes) {
    xTaskData task;
    task.startDate = at(2024, 1, 1);
    task.isRecurring = 1;
    setRepeatCode(task, "31");
    task.dayOfMonth = 1;
    task.interval = 1;
    // End type '1' ends the series by count, hence NoEndDate 0 and Occurrences 3 in the expected
    // tail.
    task.endType = '1';
    task.repeatCount = 3;
    setBuffer(task.notes, task.notesLength, "monthly");
    const std::u16string markup = written(task);
    const std::u16string tail =
        u"<Remind>0</Remind><IsRecurring>-1</IsRecurring><Recurrence>"
        u"<RecurrenceType>2</RecurrenceType><DayOfMonth>1</DayOfMonth><Interval>1</Interval>"
        u"<NoEndDate>0</NoEndDate><Occurrences>3</Occurrences></Recurrence>"
        u"<Notes>monthly</Notes></task>";
    // Without this guard a short markup would make the unsigned subtraction wrap, and substr would
    // throw instead of the test reporting a plain failure.
    ASSERT_GE(markup.size(), tail.size());
    EXPECT_EQ(markup.substr(markup.size() - tail.size()), tail);
}

TEST_F(TaskDocument, ReadsAHandheldTask) {
    // The elements stand in another order than the writer's and include a Category, so the reader
    // may depend neither on their order nor on knowing each of them.
    const xTaskData task =
        read(u"<Oid>-7</Oid><Subject>Call \u00C5sa</Subject>" + date(u"StartDate", 2024, 2, 1, 8) +
             date(u"DueDate", 2009, 3, 5, 14, 30, 7) + date(u"DateCompleted", 2024, 2, 3) +
             u"<Importance>2</Importance><Complete>-1</Complete><Remind>-1</Remind>"
             u"<Notes>ask about &lt;it&gt;</Notes>" +
             date(u"ReminderTime", 2024, 2, 2, 7, 45) + u"<Category>x</Category>");
    EXPECT_EQ(task.oid, -7);
    EXPECT_EQ(task.title, "Call \xC3\x85sa");
    EXPECT_EQ(task.startDate, at(2024, 2, 1, 8));
    EXPECT_EQ(task.dueDate, at(2009, 3, 5, 14, 30, 7));
    EXPECT_EQ(task.completedDate, at(2024, 2, 3));
    EXPECT_EQ(task.priority, 1);
    EXPECT_EQ(task.completion, 100);
    EXPECT_TRUE(task.remind);
    EXPECT_EQ(task.reminderTime, at(2024, 2, 2, 7, 45));
    // Days from the reminder's day to the due day, in minutes, as the organizer measures.
    EXPECT_EQ(task.remindLead,
              (static_cast<int>(at(2009, 3, 5)) - static_cast<int>(at(2024, 2, 2))) * 1440);
    ASSERT_TRUE(task.notes.has_value());
    EXPECT_EQ(bufferText(task.notes), "ask about <it>");
    // The length counts the unescaped text, in which each bracket is one character, and no
    // terminator.
    EXPECT_EQ(task.notesLength, 14);
    EXPECT_EQ(task.isRecurring, 0);
    EXPECT_EQ(repeatCodeOf(task), "0");
    EXPECT_EQ(task.endType, '0');
}

TEST_F(TaskDocument, ReadsImportanceAndCompletionByTheirExactText) {
    struct Case {
        std::u16string_view children;
        std::int8_t priority;
        std::int32_t completion;
    };
    // An absent element and an unknown text both give priority 2, and a leading space is enough to
    // make the text unknown. Completion differs: absent means 0, but an element that is present
    // and empty is not "0" and so counts as done.
    const Case cases[] = {
        {u"", 2, 0},
        {u"<Importance>0</Importance>", 3, 0},
        {u"<Importance>1</Importance>", 2, 0},
        {u"<Importance>2</Importance>", 1, 0},
        {u"<Importance>5</Importance>", 2, 0},
        {u"<Importance> 2</Importance>", 2, 0},
        {u"<Importance>high</Importance>", 2, 0},
        {u"<Complete>0</Complete>", 2, 0},
        {u"<Complete>50</Complete>", 2, 100},
        {u"<Complete>-1</Complete>", 2, 100},
        {u"<Complete/>", 2, 100},
    };
    for (const Case& c : cases) {
        const xTaskData task = read(c.children);
        EXPECT_EQ(task.priority, c.priority) << narrow(c.children);
        EXPECT_EQ(task.completion, c.completion) << narrow(c.children);
    }
}

TEST_F(TaskDocument, AHandheldSeriesLeavesTheTaskNonRecurring) {
    const xTaskData task =
        read(date(u"StartDate", 2024, 1, 1) +
             u"<Recurring>-1</Recurring><Recurrence><RecurrenceType>1</RecurrenceType>"
             u"<DayOfWeekMask>42</DayOfWeekMask><Interval>2</Interval><NoEndDate>-1</NoEndDate>"
             u"<Exceptions/></Recurrence>");
    EXPECT_EQ(task.isRecurring, 0);
    EXPECT_EQ(repeatCodeOf(task), "2");
    // Bit n of the mask becomes character n of the string: 42 is 2 + 8 + 32, so positions 1, 3 and
    // 5 are set. The pattern is filled in although isRecurring stays 0.
    EXPECT_EQ(weekDaysOf(task), "0101010");
    EXPECT_EQ(task.interval, 2);
    EXPECT_EQ(task.endType, '0');
    EXPECT_FALSE(task.hasExceptions);
}

TEST_F(TaskDocument, UnreadableValuesAreConversionErrors) {
    // Each entry spoils one value. An empty Oid is an error although a missing one is accepted by
    // the tests above, and a fraction is refused where an integer is expected.
    const std::u16string badChildren[] = {
        u"<Oid>abc</Oid>",
        u"<Oid></Oid>",
        u"<Remind>yes</Remind>",
        date(u"DueDate", 2024, 4, 31),
        u"<StartDate><year>2024</year><month>x</month><day>1</day></StartDate>",
        u"<Recurrence><Interval>1.5</Interval></Recurrence>",
    };
    for (const std::u16string& children : badChildren) {
        EXPECT_THROW(read(children), common::ConversionError) << narrow(children);
    }
}

}  // namespace
