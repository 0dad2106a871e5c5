/*
 * Runs CalendarStore against the fixture's database and checks how appointments, series, their
 * exceptions, reminders and attachments pass between rows and records. Tests put rows in with SQL
 * or build a record, go through load() or save(), and then look at the records or query the tables
 * directly. Exceptions are rows of the same table that point at their series through OwnerID, so
 * many checks count rows by owner. The store reads its clock from the member `now`, which a test
 * may set before it saves.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "OrganizerStoreFixture.h"
#include "common/ConversionError.h"
#include "common/DateTime.h"
#include "convert/Occurrences.h"
#include "organizerdb/CalendarStore.h"
#include "organizerdb/RichTextConverter.h"
#include "platform/db/Query.h"

namespace {

// Gives a day count with the time as a fraction, so adding 1 moves a day and adding 1.0 / 24 moves
// an hour.
DateTime at(int year, int month, int day, int hour = 0, int minute = 0) {
    return common::encodeDateTime({year, month, day, hour, minute});
}

class CalendarStoreTest : public OrganizerStoreFixture {
protected:
    void SetUp() override {
        OrganizerStoreFixture::SetUp();
        // These defaults differ from what addMaster() writes, "chime.wav" with sound on against
        // "bell.wav" with sound off, so a test can tell whether a value came from the defaults or
        // from an existing row.
        ReminderDefaults defaults;
        defaults.calendarReminderAmount = 15;
        defaults.calendarReminderUnit = 1;
        defaults.calendarSoundOn = true;
        defaults.calendarSoundFile = "chime.wav";
        // The clock is a lambda that reads `now` at each call, so a test can move the time after
        // the store has been built.
        store =
            std::make_unique<CalendarStore>(*database, converter, defaults, [this] { return now; });
    }

    // A daily series from 1 March 2024, 09:00.
    std::int64_t addMaster(const std::string& hasAttachment = "N") {
        // HasException is 'Y' from the start, even while no exception row exists. The series
        // begins at 09:00 and lasts 15 minutes.
        execute(
            "insert into calendar (Title, B_Date, End_Date, Repeat, Count_Val, HasException, "
            "HasAttachment, Priority, Play_Sound, Sound_File) "
            "values ('Stand-up', ?1, ?2, '11', 1, 'Y', ?3, 1, 'N', 'bell.wav')",
            {at(2024, 3, 1, 9), at(2024, 3, 1, 9, 15), hasAttachment});
        return scalar("select max(id) as n from calendar");
    }
    // The index is the zero-based position in the daily series: index 2 is dated 3 March. Type "3"
    // is a deleted occurrence and type "4" a changed one, as the loading test shows. Title and end
    // are left NULL.
    std::int64_t addException(std::int64_t master, const std::string& type, std::int64_t index) {
        execute(
            "insert into calendar (OwnerID, Type, RecurrenceIndex, B_Date) "
            "values (?1, ?2, ?3, ?4)",
            {master, type, index, at(2024, 3, 1 + static_cast<int>(index), 9)});
        return scalar("select max(id) as n from calendar");
    }
    // DatabaseID 0 marks the attachment as one of the calendar's; the column keeps attachments of
    // other kinds with the same owner id apart.
    void addAttachment(std::int64_t owner, const std::string& name) {
        execute("insert into attachments (OwnerID, DatabaseID, Name, Info) values (?1, 0, ?2, ?3)",
                {owner, name, db::Bytes{1, 2, 3}});
    }

    RecordList<xAppointmentData> load() {
        return store->LoadOrganizerAppointments({reporting, reporting});
    }

    // Exception rows need a query of their own while q_apps is in use for the appointment itself,
    // hence the second one. The result is the id of the series or single appointment.
    std::int32_t save(xAppointmentData& app) {
        openForWriting(database->q_apps, RecordKind::Appointments);
        return store->SaveAppointmentRow(app, database->q_apps, &database->q_apps_tmp);
    }

    // Builds an exception as the handheld side would deliver it, one hour long and with neither
    // its position nor its original date set. Saving therefore has to work out the position from
    // the start.
    static std::unique_ptr<xAppointmentData> occurrence(DateTime start, bool deleted) {
        auto entry = std::make_unique<xAppointmentData>();
        entry->title = deleted ? "" : "Moved stand-up";
        entry->start = start;
        entry->end = start + 1.0 / 24;
        entry->isDeletedOccurrence = deleted;
        setRepeatCode(*entry, "0");
        entry->endType = '0';
        return entry;
    }

    RichTextConverter converter;
    std::unique_ptr<CalendarStore> store;
    DateTime now = at(2024, 6, 1, 12);
};

TEST_F(CalendarStoreTest, LoadsMastersWithTheirExceptionsAndSkipsOtherRows) {
    const std::int64_t master = addMaster();
    // Type "3" must load as a deleted occurrence and type "4" as a changed one, in that order.
    addException(master, "3", 1);
    addException(master, "4", 2);
    execute("insert into calendar (Title, Repeat, Deleted) values ('Gone', '0', 'Y')");
    execute(
        "insert into calendar (Title, Repeat, Remind_Check, Remind_Before, "
        "Remind_Before_Val, All_Day, Per_Type, Week_Days) "
        "values ('Dentist', '0', 'Y', 30, 0, 'Y', '0', '0100000')");

    const auto apps = load();
    // Five rows were inserted but two appointments are expected: the exception rows belong inside
    // their series, and the row marked Deleted is skipped.
    ASSERT_EQ(apps.size(), 2u);
    const xAppointmentData& series = *apps[0];
    EXPECT_EQ(series.recId, master);
    EXPECT_EQ(series.isRecurring, 1);
    EXPECT_EQ(repeatCodeOf(series), "11");
    EXPECT_EQ(series.patternStart, at(2024, 3, 1, 9));
    ASSERT_TRUE(series.hasExceptions);
    ASSERT_EQ(series.exceptions.size(), 2u);
    EXPECT_TRUE(series.exceptions[0]->isDeletedOccurrence);
    EXPECT_FALSE(series.exceptions[1]->isDeletedOccurrence);
    EXPECT_FALSE(series.reminderSet);

    const xAppointmentData& single = *apps[1];
    EXPECT_EQ(single.isRecurring, 0);
    EXPECT_TRUE(single.allDay);
    EXPECT_TRUE(single.reminderSet);
    EXPECT_EQ(single.remindBefore, 30);
    EXPECT_EQ(weekDaysOf(single), "0100000");
    // The position is a percentage: when the second of two records is reached, one is done, which
    // gives 50.
    EXPECT_EQ(reporting.barPositions.back(), 50);
}

TEST_F(CalendarStoreTest, TwoExceptionsReplaceThreeWithTheirAttachments) {
    const std::int64_t master = addMaster();
    // Three exceptions at positions 0 to 2, each with an attachment, so that the save has more old
    // rows than new ones and must remove the surplus.
    for (int i = 0; i < 3; ++i)
        addAttachment(addException(master, "4", i), "old");

    auto apps = load();
    xAppointmentData& series = *apps[0];
    series.exceptions.clear();
    // The positions follow from the days alone: 3 March is 2 days after the start on 1 March, and
    // 6 March is 5 days after it although its time moved from 09:00 to 14:00.
    series.exceptions.push_back(occurrence(at(2024, 3, 3, 9), true));
    series.exceptions.push_back(occurrence(at(2024, 3, 6, 14), false));
    ASSERT_EQ(save(series), master);

    db::Query rows(database->ADOConnection1);
    rows.setText("select * from calendar where ownerid = ?1 order by id");
    rows.setParameters({master});
    rows.open();
    ASSERT_EQ(rows.recordCount(), 2u);
    const std::pair<std::string, std::int64_t> expected[] = {{"3", 2}, {"4", 5}};
    for (std::size_t i = 0; i < 2; ++i, rows.next()) {
        EXPECT_EQ(rows.text("type"), expected[i].first);
        EXPECT_EQ(rows.integer("recurrenceindex"), expected[i].second);
        // The save writes the row ids back into the exception records, in the order in which they
        // stand in the series.
        EXPECT_EQ(rows.integer("id"), series.exceptions[i]->recId);
        EXPECT_EQ(rows.integer("Priority"), 1);  // taken over from the master
        EXPECT_EQ(rows.text("Sound_File"), "bell.wav");
    }
    // The series has no attachments of its own, so nothing may be left once the old exceptions'
    // three are gone.
    EXPECT_EQ(scalar("select count(*) as n from attachments"), 0);
    EXPECT_EQ(
        scalar("select count(*) as n from calendar where id = ?1 and hasexception = 'Y'", {master}),
        1);
}

TEST_F(CalendarStoreTest, MasterAttachmentsAreCopiedToEveryExceptionRow) {
    const std::int64_t master = addMaster("Y");
    addAttachment(master, "agenda.doc");
    addAttachment(master, "minutes.doc");

    auto apps = load();
    xAppointmentData& series = *apps[0];
    // Day 3 is a deleted occurrence, and it too must receive copies.
    for (int day : {2, 3, 4})
        series.exceptions.push_back(occurrence(at(2024, 3, day, 9), day == 3));
    series.hasExceptions = true;
    save(series);

    for (const auto& entry : series.exceptions) {
        EXPECT_EQ(scalar("select count(*) as n from attachments where databaseid = 0 and "
                         "ownerid = ?1 and name in ('agenda.doc', 'minutes.doc')",
                         {std::int64_t{entry->recId}}),
                  2);
    }
    // Two attachments of the series plus two copies for each of three exceptions: 2 + 3 * 2 = 8.
    EXPECT_EQ(scalar("select count(*) as n from attachments"), 8);
}

TEST_F(CalendarStoreTest, NewMasterGetsDefaultsAndCopiesNoAttachments) {
    // The record has no id yet, so the save inserts a row and fills the columns the handheld does
    // not supply from the defaults set in SetUp().
    xAppointmentData app;
    app.title = "Review";
    app.start = at(2024, 7, 1, 10);
    app.end = at(2024, 7, 1, 11);
    setRepeatCode(app, "11");
    app.isRecurring = 1;
    app.interval = 1;
    app.endType = '1';
    app.repeatCount = 5;
    app.patternStart = app.start;
    app.hasExceptions = true;
    app.exceptions.push_back(occurrence(at(2024, 7, 3, 10), false));
    const std::int32_t id = save(app);

    db::Query row(database->ADOConnection1);
    row.setText("select * from calendar where id = ?1");
    row.setParameters({std::int64_t{id}});
    row.open();
    EXPECT_EQ(row.text("Play_Sound"), "Y");
    EXPECT_EQ(row.text("Sound_File"), "chime.wav");
    EXPECT_EQ(row.integer("Remind_Before_Val"), 1);
    EXPECT_EQ(row.real("per_date"), app.patternStart);  // a counted series keeps an end date
    // 3 July is two days after the first day, 1 July, so its zero-based position is 2.
    EXPECT_EQ(app.exceptions[0]->recurrenceIndex, 2);
    EXPECT_EQ(scalar("select count(*) as n from attachments"), 0);
}

// An exception row names its occurrence by its position; a moved occurrence's own start no
// longer shows it. Read, the entry knows the start it was due on and does not repeat;
// written back, it keeps its position.
TEST_F(CalendarStoreTest, AMovedOccurrenceKeepsThePositionItReplaces) {
    const std::int64_t master = addMaster();
    addException(master, "3", 1);
    const std::int64_t moved = addException(master, "4", 2);
    // The row keeps position 2, the occurrence of 3 March, while its own start says 6 March.
    // Counting from that start would give 5, which is how the checks below can tell the two apart.
    execute("update calendar set b_date = ?1, repeat = '' where id = ?2",
            {at(2024, 3, 6, 14), moved});

    auto apps = load();
    xAppointmentData& series = *apps[0];
    ASSERT_EQ(series.exceptions.size(), 2u);
    EXPECT_EQ(series.exceptions[0]->originalDate, at(2024, 3, 2, 9));
    const xAppointmentData& entry = *series.exceptions[1];
    EXPECT_EQ(entry.start, at(2024, 3, 6, 14));
    EXPECT_EQ(entry.originalDate, at(2024, 3, 3, 9));
    EXPECT_EQ(entry.recurrenceIndex, 2);
    // The repeat code of this row is empty, not "0", and must still load as not repeating.
    EXPECT_EQ(entry.isRecurring, 0);

    ASSERT_EQ(save(series), master);
    EXPECT_EQ(scalar("select recurrenceindex as n from calendar where ownerid = ?1 and type = 4",
                     {master}),
              2);
    // Its empty repeat code, which the organizer would read as a series, is stored as none.
    EXPECT_EQ(scalar("select count(*) as n from calendar where ownerid = ?1 and type = 4 and "
                     "repeat = '0'",
                     {master}),
              1);
}

// No date is null, never day 0: a series without a last day and a deleted occurrence without
// an end leave those columns null, and a series whose exceptions are all gone loses its mark.
TEST_F(CalendarStoreTest, EmptySeriesDatesAreNull) {
    xAppointmentData app;
    app.title = "Open-ended";
    app.start = at(2024, 7, 1, 10);
    setRepeatCode(app, "11");
    app.isRecurring = 1;
    app.interval = 1;
    app.endType = '0';
    app.hasExceptions = true;
    // This occurrence gets an end of 0, the empty date, and the series itself has no end and no
    // last day. Each must arrive as NULL, because a stored 0 would read as a real day.
    app.exceptions.push_back(occurrence(at(2024, 7, 3, 10), true));
    app.exceptions.back()->end = 0;
    const std::int32_t id = save(app);
    EXPECT_EQ(scalar("select count(*) as n from calendar where id = ?1 and per_date is null and "
                     "hasexception = 'Y'",
                     {std::int64_t{id}}),
              1);
    EXPECT_EQ(scalar("select count(*) as n from calendar where ownerid = ?1 and per_date is null "
                     "and end_date is null and dismissdate is null",
                     {std::int64_t{id}}),
              1);

    auto apps = load();
    // The list is emptied while the record's hasExceptions flag is left as loaded. The stored mark
    // and the rows must follow the list.
    apps[0]->exceptions.clear();
    save(*apps[0]);
    EXPECT_EQ(scalar("select count(*) as n from calendar where id = ?1 and hasexception = 'N'",
                     {std::int64_t{id}}),
              1);
    EXPECT_EQ(scalar("select count(*) as n from calendar where ownerid = ?1", {std::int64_t{id}}),
              0);
}

TEST_F(CalendarStoreTest, PassedReminders) {
    struct Case {
        const char* name;
        bool recurring;
        DateTime now;
        DateTime patternEnd;
        const char* check;
        DateTime dismissed;  // 0: none written
    };
    const DateTime reminder = at(2024, 5, 1, 9);
    // The reminder first rang on 1 May at 09:00, before each case's `now`. A single appointment's
    // reminder is switched off. A series stays on and records the last day dealt with: at 08:00 on
    // 10 June that day's reminder is still to come, so 9 June is written; at 10:00 it has passed,
    // so 10 June. When the series ends that same day, the day after the end is written, 11 June.
    const Case cases[] = {
        {"single", false, at(2024, 6, 10, 10), 0, "N", 0},
        {"before its time of day", true, at(2024, 6, 10, 8), 0, "Y", at(2024, 6, 9)},
        {"after its time of day", true, at(2024, 6, 10, 10), 0, "Y", at(2024, 6, 10)},
        {"on the end day", true, at(2024, 6, 10, 10), at(2024, 6, 10, 9), "Y", at(2024, 6, 11)},
    };
    for (const Case& c : cases) {
        now = c.now;
        xAppointmentData app;
        app.title = c.name;
        app.start = at(2024, 5, 1, 9, 30);
        app.reminderSet = true;
        app.reminderTime = reminder;
        app.isRecurring = c.recurring ? 1 : 0;
        setRepeatCode(app, c.recurring ? "11" : "0");
        // Code '2' goes with an end date and '0' with an open series, so the save knows whether
        // patternEnd counts.
        app.endType = c.patternEnd != 0 ? '2' : '0';
        app.patternEnd = c.patternEnd;
        const std::int32_t id = save(app);

        db::Query row(database->ADOConnection1);
        row.setText("select * from calendar where id = ?1");
        row.setParameters({std::int64_t{id}});
        row.open();
        EXPECT_EQ(row.text("remind_check"), c.check) << c.name;
        EXPECT_EQ(row.real("dismissdate"), c.dismissed) << c.name;
        // A NULL column also reads as 0 through real(), so the line before could not tell a stored
        // 0 from no date.
        EXPECT_EQ(row.isNull("dismissdate"), c.dismissed == 0) << c.name;
    }
}

// The handheld counts a lead in minutes only: a row that already rings that many minutes
// before keeps its own amount and unit, a changed lead is written as amount and unit
// together, and a reminder switched off leaves the row's lead as it was.
TEST_F(CalendarStoreTest, TheLeadKeepsItsUnitWhileItsMinutesStay) {
    struct Case {
        const char* name;
        bool reminderSet;
        std::int32_t remindBefore, remindUnit;
        std::int64_t expectedAmount, expectedUnit;
    };
    // The row starts with amount 1 in unit 1, which is 60 minutes. A lead of 60 in unit 0 equals
    // that and leaves 1 and 1 in place; 90 differs and is written as 90 and 0; with the reminder
    // off the record's 25 and 1 are ignored.
    const Case cases[] = {
        {"the same minutes in another unit", true, 60, 0, 1, 1},
        {"other minutes", true, 90, 0, 90, 0},
        {"reminder off", false, 25, 1, 1, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        execute(
            "insert into calendar (Title, B_Date, End_Date, Repeat, Remind_Check, Remind_Before, "
            "Remind_Before_Val) values ('Dentist', ?1, ?2, '0', 'Y', 1, 1)",
            {at(2024, 7, 1, 10), at(2024, 7, 1, 11)});
        xAppointmentData app;
        // Setting the id of the row just inserted makes the save update that row; without it a new
        // appointment would be created with the defaults.
        app.recId = static_cast<std::int32_t>(scalar("select max(id) as n from calendar"));
        app.title = "Dentist";
        app.start = at(2024, 7, 1, 10);
        app.end = at(2024, 7, 1, 11);
        app.reminderSet = c.reminderSet;
        app.remindBefore = c.remindBefore;
        app.remindUnit = c.remindUnit;
        setRepeatCode(app, "0");
        const std::int64_t id = save(app);
        EXPECT_EQ(scalar("select remind_before as n from calendar where id = ?1", {id}),
                  c.expectedAmount);
        EXPECT_EQ(scalar("select remind_before_val as n from calendar where id = ?1", {id}),
                  c.expectedUnit);
    }
}

TEST_F(CalendarStoreTest, UncountablePatternWritesNothing) {
    const std::int64_t master = addMaster();
    addException(master, "4", 1);
    auto apps = load();
    xAppointmentData& series = *apps[0];
    setRepeatCode(series, "2");  // weekly, without a day marked
    setWeekDays(series, "0000000");
    series.title = "Changed";
    // The positions of the exceptions must be worked out before anything is written. If the count
    // failed after the old rows were removed or the series was updated, the series would be left
    // half saved.
    EXPECT_THROW(save(series), common::ConversionError);

    EXPECT_EQ(scalar("select count(*) as n from calendar where ownerid = ?1", {master}), 1);
    EXPECT_EQ(scalar("select count(*) as n from calendar where title = 'Changed'"), 0);
}

TEST_F(CalendarStoreTest, DeletingAMasterLeavesItsExceptionRows) {
    const std::int64_t master = addMaster();
    addException(master, "4", 1);
    addAttachment(master, "agenda.doc");
    const std::int32_t ids[] = {static_cast<std::int32_t>(master)};
    store->DeleteAppointmentRows(ids);

    // The row named by its id goes together with its attachment, while the exception row that
    // points at it stays. The query must be closed afterwards.
    EXPECT_EQ(scalar("select count(*) as n from calendar where id = ?1", {master}), 0);
    EXPECT_EQ(scalar("select count(*) as n from calendar where ownerid = ?1", {master}), 1);
    EXPECT_EQ(scalar("select count(*) as n from attachments"), 0);
    EXPECT_FALSE(database->q_apps.isOpen());
}

}  // namespace

// The loader reads the exception rows of every series with one query; each series must get
// what the query per series gives it: the same rows in the same order, placed in the series.
TEST_F(CalendarStoreTest, LoadingAllSeriesGivesWhatReadingEachRowGives) {
    const std::int64_t first = addMaster();
    const std::int64_t second = addMaster();
    const std::int64_t without = addMaster();
    // This series has an exception row but is marked as having none, so both ways of reading must
    // give it no exceptions.
    execute("update calendar set HasException = 'N' where id = ?1", {without});
    // Interleaved, and one row whose owner reads as no integer id.
    addException(second, "4", 3);
    addException(first, "3", 2);
    addException(second, "3", 1);
    addException(first, "4", 1);
    addException(without, "3", 1);
    const std::int64_t stray = addException(first, "3", 4);
    // The owner becomes a text such as "1x", which equals no integer id. The joint query must not
    // hand the row to a series by reading just its leading digits.
    execute("update calendar set OwnerID = ?1 where id = ?2", {std::to_string(first) + "x", stray});

    const auto apps = load();

    db::Query rows(database->ADOConnection1);
    // The same statement the loader uses, so that row i here is the series at apps[i].
    rows.setText(std::string(kindStatements(RecordKind::Appointments).load));
    rows.open();
    db::Query aux(database->ADOConnection1);
    ASSERT_EQ(apps.size(), rows.recordCount());
    std::size_t exceptionsSeen = 0;
    for (std::size_t i = 0; !rows.eof(); rows.next(), ++i) {
        const auto expected = store->ReadAppointmentRow(rows, &aux);
        SCOPED_TRACE(expected->recId);
        EXPECT_EQ(apps[i]->recId, expected->recId);
        EXPECT_EQ(apps[i]->hasExceptions, expected->hasExceptions);
        ASSERT_EQ(apps[i]->exceptions.size(), expected->exceptions.size());
        for (std::size_t e = 0; e < expected->exceptions.size(); ++e) {
            const xAppointmentData& got = *apps[i]->exceptions[e];
            const xAppointmentData& want = *expected->exceptions[e];
            EXPECT_EQ(got.recId, want.recId);
            EXPECT_EQ(got.recurrenceIndex, want.recurrenceIndex);
            EXPECT_EQ(got.originalDate, want.originalDate);
            EXPECT_EQ(got.start, want.start);
            EXPECT_EQ(got.isDeletedOccurrence, want.isDeletedOccurrence);
        }
        exceptionsSeen += expected->exceptions.size();
    }
    // Two of the first series and two of the second; the stray row and the row of the unmarked
    // series are left out. The fixed number keeps the comparison from passing with two empty
    // results.
    EXPECT_EQ(exceptionsSeen, 4u);
}

// A series with an exception on every other day of its first 200: writing it finds every
// position, and reading it every original day, in one walk of the series each, where one
// walk from the start per exception took some 10,000 steps each way.
TEST_F(CalendarStoreTest, ASeriesCostsTheOccurrencesItHoldsNotTheirSquare) {
    xAppointmentData series;
    series.title = "Stand-up";
    series.start = at(2024, 3, 1, 9);
    series.end = at(2024, 3, 1, 9, 15);
    series.isRecurring = 1;
    setRepeatCode(series, "11");
    series.interval = 1;
    series.endType = '0';
    series.hasExceptions = true;
    constexpr int kExceptions = 100;
    for (int i = 0; i < kExceptions; ++i)
        series.exceptions.push_back(occurrence(series.start + 2 * i + 1, i % 2 == 0));

    // The step counter keeps running, so the cost of a save or a load is the difference around it.
    // The last exception is at position 199, so one walk needs about 200 steps and fits the limit
    // of 2 * 100 + 2 = 202.
    const std::uint64_t beforeWrite = occurrenceStepsTaken();
    save(series);
    EXPECT_LE(occurrenceStepsTaken() - beforeWrite, 2u * kExceptions + 2);

    const std::uint64_t beforeRead = occurrenceStepsTaken();
    RecordList<xAppointmentData> read = load();
    EXPECT_LE(occurrenceStepsTaken() - beforeRead, 2u * kExceptions + 2);
    ASSERT_EQ(read.size(), 1u);
    ASSERT_EQ(read[0]->exceptions.size(), static_cast<std::size_t>(kExceptions));
    for (const auto& entry : read[0]->exceptions) {
        EXPECT_EQ(entry->recurrenceIndex % 2, 1);
        // The series is daily, so the original day is the start plus the position. The small
        // tolerance allows for rounding in dates kept as fractions of a day.
        EXPECT_NEAR(entry->originalDate, series.start + entry->recurrenceIndex, 1e-6);
    }
}
