/*
 * Checks how a series is turned into the "Recurrence" element of a document and back, by comparing
 * exact markup in one direction and record members in the other. Small helpers build the expected
 * or incoming text, and a fixture puts it through one XML manager and the writers and readers of
 * the appointment and task documents. The writing tests fill a record and compare text; the
 * reading tests load text and look at the record, its end rule and its exceptions. A last test
 * joins the two directions, so a change to one side that the other does not follow shows up there.
 */
#include <gtest/gtest.h>

#include <string>
#include <utility>

#include "common/ConversionError.h"
#include "common/DateTime.h"
#include "common/Number.h"
#include "common/Utf.h"
#include "convert/AppointmentDocument.h"
#include "convert/RecurrenceDocument.h"
#include "convert/TaskDocument.h"

namespace {

// Hour and minute left out mean midnight, which matters where a test compares a bare day with an
// occurrence at some time of that day.
DateTime at(int year, int month, int day, int hour = 0, int minute = 0) {
    return common::encodeDateTime({year, month, day, hour, minute});
}

// The content goes in as it is, without escaping, so that elements can be nested by passing
// markup. Text containing "&" or "<" would have to be escaped by the caller. Empty content gives
// an opening and a closing tag, not the short form the writer uses, which is why expected texts
// spell out "<Exceptions/>".
std::u16string element(std::u16string_view name, std::u16string_view content) {
    const std::u16string tag(name);
    return u"<" + tag + u">" + std::u16string(content) + u"</" + tag + u">";
}

std::u16string number(std::u16string_view name, int value) {
    return element(name, common::formatInteger(value));
}

// The parts stand in the order the writer gives them, since written markup is compared character
// by character. Nothing checks the ranges here, so a test can build an impossible date such as
// month 13 on purpose.
std::u16string date(std::u16string_view name, int year, int month, int day, int hour = 0,
                    int minute = 0) {
    return element(name, number(u"year", year) + number(u"month", month) + number(u"day", day) +
                             number(u"hour", hour) + number(u"minute", minute) +
                             number(u"second", 0));
}

// Failure messages are streamed as narrow text, so UTF-16 markup is converted before it is
// printed.
std::string narrow(std::u16string_view text) {
    return common::utf16ToUtf8(text);
}

// GoogleTest builds a new fixture object for each test, so the manager below is shared by the
// steps and loop rounds of one test but not between tests.
class RecurrenceDocument : public ::testing::Test {
protected:
    // The markup of the "Recurrence" element written from `record`.
    template <typename Record>
    std::u16string written(Record& record) {
        // A new document is made on each call, so a test can write several records in a loop
        // without the earlier markup getting into the later result.
        xml_.CreateDocument();
        xml_.AddVersionInstruction();
        xml_.CreateRoot(u"Recurrence", nullptr);
        // The record is taken by non-const reference because writing can change it: for a series
        // that ends on a date, the writer stores the occurrence count it worked out in
        // repeatCount.
        writeRecurrence(xml_, record, xml_.GetRoot());
        return xml_.GetXml(xml_.GetRoot());
    }

    // The record element of a document text, as the device loaders take it.
    XMLNode loaded(std::u16string_view markup) {
        // This has to be EXPECT_TRUE, as the ASSERT macros can only be used in functions that
        // return void. After a failed load the test therefore goes on, and the printed markup
        // tells which text was at fault.
        EXPECT_TRUE(xml_.LoadXml(markup)) << narrow(markup);
        return xml_.GetFirstChild(xml_.GetDocument());
    }

    // The record starts fresh, so a member the markup does not mention keeps its starting value.
    // The result has to be moved out, not copied, because its exceptions are held by unique
    // pointers.
    xAppointmentData readAppointment(std::u16string_view markup) {
        xAppointmentData appointment;
        readAppointmentDocument(xml_, loaded(markup), appointment);
        return appointment;
    }

    // Writing and reading both use this one manager, and each puts a new document in place of the
    // one before. A node obtained earlier should not be used after the next load or write.
    CXMLMgr xml_;
};

TEST(DayMasks, ConvertBetweenWeekDaysDaysAndMasks) {
    // The text runs from Sunday to Saturday, and the character at position i stands for the bit 1
    // << i. "0101010" has Monday, Wednesday and Friday set, which is 2 + 8 + 32 = 42; Monday to
    // Friday is 2 + 4 + 8 + 16 + 32 = 62.
    const std::pair<std::string_view, std::int32_t> weekDays[] = {
        {"0101010", 42}, {"1000001", 65}, {"0111110", 62}, {"0000000", 0}, {"1111111", 127}};
    for (const auto& [days, mask] : weekDays) {
        EXPECT_EQ(weekDaysMask(days), mask) << days;
        EXPECT_EQ(weekDaysOfMask(mask), days) << mask;
    }
    // Only the seven days count, in text and in mask.
    EXPECT_EQ(weekDaysMask("00000011"), 64);
    // Here 128 is the bit after Saturday and is dropped, which leaves 2, Monday. In the text
    // above, the seventh character gives 64 and the eighth adds nothing.
    EXPECT_EQ(weekDaysOfMask(128 + 2), "0100000");

    // Single days are numbered from 1 for Sunday, so the mask is 1 << (day - 1): day 3, Tuesday,
    // gives 4, and day 7 gives 64.
    const std::pair<std::int32_t, std::int32_t> days[] = {{1, 1}, {3, 4}, {7, 64}};
    for (const auto& [day, mask] : days) {
        EXPECT_EQ(dayOfWeekMask(day), mask) << day;
        EXPECT_EQ(dayOfWeekOfMask(mask), day) << mask;
    }
    // Day numbers outside 1 to 7 give an empty mask.
    EXPECT_EQ(dayOfWeekMask(0), 0);
    EXPECT_EQ(dayOfWeekMask(8), 0);
    // The way back needs exactly one bit among the lowest seven. 6 and 42 name several days, 128
    // is a single bit but past Saturday, and -1 has every bit set; 0 is the answer for "not one
    // day".
    for (std::int32_t notOneDay : {0, 6, 42, 128, -1}) {
        EXPECT_EQ(dayOfWeekOfMask(notOneDay), 0) << notOneDay;
    }
}

TEST_F(RecurrenceDocument, WritesTheTypeAndWhatTheRepeatCodeNeeds) {
    struct Case {
        std::string_view code;
        std::u16string_view typeElements;
    };
    // "12" must send the mask 62 even though the record's own week days give 42. For "32" and "42"
    // the mask comes from dayOfWeek instead: 3 gives 4. The codes "0" and "9" have no type to
    // send, yet the interval, the end and the exceptions are still written.
    const Case cases[] = {
        {"11", u"<RecurrenceType>0</RecurrenceType>"},
        {"12", u"<RecurrenceType>1</RecurrenceType><DayOfWeekMask>62</DayOfWeekMask>"},
        {"2", u"<RecurrenceType>1</RecurrenceType><DayOfWeekMask>42</DayOfWeekMask>"},
        {"31", u"<RecurrenceType>2</RecurrenceType><DayOfMonth>14</DayOfMonth>"},
        {"32",
         u"<RecurrenceType>3</RecurrenceType><DayOfWeekMask>4</DayOfWeekMask>"
         u"<Instance>2</Instance>"},
        {"41",
         u"<RecurrenceType>5</RecurrenceType><DayOfMonth>14</DayOfMonth>"
         u"<MonthOfYear>7</MonthOfYear>"},
        {"42",
         u"<RecurrenceType>6</RecurrenceType><DayOfWeekMask>4</DayOfWeekMask>"
         u"<MonthOfYear>7</MonthOfYear><Instance>2</Instance>"},
        {"0", u""},
        {"9", u""},
    };
    for (const Case& c : cases) {
        // The same full set of pattern members is filled in for every code, so the exact
        // comparison also proves that members a code does not need are left out. The dates stay
        // unset and must not appear in the markup either.
        xAppointmentData appointment;
        setRepeatCode(appointment, c.code);
        setWeekDays(appointment, "0101010");  // Monday, Wednesday, Friday
        appointment.dayOfMonth = 14;
        appointment.monthOfYear = 7;
        appointment.weekNumber = 2;
        appointment.dayOfWeek = 3;  // Tuesday
        appointment.interval = 2;
        appointment.endType = '0';
        EXPECT_EQ(written(appointment),
                  element(u"Recurrence", std::u16string(c.typeElements) +
                                             u"<Interval>2</Interval><NoEndDate>-1</NoEndDate>"
                                             u"<Exceptions/>"))
            << c.code;
    }
}

TEST_F(RecurrenceDocument, WritesDatesIntervalAndEndInOrder) {
    xAppointmentData appointment;
    setRepeatCode(appointment, "11");
    appointment.interval = 3;
    appointment.patternStart = at(2024, 1, 1);
    appointment.patternEnd = at(2024, 2, 1);
    appointment.startTime = at(2024, 1, 1, 9, 30);
    appointment.endTime = at(2024, 1, 1, 10, 45);
    appointment.endType = '2';
    // Every third day from 1 January to 1 February would make 11 occurrences, the last on 31
    // January. Seeing 7 in the markup therefore shows that a count already present is kept.
    appointment.repeatCount = 7;  // known already: no counting

    // The pattern dates go out twice, as PatternStartDate and PatternEndDate near the front and as
    // StartDate and EndDate after the count. The text is compared whole, so moving an element in
    // the writer breaks this test.
    EXPECT_EQ(
        written(appointment),
        element(u"Recurrence",
                u"<RecurrenceType>0</RecurrenceType>" + date(u"PatternStartDate", 2024, 1, 1) +
                    date(u"PatternEndDate", 2024, 2, 1) + date(u"StartTime", 2024, 1, 1, 9, 30) +
                    date(u"EndTime", 2024, 1, 1, 10, 45) +
                    u"<Interval>3</Interval><NoEndDate>0</NoEndDate>"
                    u"<Occurrences>7</Occurrences>" +
                    date(u"StartDate", 2024, 1, 1) + date(u"EndDate", 2024, 2, 1) +
                    u"<Exceptions/>"));
    EXPECT_EQ(appointment.repeatCount, 7);

    // A series that ends after its count names no last day to the handheld.
    appointment.endType = '1';
    // The search text includes the opening bracket on purpose: without it, "EndDate>" would also
    // be found inside PatternEndDate, which is still written.
    EXPECT_EQ(written(appointment).find(u"<EndDate>"), std::u16string::npos);
}

// The handheld ends a series after a count; a series that ends on a date must reach it with
// every occurrence up to that date, its last one included.
TEST_F(RecurrenceDocument, SeriesEndingOnADateIsSentWithItsOccurrenceCount) {
    xAppointmentData daily;
    daily.start = at(2024, 1, 1, 10);
    setRepeatCode(daily, "11");
    daily.interval = 1;
    daily.endType = '2';
    // This is midnight, while the fifth occurrence is at 10:00 on the same day. The count has to
    // go by the day; a plain comparison of the two times would stop at 4 and lose the last
    // occurrence.
    daily.patternEnd = at(2024, 1, 5);  // the day of the fifth occurrence
    EXPECT_NE(written(daily).find(u"<NoEndDate>0</NoEndDate><Occurrences>5</Occurrences>"),
              std::u16string::npos);
    // The count is not only sent but also kept in the record.
    EXPECT_EQ(daily.repeatCount, 5);

    // A task's series starts on its start date: Mon 1, Wed 3, Fri 5, Mon 8, Wed 10, Fri 12.
    xTaskData weekly;
    weekly.startDate = at(2024, 1, 1);
    setRepeatCode(weekly, "2");
    setWeekDays(weekly, "0101010");
    weekly.interval = 1;
    weekly.endType = '2';
    // The 13th is a Saturday, between the sixth occurrence on Friday 12 and the next one on Monday
    // 15, so the series may end on a day that is not an occurrence.
    weekly.patternEnd = at(2024, 1, 13);
    EXPECT_NE(written(weekly).find(u"<Occurrences>6</Occurrences>"), std::u16string::npos);
    EXPECT_EQ(weekly.repeatCount, 6);
}

// Each entry goes as the handheld writes its own exceptions: the day it replaces and, when
// changed, its own appointment. A moved occurrence names the day it was due on.
TEST_F(RecurrenceDocument, WritesEachExceptionAsTheHandheldWritesItsOwn) {
    xAppointmentData appointment;
    appointment.start = at(2024, 3, 4, 8, 30);
    setRepeatCode(appointment, "11");
    appointment.interval = 1;
    appointment.endType = '0';
    appointment.hasExceptions = true;
    auto& deleted = appointment.exceptions.emplace_back(std::make_unique<xAppointmentData>());
    deleted->isDeletedOccurrence = true;
    // A deleted entry without an originalDate is sent with its start as the day it replaces.
    deleted->start = at(2024, 3, 5, 8, 30);
    // The entry above is complete before this one is added, because growing the list may move its
    // elements and leave the earlier reference invalid.
    auto& moved = appointment.exceptions.emplace_back(std::make_unique<xAppointmentData>());
    moved->title = "Later";
    moved->start = at(2024, 3, 7, 11);
    moved->end = at(2024, 3, 7, 12);
    // Once originalDate is set it takes precedence over start: the markup names 6 March as the day
    // replaced, and 7 March appears only inside the entry's own appointment.
    moved->originalDate = at(2024, 3, 6, 8, 30);

    const std::u16string movedAppointment =
        u"<Oid>0</Oid>" + date(u"Start", 2024, 3, 7, 11) + date(u"End", 2024, 3, 7, 12) +
        u"<Subject>Later</Subject><ReminderSet>0</ReminderSet><AllDayEvent>0</AllDayEvent>"
        u"<Notes/><IsRecurring>0</IsRecurring>";
    // True is written as -1 and false as 0. The changed occurrence carries a whole appointment,
    // but one with IsRecurring 0 and no "Recurrence" of its own; the deleted one carries no
    // appointment.
    EXPECT_EQ(
        written(appointment),
        element(
            u"Recurrence",
            u"<RecurrenceType>0</RecurrenceType><Interval>1</Interval>"
            u"<NoEndDate>-1</NoEndDate>" +
                element(u"Exceptions",
                        element(u"Exception", u"<Deleted>-1</Deleted>" +
                                                  date(u"OriginalDate", 2024, 3, 5, 8, 30)) +
                            element(u"Exception", u"<Deleted>0</Deleted>" +
                                                      date(u"OriginalDate", 2024, 3, 6, 8, 30) +
                                                      element(u"appointment", movedAppointment)))));

    // A task's series has no exceptions on the handheld: no block goes with it.
    xTaskData task;
    task.startDate = at(2024, 3, 4, 8, 30);
    setRepeatCode(task, "11");
    task.endType = '0';
    // The bare name is searched for, so an empty "<Exceptions/>" would fail the test as well.
    EXPECT_EQ(written(task).find(u"Exceptions"), std::u16string::npos);
}

TEST_F(RecurrenceDocument, CompletesTheRepeatCodeFromTheTypeAndTheMask) {
    struct Case {
        std::u16string_view children;
        std::string_view code;
        std::string_view weekDays;  // empty: not checked
        std::int32_t dayOfWeek;     // 5 when left as it was
    };
    // Type 0 becomes "12" only with the mask 62; with 42 or no mask it is "11". The mask may come
    // before or after the type, so the code can only be settled from both together. For types 3
    // and 6 a mask of one day sets dayOfWeek (4 gives 3, 64 gives 7), while 6 names two days and
    // leaves it alone. Types 4 and 7 give "0", and 256 has a low byte of 0, so it reads as type 0.
    const Case cases[] = {
        {u"<RecurrenceType>0</RecurrenceType><DayOfWeekMask>62</DayOfWeekMask>", "12", "", 5},
        {u"<RecurrenceType>0</RecurrenceType><DayOfWeekMask>42</DayOfWeekMask>", "11", "", 5},
        {u"<RecurrenceType>0</RecurrenceType>", "11", "", 5},
        {u"<DayOfWeekMask>65</DayOfWeekMask><RecurrenceType>1</RecurrenceType>", "2", "1000001", 5},
        {u"<RecurrenceType>1</RecurrenceType>", "2", "0000000", 5},
        {u"<RecurrenceType>2</RecurrenceType><DayOfMonth>9</DayOfMonth>", "31", "", 5},
        {u"<RecurrenceType>3</RecurrenceType><DayOfWeekMask>4</DayOfWeekMask>", "32", "", 3},
        {u"<RecurrenceType>3</RecurrenceType><DayOfWeekMask>6</DayOfWeekMask>", "32", "", 5},
        {u"<RecurrenceType>5</RecurrenceType>", "41", "", 5},
        {u"<RecurrenceType>6</RecurrenceType><DayOfWeekMask>64</DayOfWeekMask>", "42", "", 7},
        {u"<RecurrenceType>4</RecurrenceType><DayOfWeekMask>4</DayOfWeekMask>", "0", "", 5},
        {u"<RecurrenceType>7</RecurrenceType>", "0", "", 5},
        {u"<RecurrenceType>256</RecurrenceType>", "11", "", 5},  // only the low byte counts
        // A later type replaces an earlier one whole.
        {u"<RecurrenceType>0</RecurrenceType><RecurrenceType>1</RecurrenceType>", "2", "0000000",
         5},
    };
    for (const Case& c : cases) {
        xAppointmentData appointment;
        // 5 is a marker for "not touched". It works because no case uses the mask 16, which would
        // give 5 as a real result.
        appointment.dayOfWeek = 5;
        readAppointmentDocument(
            xml_, loaded(element(u"appointment", element(u"Recurrence", c.children))), appointment);
        EXPECT_EQ(repeatCodeOf(appointment), c.code) << narrow(c.children);
        if (!c.weekDays.empty()) {
            EXPECT_EQ(weekDaysOf(appointment), c.weekDays) << narrow(c.children);
        }
        EXPECT_EQ(appointment.dayOfWeek, c.dayOfWeek) << narrow(c.children);
    }
}

TEST_F(RecurrenceDocument, ReadsTheEndRule) {
    struct Case {
        std::u16string children;
        char endType;
        std::int32_t repeatCount;
        DateTime patternEnd;
    };
    const DateTime start = at(2024, 5, 1);
    // A series ends only if NoEndDate is 0; a count alone leaves endType '0'. With NoEndDate 0 a
    // count wins over a last day, giving '1', and only a last day with no count or a count of 0
    // gives '2'. When an ending series has no usable EndDate, patternEnd falls back to the
    // StartDate, and to 0 if that is missing too. The year 4501 counts as no date, so it must not
    // turn the series into one that ends on a day.
    const Case cases[] = {
        {u"<Occurrences>10</Occurrences>" + date(u"StartDate", 2024, 5, 1), '0', 10, 0},
        {u"<NoEndDate>-1</NoEndDate>" + date(u"StartDate", 2024, 5, 1), '0', 0, 0},
        {u"<NoEndDate>0</NoEndDate><Occurrences>10</Occurrences>" + date(u"StartDate", 2024, 5, 1),
         '1', 10, start},
        {u"<NoEndDate>0</NoEndDate><Occurrences>3</Occurrences>" + date(u"StartDate", 2024, 5, 1) +
             date(u"EndDate", 2024, 5, 3),
         '1', 3, at(2024, 5, 3)},
        {u"<NoEndDate>0</NoEndDate>", '1', 0, 0},
        // A last day without a count: the series ends on that day.
        {u"<NoEndDate>0</NoEndDate><Occurrences>0</Occurrences>" + date(u"StartDate", 2024, 5, 1) +
             date(u"EndDate", 2024, 5, 3),
         '2', 0, at(2024, 5, 3)},
        // The handheld's "no date" in a pattern it always writes whole.
        {u"<NoEndDate>0</NoEndDate>" + date(u"StartDate", 2024, 5, 1) +
             date(u"EndDate", 4501, 1, 1),
         '1', 0, start},
    };
    for (const Case& c : cases) {
        xAppointmentData appointment = readAppointment(
            element(u"appointment",
                    element(u"Recurrence", u"<RecurrenceType>0</RecurrenceType>" + c.children)));
        EXPECT_EQ(appointment.endType, c.endType) << narrow(c.children);
        EXPECT_EQ(appointment.repeatCount, c.repeatCount) << narrow(c.children);
        EXPECT_EQ(appointment.patternEnd, c.patternEnd) << narrow(c.children);
    }
}

// A handheld series: all thirteen values, then one deleted and one changed occurrence.
TEST_F(RecurrenceDocument, ReadsAHandheldSeriesWithItsExceptions) {
    // The values agree with each other: Monday, Wednesday and Friday from 1 to 31 January 2024
    // make 14 occurrences, and the 10th and 12th, replaced below, are a Wednesday and a Friday.
    const std::u16string recurrence = element(
        u"Recurrence",
        u"<RecurrenceType>1</RecurrenceType>" + date(u"StartDate", 2024, 1, 1) +
            date(u"EndDate", 2024, 1, 31) + u"<NoEndDate>0</NoEndDate>" +
            u"<Occurrences>14</Occurrences>" + date(u"StartTime", 2024, 1, 1, 10) +
            date(u"EndTime", 2024, 1, 1, 11) + u"<Duration>60</Duration>" +
            u"<Interval>1</Interval><DayOfWeekMask>42</DayOfWeekMask>" +
            u"<DayOfMonth>1</DayOfMonth><Instance>1</Instance><MonthOfYear>1</MonthOfYear>" +
            element(
                u"Exceptions",
                element(u"Exception",
                        u"<Deleted>-1</Deleted>" + date(u"OriginalDate", 2024, 1, 10, 10)) +
                    element(u"Exception",
                            u"<Deleted>0</Deleted>" + date(u"OriginalDate", 2024, 1, 12, 10) +
                                element(u"appointment", u"<Oid>77</Oid><Subject>Moved</Subject>" +
                                                            date(u"Start", 2024, 1, 12, 14) +
                                                            date(u"End", 2024, 1, 12, 15) +
                                                            u"<ReminderSet>-1</ReminderSet>"
                                                            u"<ReminderMinutesBeforeStart>30"
                                                            u"</ReminderMinutesBeforeStart>"))));
    const xAppointmentData series = readAppointment(
        element(u"appointment", u"<Oid>77</Oid><Subject>Standup</Subject>" +
                                    date(u"Start", 2024, 1, 1, 10) + date(u"End", 2024, 1, 1, 11) +
                                    u"<ReminderSet>-1</ReminderSet>"
                                    u"<ReminderMinutesBeforeStart>120</ReminderMinutesBeforeStart>"
                                    u"<Recurring>-1</Recurring>" +
                                    recurrence));

    EXPECT_EQ(repeatCodeOf(series), "2");
    EXPECT_EQ(weekDaysOf(series), "0101010");
    EXPECT_EQ(series.patternStart, at(2024, 1, 1));
    EXPECT_EQ(series.patternEnd, at(2024, 1, 31));
    EXPECT_EQ(series.startTime, at(2024, 1, 1, 10));
    EXPECT_EQ(series.endTime, at(2024, 1, 1, 11));
    // Both a last day and a count were given. The count decides the end type, and the last day is
    // still kept in patternEnd.
    EXPECT_EQ(series.endType, '1');
    EXPECT_EQ(series.repeatCount, 14);
    EXPECT_EQ(series.interval, 1);
    EXPECT_EQ(series.dayOfMonth, 1);
    EXPECT_EQ(series.weekNumber, 1);
    EXPECT_EQ(series.monthOfYear, 1);
    // The flag keeps the -1 it has in the document, so code that tests it should compare with 0
    // and not with 1.
    EXPECT_EQ(series.isRecurring, -1);
    ASSERT_TRUE(series.hasExceptions);
    ASSERT_EQ(series.exceptions.size(), 2u);

    // The deleted occurrence is the series on that day, its start at the series' time.
    const xAppointmentData& deleted = *series.exceptions[0];
    EXPECT_TRUE(deleted.isDeletedOccurrence);
    EXPECT_EQ(deleted.oid, 77);
    EXPECT_EQ(deleted.title, "Standup");
    EXPECT_TRUE(deleted.reminderSet);
    // 120 minutes are a whole number of hours and are stored as 2 with unit 1. The 30 minutes of
    // the changed occurrence further down stay 30.
    EXPECT_EQ(deleted.remindBefore, 2);
    EXPECT_EQ(deleted.remindUnit, 1);
    EXPECT_FALSE(deleted.allDay);
    EXPECT_EQ(deleted.start, at(2024, 1, 10, 10));
    // The hour that the series lasts is not carried over: a deleted occurrence ends when it
    // starts.
    EXPECT_EQ(deleted.end, deleted.start);
    EXPECT_EQ(deleted.isRecurring, 0);
    EXPECT_FALSE(deleted.hasExceptions);
    EXPECT_EQ(repeatCodeOf(deleted), "2");
    EXPECT_EQ(weekDaysOf(deleted), "0101010");
    EXPECT_EQ(deleted.endType, '1');
    EXPECT_EQ(deleted.patternEnd, at(2024, 1, 31));
    EXPECT_EQ(deleted.startTime, at(2024, 1, 1, 10));
    // The pattern is copied from the series, but its start is moved to the occurrence, while its
    // end stays 31 January.
    EXPECT_EQ(deleted.patternStart, deleted.start);
    // Counted in its own series, which starts on the occurrence itself.
    EXPECT_EQ(deleted.recurrenceIndex, 0);
    EXPECT_EQ(deleted.repeatCount, 0);

    // The changed occurrence keeps only what its own appointment says.
    const xAppointmentData& changed = *series.exceptions[1];
    EXPECT_FALSE(changed.isDeletedOccurrence);
    EXPECT_EQ(changed.oid, 77);
    EXPECT_EQ(changed.title, "Moved");
    EXPECT_EQ(changed.start, at(2024, 1, 12, 14));
    EXPECT_EQ(changed.end, at(2024, 1, 12, 15));
    EXPECT_EQ(changed.remindBefore, 30);
    // The reminder time is worked out from the occurrence's own start: 14:00 less 30 minutes is
    // 13:30. The 120 minutes of the series play no part.
    EXPECT_EQ(changed.reminderTime, at(2024, 1, 12, 13, 30));
    // Unlike the deleted occurrence, this one takes over no pattern: the code is that of a
    // one-off, and interval and patternEnd keep their starting values.
    EXPECT_EQ(repeatCodeOf(changed), "0");
    EXPECT_EQ(changed.interval, 0);
    EXPECT_EQ(changed.patternEnd, 0.0);
    // Both remember the day they replace, at the series' time.
    EXPECT_EQ(deleted.originalDate, at(2024, 1, 10, 10));
    // The start has moved to 14:00, so this member is the only link back to the 10:00 occurrence
    // being replaced.
    EXPECT_EQ(changed.originalDate, at(2024, 1, 12, 10));
}

TEST_F(RecurrenceDocument, AnOccurrenceDoesNotRepeat) {
    // A series inside an occurrence's own appointment, with an interval and an exception that
    // would be visible in the result if it were read. Ignoring it also keeps exceptions from
    // nesting more than one level deep.
    const std::u16string nested = element(
        u"Recurrence",
        u"<RecurrenceType>0</RecurrenceType><Interval>1</Interval>" +
            element(u"Exceptions", element(u"Exception", u"<Deleted>-1</Deleted>" +
                                                             date(u"OriginalDate", 2024, 2, 2))));
    const xAppointmentData series = readAppointment(element(
        u"appointment",
        date(u"Start", 2024, 1, 1, 9) +
            element(u"Recurrence",
                    u"<RecurrenceType>0</RecurrenceType>" +
                        element(u"Exceptions",
                                element(u"Exception",
                                        date(u"OriginalDate", 2024, 1, 3) +
                                            element(u"appointment",
                                                    u"<Subject>Once</Subject>" + nested))))));
    // ASSERT stops the test here, since the next line would otherwise index into an empty list.
    ASSERT_EQ(series.exceptions.size(), 1u);
    const xAppointmentData& occurrence = *series.exceptions[0];
    EXPECT_EQ(occurrence.title, "Once");
    EXPECT_EQ(repeatCodeOf(occurrence), "0");
    EXPECT_EQ(occurrence.interval, 0);
    EXPECT_FALSE(occurrence.hasExceptions);
    EXPECT_TRUE(occurrence.exceptions.empty());
}

TEST_F(RecurrenceDocument, AnEmptyExceptionsBlockGivesNoEntries) {
    // An "Exception" without children says neither what happened nor on which day, so it gives no
    // entry and does not set the flag, just like a block with nothing in it.
    for (std::u16string_view block : {u"<Exceptions/>", u"<Exceptions></Exceptions>",
                                      u"<Exceptions><Exception/></Exceptions>"}) {
        const xAppointmentData appointment = readAppointment(element(
            u"appointment",
            element(u"Recurrence", u"<RecurrenceType>0</RecurrenceType>" + std::u16string(block))));
        EXPECT_FALSE(appointment.hasExceptions) << narrow(block);
        EXPECT_TRUE(appointment.exceptions.empty()) << narrow(block);
    }
}

TEST_F(RecurrenceDocument, ADeletedOccurrenceOfATaskTakesTheTasksValues) {
    xTaskData task;
    // OriginalDate is given here as a bare day, at midnight, while the task starts at 8:30. That
    // separates the two sources of the occurrence's start: the day comes from the exception and
    // the time from the task.
    readTaskDocument(
        xml_,
        loaded(element(
            u"task",
            u"<Oid>-12</Oid><Subject>Water plants</Subject>" +
                date(u"StartDate", 2024, 3, 4, 8, 30) + u"<Remind>-1</Remind>" +
                date(u"ReminderTime", 2024, 3, 4, 8) +
                element(u"Recurrence",
                        u"<RecurrenceType>1</RecurrenceType><DayOfWeekMask>2</DayOfWeekMask>"
                        u"<Interval>1</Interval>" +
                            element(u"Exceptions", element(u"Exception", u"<Deleted>-1</Deleted>" +
                                                                             date(u"OriginalDate",
                                                                                  2024, 3, 11)))))),
        task);
    ASSERT_TRUE(task.hasExceptions);
    ASSERT_EQ(task.exceptions.size(), 1u);
    // The exceptions of a task are appointment records too, so the task's values have to be
    // carried over to members of another type.
    const xAppointmentData& deleted = *task.exceptions[0];
    EXPECT_TRUE(deleted.isDeletedOccurrence);
    EXPECT_EQ(deleted.oid, -12);
    EXPECT_EQ(deleted.title, "Water plants");
    EXPECT_TRUE(deleted.reminderSet);
    // The reminder is taken over as the task's fixed time on 4 March and is not shifted to the
    // occurrence on the 11th. No lead time is derived from it, so remindBefore and remindUnit stay
    // 0.
    EXPECT_EQ(deleted.reminderTime, at(2024, 3, 4, 8));
    EXPECT_EQ(deleted.remindBefore, 0);
    EXPECT_EQ(deleted.remindUnit, 0);
    EXPECT_FALSE(deleted.allDay);
    // 11 March at midnight plus the task's 8:30.
    EXPECT_EQ(deleted.start, at(2024, 3, 11, 8, 30));
    EXPECT_EQ(deleted.end, deleted.start);
    EXPECT_EQ(repeatCodeOf(deleted), "2");
    EXPECT_EQ(weekDaysOf(deleted), "0100000");
    EXPECT_EQ(deleted.recurrenceIndex, 0);
}

TEST_F(RecurrenceDocument, UnreadableValuesAreConversionErrors) {
    // An empty "Occurrences" is an error, although a missing one is allowed. 30 February fails
    // even in the leap year 2024, so dates are checked against the calendar and not only by
    // ranges. The last three show that errors inside an exception, or inside its appointment, are
    // not swallowed on the way out.
    const std::u16string badChildren[] = {
        u"<Interval>every</Interval>",
        u"<RecurrenceType>two</RecurrenceType>",
        u"<Occurrences></Occurrences>",
        u"<NoEndDate>yes</NoEndDate>",
        date(u"StartDate", 2024, 13, 1),
        element(u"Exceptions", element(u"Exception", u"<Deleted>yes</Deleted>")),
        element(u"Exceptions", element(u"Exception", u"<Deleted>-1</Deleted>" +
                                                         date(u"OriginalDate", 2024, 2, 30))),
        element(u"Exceptions", element(u"Exception", element(u"appointment", u"<Oid>x</Oid>"))),
    };
    for (const std::u16string& children : badChildren) {
        // A new record for each text, because a reader that throws may have filled in part of it
        // already.
        xAppointmentData appointment;
        // The reader is called directly on a "Recurrence" root, without an appointment around it.
        // The markup is well formed in each case, so it is the values that must cause the
        // exception.
        EXPECT_THROW(readRecurrence(xml_, loaded(element(u"Recurrence", children)), appointment),
                     common::ConversionError)
            << narrow(children);
    }
}

// What the desktop writes comes back through the desktop's own reader, apart from what only
// the handheld reads (the pattern dates). Every weekday travels as a weekly series on Monday
// to Friday.
TEST_F(RecurrenceDocument, PatternsSurviveAWriteAndARead) {
    struct Case {
        std::string_view code;
        std::string_view weekDays;
        std::int32_t dayOfMonth, monthOfYear, weekNumber, dayOfWeek;
        std::string_view codeRead;
        std::string_view weekDaysRead;  // empty: left as it was
    };
    // Only "12" changes on the way: it is written as type 1 with the mask 62, and that reads back
    // as "2" with "0111110". The day of "32" and "42" travels as a mask, so 6 becomes 32 and then
    // 6 again.
    const Case cases[] = {
        {"11", "", 0, 0, 0, 0, "11", ""},
        {"12", "", 0, 0, 0, 0, "2", "0111110"},
        {"2", "1010101", 0, 0, 0, 0, "2", "1010101"},
        {"31", "", 17, 0, 0, 0, "31", ""},
        {"32", "", 0, 0, 5, 6, "32", ""},
        {"41", "", 29, 2, 0, 0, "41", ""},
        {"42", "", 0, 11, 4, 5, "42", ""},
    };
    for (const Case& c : cases) {
        xAppointmentData original;
        original.oid = 9;
        original.title = "Series";
        original.start = at(2024, 2, 29, 9);
        original.end = at(2024, 2, 29, 10);
        original.isRecurring = 1;
        setRepeatCode(original, c.code);
        setWeekDays(original, c.weekDays);
        original.dayOfMonth = c.dayOfMonth;
        original.monthOfYear = c.monthOfYear;
        original.weekNumber = c.weekNumber;
        original.dayOfWeek = c.dayOfWeek;
        original.interval = 2;
        original.startTime = original.start;
        original.endTime = original.end;
        original.endType = '1';
        // With end type '1' the count is sent as it stands, so the 6 expected below is this value
        // and not one worked out from dates.
        original.repeatCount = 6;
        original.hasExceptions = true;
        original.exceptions.push_back(std::make_unique<xAppointmentData>());
        original.exceptions.back()->isDeletedOccurrence = true;
        original.exceptions.back()->start = at(2024, 3, 2, 9);

        xml_.CreateDocument();
        xml_.CreateRoot(u"appointment", nullptr);
        writeAppointmentDocument(xml_, original, xml_.GetRoot());
        // The text is taken from the manager and then loaded into the same one, which replaces the
        // document just written.
        const xAppointmentData copy = readAppointment(xml_.GetXml(xml_.GetRoot()));

        EXPECT_EQ(repeatCodeOf(copy), c.codeRead) << c.code;
        if (!c.weekDaysRead.empty()) {
            EXPECT_EQ(weekDaysOf(copy), c.weekDaysRead) << c.code;
        }
        // A member that the code does not send was 0 in the original and is 0 in a fresh record,
        // so these comparisons hold for every case, not only for those that use the member.
        EXPECT_EQ(copy.dayOfMonth, c.dayOfMonth) << c.code;
        EXPECT_EQ(copy.monthOfYear, c.monthOfYear) << c.code;
        EXPECT_EQ(copy.weekNumber, c.weekNumber) << c.code;
        EXPECT_EQ(copy.dayOfWeek, c.dayOfWeek) << c.code;
        EXPECT_EQ(copy.interval, 2) << c.code;
        EXPECT_EQ(copy.startTime, original.startTime) << c.code;
        EXPECT_EQ(copy.endTime, original.endTime) << c.code;
        EXPECT_EQ(copy.endType, '1') << c.code;
        EXPECT_EQ(copy.repeatCount, 6) << c.code;
        EXPECT_EQ(copy.title, "Series") << c.code;
        EXPECT_EQ(copy.start, original.start) << c.code;
        ASSERT_EQ(copy.exceptions.size(), 1u) << c.code;
        EXPECT_TRUE(copy.exceptions[0]->isDeletedOccurrence) << c.code;
        // The original entry had only a start. The writer sent that as the day replaced, and the
        // reader stores it in originalDate.
        EXPECT_EQ(copy.exceptions[0]->originalDate, at(2024, 3, 2, 9)) << c.code;
    }
}

}  // namespace
