// Records edited with the stand-in organizer, read back the way the synchronizer reads the
// organizer's database.

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "NeverAskedPrompt.h"
#include "StandinDatabase.h"
#include "StandinSession.h"
#include "common/Clock.h"
#include "common/DateTime.h"
#include "organizerdb/CalendarStore.h"
#include "organizerdb/ContactsStore.h"
#include "organizerdb/FieldMap.h"
#include "organizerdb/NotesStore.h"
#include "organizerdb/OrganizerDatabase.h"
#include "organizerdb/RichTextConverter.h"
#include "organizerdb/TasksStore.h"
#include "platform/db/Connection.h"
#include "platform/db/Query.h"
#include "platform/win/Reporting.h"

namespace {

using common::DateTime;

DateTime at(int year, int month, int day, int hour = 0, int minute = 0) {
    return common::encodeDateTime({year, month, day, hour, minute, 0, 0});
}

class StandinRecordsTest : public ::testing::Test {
protected:
    void SetUp() override { session.ok({"init", "--db", session.database.string()}); }

    // The synchronizer's view of the database, opened afresh.
    OrganizerDatabase& synchronizerView() {
        // Replaces the object of an earlier call, so a reference taken from that call must not be
        // used afterwards.
        organizer = std::make_unique<OrganizerDatabase>(session.database, "", prompt, reporting);
        EXPECT_TRUE(organizer->OpenDatabase());
        return *organizer;
    }

    // Opens the direct connection on first use and keeps it for the rest of the test. The query
    // comes back already open, so callers read the first row without calling next().
    std::unique_ptr<db::Query> select(const std::string& sql, std::vector<db::Value> values = {}) {
        if (!direct.isOpen()) {
            direct.setConnectionText(standin::connectionText(session.database, std::nullopt));
            direct.open();
        }
        auto query = std::make_unique<db::Query>(direct);
        query->setText(sql);
        query->setParameters(std::move(values));
        query->open();
        return query;
    }

    void execute(const std::string& sql, std::vector<db::Value> values = {}) {
        // Run for its side effect: select() opens the connection, which would still be closed if a
        // test's first SQL were an execute().
        select("SELECT 1");
        direct.execute(sql, values);
    }

    DateTime modified(const std::string& table, std::int64_t id) {
        // A parameter can stand for a value but not for a table name, so the table is joined into
        // the text while the ID is bound.
        return select("SELECT Modified FROM " + table + " WHERE ID = ?1", {id})->real("Modified");
    }

    // Declared first and so destroyed last, after the database objects below that use its path. In
    // the same way prompt and reporting outlive organizer, which is constructed with them.
    StandinSession session;
    NeverAskedPrompt prompt;
    win::RecordingReporting reporting;
    std::unique_ptr<OrganizerDatabase> organizer;
    db::Connection direct;
    RichTextConverter converter;
};

TEST_F(StandinRecordsTest, TasksAndAppointmentsReadAsTheOrganizerWroteThem) {
    // B_Date carries no time and is expected back as midnight, while End_Date keeps its 17:30. No
    // reminder is given, so the task must read as having none.
    session.add("tasks", {"Title=File the report", "B_Date=2026-03-02", "End_Date=2026-03-10 17:30",
                          "Priority=1", "Description=first line\nsecond line"});
    session.add("calendar", {"Title=Team meeting", "B_Date=2026-03-02 09:00",
                             "End_Date=2026-03-02 10:00", "Repeat=2", "Count_Val=1",
                             "Week_Days=0100000", "Remind_Check=Y", "Remind_Before=10"});

    OrganizerDatabase& database = synchronizerView();
    TasksStore tasks(database, converter, ReminderDefaults{}, "");
    auto taskList = tasks.LoadOrganizerTasks({reporting, reporting});
    ASSERT_EQ(taskList.size(), 1u);
    const xTaskData& task = *taskList[0];
    EXPECT_EQ(task.title, "File the report");
    EXPECT_EQ(task.startDate, at(2026, 3, 2));
    EXPECT_EQ(task.dueDate, at(2026, 3, 10, 17, 30));
    EXPECT_EQ(task.priority, 1);
    EXPECT_EQ(task.isRecurring, 0);
    EXPECT_FALSE(task.remind);
    EXPECT_EQ(bufferText(task.notes), "first line\nsecond line");

    CalendarStore calendar(database, converter, ReminderDefaults{});
    auto appointments = calendar.LoadOrganizerAppointments({reporting, reporting});
    ASSERT_EQ(appointments.size(), 1u);
    const xAppointmentData& meeting = *appointments[0];
    EXPECT_EQ(meeting.title, "Team meeting");
    EXPECT_EQ(meeting.start, at(2026, 3, 2, 9));
    EXPECT_EQ(meeting.end, at(2026, 3, 2, 10));
    EXPECT_FALSE(meeting.allDay);
    EXPECT_TRUE(meeting.reminderSet);
    EXPECT_EQ(meeting.remindBefore, 10);
    EXPECT_EQ(meeting.isRecurring, 1);
    // The repeat code and the seven-character day mask must survive the way through the
    // appointment's own fields unchanged. The end type is not among the assignments, so '0' is
    // what a series gets without one.
    EXPECT_EQ(repeatCodeOf(meeting), "2");
    EXPECT_EQ(weekDaysOf(meeting), "0100000");
    EXPECT_EQ(meeting.interval, 1);
    EXPECT_EQ(meeting.endType, '0');
    EXPECT_FALSE(meeting.hasExceptions);
}

TEST_F(StandinRecordsTest, ANoteKeepsTheFormattingOfItsBody) {
    // One body is given as RTF and one as plain text, yet both contents must be readable by the
    // same converter below.
    session.add("notes", {"Title=Shopping", R"(Rtf={\rtf1\ansi Eggs and {\b butter}\par})"});
    session.add("notes", {"Title=Plain", "Description=just text"});

    OrganizerDatabase& database = synchronizerView();
    NotesStore notes(database, converter);
    auto list = notes.LoadOrganizerNotes({reporting, reporting});
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[0]->title, "Shopping");
    std::string rtf(bufferText(list[0]->content));
    // Looks at the raw RTF because the text comparison that follows would pass even if the bold
    // had been lost.
    EXPECT_NE(rtf.find("\\b"), std::string::npos) << rtf;
    // The closing \par leaves no line end behind in the converted text.
    EXPECT_EQ(converter.RtfToText(rtf), "Eggs and butter");
    EXPECT_EQ(converter.RtfToText(std::string(bufferText(list[1]->content))), "just text");

    // No Description was assigned to this note; the command has to derive the plain text from the
    // RTF body.
    EXPECT_NE(session.ok({"notes", "show", std::to_string(list[0]->recId)})
                  .find("Description=Eggs and butter\n"),
              std::string::npos);
}

TEST_F(StandinRecordsTest, AContactIsARowWithOneFieldRowPerValue) {
    // Last Name is given before First Name and E-mail before Mobile Phone, so a store that merely
    // kept the order of the arguments would fail the order check below.
    std::int64_t id =
        session.add("contacts", {"Last Name=Smith", "First Name=Ann", "E-mail=ann@example.org",
                                 "Mobile Phone=+1 555 0100", "Anniversary=2005-06-10",
                                 "Birthday=1980-05-01", "Description=met at the fair"});

    auto row = select("SELECT * FROM contacts WHERE ID = ?1", {id});
    // None of these columns was assigned: the title is put together from the name fields, and the
    // flags follow from which kinds of field are present.
    EXPECT_EQ(row->text("Title"), "Ann Smith");
    EXPECT_EQ(row->text("Type"), "1");
    EXPECT_EQ(row->text("HasPhone"), "Y");
    EXPECT_EQ(row->text("HasEmail"), "Y");
    EXPECT_EQ(row->text("HasInternet"), "N");
    // Kept in the catalogue's order, numbered from 0, the name fields marked as the title.
    auto fields = select(
        "SELECT f.Rno, f.FieldType, f.AsTitle, l.FieldName FROM ContactsFields f "
        "JOIN contactsfieldslist l ON l.ID = f.FieldID WHERE f.OwnerID = ?1 ORDER BY f.Rno",
        {id});
    std::vector<std::string> order;
    // Comparing Rno with a running count catches gaps and repeats as well as a wrong start.
    for (std::int64_t rno = 0; !fields->eof(); fields->next(), ++rno) {
        EXPECT_EQ(fields->integer("Rno"), rno);
        order.push_back(fields->text("FieldName") + ":" + fields->text("AsTitle") + ":" +
                        std::to_string(fields->integer("FieldType")));
    }
    // Each entry is name, title mark and field type, so "Mobile Phone:0:1" is an unmarked field of
    // type 1. Seven assignments give five rows: Birthday and Description are not field rows and
    // are checked on the loaded contact instead.
    EXPECT_EQ(order,
              (std::vector<std::string>{"First Name:1:0", "Last Name:1:0", "Mobile Phone:0:1",
                                        "E-mail:0:2", "Anniversary:0:4"}));

    OrganizerDatabase& database = synchronizerView();
    FieldMap fieldMap = LoadFieldMap(FIELD_MAP_FILE);
    ContactsStore contacts(database, fieldMap, converter, ContactPreferences{});
    contacts.ResolveFieldIds();
    auto list = contacts.LoadOrganizerContacts({reporting, reporting});
    ASSERT_EQ(list.size(), 1u);
    const xAddrBookData& contact = *list[0];
    EXPECT_EQ(contact.name, "Ann Smith");
    EXPECT_EQ(contact.birthday, at(1980, 5, 1));
    EXPECT_EQ(bufferText(contact.notes), "met at the fair");
    std::vector<std::string> read;
    for (const auto& field : contact.fields) {
        // The field type decides which member holds the value: 0 the memo, 4 and above the date,
        // anything between the string. Ann comes from the memo, the phone number from the string,
        // and the anniversary, stored as type 4, from the date.
        std::string value = field->fieldType == 0   ? field->memoValue
                            : field->fieldType >= 4 ? common::formatShortDate(field->dateValue)
                                                    : field->stringValue;
        // The names are the synchronizer's, not the organizer's: what was typed as "First Name"
        // comes back as AB_FIRSTNAME.
        read.push_back(field->fieldName + "=" + value);
    }
    // Memos are read as the organizer holds them, line ends and all.
    EXPECT_EQ(read, (std::vector<std::string>{
                        "AB_FIRSTNAME=Ann", "AB_LASTNAME=Smith", "AB_MOBILETEL=+1 555 0100",
                        "AB_EMAIL=ann@example.org", "AB_ANNIVESARY=2005-06-10"}));
}

TEST_F(StandinRecordsTest, EditingAContactKeepsItsTitleFlagsAndFieldOrderInStep) {
    std::int64_t id = session.add("contacts", {"First Name=Bob", "Last Name=Stone",
                                               "Business Phone=555 1", "Company=Stone Ltd"});
    // One command removes a field, adds two and changes one. The empty Business Phone is a
    // removal, not a field with empty text.
    session.ok({"contacts", "set", std::to_string(id), "Business Phone=", "Web Page=stone.example",
                "First Name=Robert", "Middle Name=J."});

    auto row = select("SELECT * FROM contacts WHERE ID = ?1", {id});
    EXPECT_EQ(row->text("Title"), "Robert J. Stone");
    // The cleared number was the contact's only phone, so the flag has to fall back to N, while
    // the new web page raises HasInternet.
    EXPECT_EQ(row->text("HasPhone"), "N");
    EXPECT_EQ(row->text("HasInternet"), "Y");
    std::string shown = session.ok({"contacts", "show", std::to_string(id)});
    // Middle Name was added last but is shown between the other names, so new fields are sorted
    // into place rather than appended.
    EXPECT_NE(shown.find("First Name=Robert\nMiddle Name=J.\nLast Name=Stone\nCompany=Stone Ltd\n"
                         "Web Page=stone.example\n"),
              std::string::npos)
        << shown;
    EXPECT_EQ(shown.find("Business Phone"), std::string::npos) << shown;

    // Without any name, the company names the contact.
    session.ok(
        {"contacts", "set", std::to_string(id), "First Name=", "Middle Name=", "Last Name="});
    // Clearing the three names leaves Company and Web Page. The row count of 2 that follows shows
    // that cleared fields lose their rows instead of staying behind empty.
    EXPECT_EQ(select("SELECT Title FROM contacts WHERE ID = ?1", {id})->text("Title"), "Stone Ltd");
    EXPECT_EQ(
        select("SELECT count(*) AS n FROM ContactsFields WHERE OwnerID = ?1", {id})->integer("n"),
        2);
}

// Rows the synchronizer writes carry no title marks, and its titles are the handheld's.
TEST_F(StandinRecordsTest, AContactWrittenByTheSynchronizerKeepsANameWhenEdited) {
    // Looks the IDs up by name so that the planted rows do not depend on how the catalogue is
    // numbered.
    auto fieldId = [this](const std::string& name) {
        return select("SELECT ID FROM contactsfieldslist WHERE FieldName = ?1", {name})
            ->integer("ID");
    };
    execute("INSERT INTO contacts (Type, Title) VALUES ('1', 'Fischer Lena')");
    // The row just inserted has the highest ID, as nothing else adds contacts in between.
    std::int64_t named = select("SELECT max(ID) AS id FROM contacts")->integer("id");
    // AsTitle is left out, so the names have to be recognized by their field. Both memos end in a
    // line break, which must not get into the title or the shown values.
    execute(
        "INSERT INTO ContactsFields (OwnerID, Rno, FieldType, FieldID, ContentsMemo) VALUES "
        "(?1, 0, 0, ?2, 'Lena\r\n'), (?1, 1, 0, ?3, 'Fischer\r\n')",
        {named, fieldId("First Name"), fieldId("Last Name")});
    // This contact has a title but no field rows at all, so there is nothing from which a title
    // could be rebuilt.
    execute("INSERT INTO contacts (Type, Title) VALUES ('1', 'Front desk')");
    std::int64_t unnamed = select("SELECT max(ID) AS id FROM contacts")->integer("id");

    // Adding a phone number touches no name, yet it is enough to have the title rebuilt: "Fischer
    // Lena" becomes "Lena Fischer".
    session.ok({"contacts", "set", std::to_string(named), "Home Phone=040 555"});
    session.ok({"contacts", "set", std::to_string(unnamed), "E-mail=desk@example.org"});

    EXPECT_EQ(select("SELECT Title FROM contacts WHERE ID = ?1", {named})->text("Title"),
              "Lena Fischer");
    // With neither a name nor a company to draw on, the old title stays; the new e-mail address
    // does not take its place.
    EXPECT_EQ(select("SELECT Title FROM contacts WHERE ID = ?1", {unnamed})->text("Title"),
              "Front desk");
    EXPECT_NE(session.ok({"contacts", "show", std::to_string(named)})
                  .find("First Name=Lena\nLast Name=Fischer\nHome Phone=040 555\n"),
              std::string::npos);
}

// The synchronizer tells edited records from unchanged ones by `Modified`.
TEST_F(StandinRecordsTest, EveryChangeSetsModifiedToNow) {
    // The kind is the command word and the table is used in the SQL. First is the assignment the
    // record is added with, and change is the one applied later by set.
    struct Case {
        std::string kind;
        std::string table;
        std::string first;
        std::string change;
    };
    const Case cases[] = {
        {"tasks", "tasks", "Title=a", "Completion=100"},
        {"calendar", "calendar", "Title=a", "All_Day=Y"},
        {"notes", "notes", "Title=a", "Description=body"},
        {"contacts", "contacts", "First Name=a", "Home Phone=1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kind);
        DateTime before = common::localNow();
        std::int64_t id = session.add(c.kind, {c.first});
        DateTime added = modified(c.table, id);
        // The time must lie between clock readings taken before and after the command; the small
        // margin allows for rounding in the stored number.
        EXPECT_GE(added, before - 1e-6);
        EXPECT_LE(added, common::localNow() + 1e-6);

        // Puts the time far back first. Without this, the time written by add, only moments old,
        // could pass for one written by set.
        execute("UPDATE " + c.table + " SET Modified = ?1 WHERE ID = ?2", {at(2000, 1, 1), id});
        before = common::localNow();
        session.ok({c.kind, "set", std::to_string(id), c.change});
        EXPECT_GE(modified(c.table, id), before - 1e-6);
    }
}

TEST_F(StandinRecordsTest, SetChangesOnlyWhatItNamesAndAnEmptyValueClears) {
    std::int64_t id =
        session.add("tasks", {"Title=Call Ann", "End_Date=2026-04-01", "Remind=2026-03-31 09:00",
                              "Description=about the fair"});
    // Names two of the four properties, one with a new value and one empty; the two dates are left
    // out and must survive.
    session.ok({"tasks", "set", std::to_string(id), "Title=Call Ann back", "Description="});

    auto row = select("SELECT * FROM tasks WHERE ID = ?1", {id});
    EXPECT_EQ(row->text("Title"), "Call Ann back");
    EXPECT_EQ(row->real("End_Date"), at(2026, 4, 1));
    EXPECT_EQ(row->real("Remind"), at(2026, 3, 31, 9));
    // O_Remind was never assigned; it has to hold the same time as Remind.
    EXPECT_EQ(row->real("O_Remind"), at(2026, 3, 31, 9));
    // An emptied property is stored as NULL, not as an empty string.
    EXPECT_TRUE(row->isNull("Description"));
    // Priority appears in neither command, so 2 is the value a new task starts with.
    EXPECT_EQ(row->integer("Priority"), 2);
}

TEST_F(StandinRecordsTest, BadInputIsRefusedAndChangesNothing) {
    // Both records must exist, so that the set cases fail because of their bad value or form and
    // not for want of a record.
    std::int64_t task = session.add("tasks", {"Title=t"});
    std::int64_t contact = session.add("contacts", {"First Name=c"});
    const std::string taskId = std::to_string(task);
    const std::string contactId = std::to_string(contact);
    // In the cases below, status 2 goes with a command line that is malformed, and status 1 with a
    // well-formed one whose property, value, record or database is refused. The message is a
    // fragment to be found in the error output.
    struct Case {
        std::vector<std::string> arguments;
        int status;
        std::string message;
    };
    // Several cases pair a good assignment with a bad one, such as Title=x with Priority=high: the
    // good one must not be written either. 2026-02-30 has the right form but names no real day, so
    // checking the pattern alone would not refuse it.
    const std::vector<Case> cases = {
        {{"tasks", "add", "Title=x", "Colour=red"}, 1, "no property 'Colour'"},
        {{"tasks", "add", "Title=x", "End_Date=2026-02-30"}, 1, "not a date"},
        {{"tasks", "add", "Title=x", "End_Date=tomorrow"}, 1, "not a date"},
        {{"tasks", "set", taskId, "Title=x", "Priority=high"}, 1, "not a number"},
        {{"calendar", "add", "Title=x", "All_Day=maybe"}, 1, "neither Y nor N"},
        {{"calendar", "add", "Title=x", "Repeat=7"}, 1, "not a repeat code"},
        {{"calendar", "add", "Title=x", "Per_Type=3"}, 1, "not 0, 1 or 2"},
        {{"calendar", "add", "Title=x", "Week_Days=0100"}, 1, "seven characters"},
        {{"notes", "add", "Title=x", "Rtf=plain words"}, 1, "not an RTF document"},
        {{"contacts", "add", "First Name=x", "Shoe Size=9"}, 1, "no property 'Shoe Size'"},
        {{"contacts", "set", contactId, "Last Name=y", "Anniversary=June"}, 1, "not a date"},
        {{"tasks", "show", "99"}, 1, "no task with the ID 99"},
        {{"notes", "delete", taskId + "1"}, 1, "no note"},
        {{"contacts", "set", "99", "First Name=z"}, 1, "no contact with the ID 99"},
        {{"tasks", "set", "x1", "Title=y"}, 2, "not a record ID"},
        {{"tasks", "add", "Title"}, 2, "expected Property=Value"},
        {{"tasks", "set", taskId}, 2, "wrong number of arguments"},
        {{"tasks", "rename", taskId}, 2, "unknown subcommand"},
        {{"journal", "list"}, 2, "unknown command"},
        {{"--db"}, 2, "--db needs a path"},
        {{"tasks", "list", "--db", (session.folder / "missing.qdb").string()}, 1, "no database"},
    };
    // Taken after the two records are added, so it covers just the refused commands.
    const std::string before = session.databaseBytes();
    for (const Case& c : cases) {
        CommandResult result = session.run(c.arguments);
        EXPECT_EQ(result.status, c.status) << c.arguments[0] << " " << c.arguments[1];
        EXPECT_NE(result.err.find(c.message), std::string::npos) << result.err;
        // A refusal speaks through the error stream alone; a caller reading standard output gets
        // nothing it could mistake for a result.
        EXPECT_TRUE(result.out.empty()) << result.out;
    }
    // Comparing the whole file also catches changes no query here looks at. It is done once after
    // all cases, so a failure does not tell which command wrote.
    EXPECT_EQ(session.databaseBytes(), before);
}

TEST_F(StandinRecordsTest, DeletingARecordTakesItsDependentRowsAlong) {
    std::int64_t series = session.add("calendar", {"Title=Weekly", "B_Date=2026-03-02 09:00",
                                                   "Repeat=2", "Count_Val=1", "Week_Days=0100000"});
    std::int64_t other = session.add("calendar", {"Title=Other", "B_Date=2026-03-03 09:00"});
    // Plants an exception of the series, tied to it by OwnerID. Type '3' is what show reports
    // below as Deleted=Y, and the '4' of the next row as Deleted=N.
    execute(
        "INSERT INTO calendar (OwnerID, Type, RecurrenceIndex, Title, B_Date) VALUES "
        "(?1, '3', 1, 'Weekly', ?2)",
        {series, at(2026, 3, 9, 9)});
    execute(
        "INSERT INTO calendar (OwnerID, Type, RecurrenceIndex, Title, B_Date) VALUES "
        "(?1, '4', 2, 'Weekly, later', ?2)",
        {series, at(2026, 3, 16, 11)});
    // There is a single row of type '4', so the first result is the changed occurrence.
    auto changed = select("SELECT ID FROM calendar WHERE Type = '4'")->integer("ID");
    // An attachment is found by OwnerID together with DatabaseID. This one hangs on the series
    // itself and the next on its changed occurrence, so deleting must reach both levels.
    execute("INSERT INTO attachments (OwnerID, DatabaseID, Name) VALUES (?1, 0, 'agenda')",
            {series});
    execute("INSERT INTO attachments (OwnerID, DatabaseID, Name) VALUES (?1, 0, 'minutes')",
            {changed});
    execute("INSERT INTO attachments (OwnerID, DatabaseID, Name) VALUES (?1, 0, 'keep')", {other});
    // Has the same owner ID as the series but another DatabaseID, so it belongs to a different
    // record and must stay. The doubled quote is SQL's way of writing one.
    execute("INSERT INTO attachments (OwnerID, DatabaseID, Name) VALUES (?1, 1, 'a task''s')",
            {series});

    // Shown before the deletion, to establish that the planted rows really count as exceptions of
    // this series.
    std::string shown = session.ok({"calendar", "show", std::to_string(series)});
    EXPECT_NE(shown.find("Exception.1.Deleted=Y\nException.1.RecurrenceIndex=1\n"
                         "Exception.1.B_Date=2026-03-09 09:00:00\n"),
              std::string::npos)
        << shown;
    EXPECT_NE(shown.find("Exception.2.Deleted=N\nException.2.RecurrenceIndex=2\n"
                         "Exception.2.Title=Weekly, later\n"),
              std::string::npos)
        << shown;

    session.ok({"calendar", "delete", std::to_string(series)});
    EXPECT_EQ(session.ok({"calendar", "list"}), std::to_string(other) + "\tOther\n");
    // Counts the rows directly, so an exception left without its series is noticed even if list
    // would not print it.
    EXPECT_EQ(select("SELECT count(*) AS n FROM calendar")->integer("n"), 1);
    std::vector<std::string> left;
    for (auto rows = select("SELECT Name FROM attachments ORDER BY ID"); !rows->eof();
         rows->next()) {
        left.push_back(rows->text("Name"));
    }
    // "agenda" and "minutes" went with the series and its exception. A deletion that matched the
    // owner ID alone would have taken "a task's" too.
    EXPECT_EQ(left, (std::vector<std::string>{"keep", "a task's"}));

    std::int64_t contact = session.add("contacts", {"First Name=Gone", "E-mail=g@example.org"});
    session.ok({"contacts", "delete", std::to_string(contact)});
    EXPECT_EQ(session.ok({"contacts", "list"}), "");
    // No other contact exists in this test, so the whole table must be empty once this one's name
    // and e-mail rows are gone.
    EXPECT_EQ(select("SELECT count(*) AS n FROM ContactsFields")->integer("n"), 0);
}

}  // namespace
