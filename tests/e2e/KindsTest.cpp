// What is particular to one kind: a repeating appointment with exceptions, a contact with
// many fields, a repeating task.

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "KindDrivers.h"
#include "SyncWorld.h"

namespace e2e {
namespace {

// What a run must leave alone when it has nothing to move: the organizer's rows and the mapping
// table's pairs. Equality compares both lists, and PrintTo lets a failed comparison show the rows
// themselves.
struct SyncState {
    std::vector<RowDump> organizer;
    std::vector<RowDump> pairs;
    friend bool operator==(const SyncState&, const SyncState&) = default;
    friend void PrintTo(const SyncState& state, std::ostream* out) {
        printRows(state.organizer, out);
        printRows(state.pairs, out);
    }
};

// Takes whole rows, stamps included, so two equal states mean that no row was added, removed or
// given another value in between. The order by ID matters, as the lists are compared position by
// position.
SyncState stateOf(SyncWorld& world, const std::vector<std::string>& tables) {
    SyncState state;
    for (const std::string& table : tables) {
        auto rows = world.dump("select * from " + table + " order by ID");
        state.organizer.insert(state.organizer.end(), rows.begin(), rows.end());
    }
    state.pairs = world.dump("select * from sync_data order by id");
    return state;
}

// An exception row of a series in the organizer's calendar.
struct Exception {
    // For an exception, the row's Type. The master has none, so seriesOf puts its Repeat and
    // HasException here, joined as in "11/Y".
    std::string type;
    // The occurrence's place in the series counted from 0, or -1 for the master.
    std::int64_t index;
    std::string title;
    DateTime start;
    friend bool operator==(const Exception&, const Exception&) = default;
    friend void PrintTo(const Exception& row, std::ostream* out) {
        *out << row.type << " #" << row.index << " " << row.title << " at " << row.start;
    }
};

// A daily stand-up on the handheld from 2 March 2026, never ending, whose occurrence of
// 3 March was deleted and whose occurrence of 4 March was moved to 11:00.
std::int32_t addStandUp() {
    SyncWorld::Store store;
    return store.add(poom::kFolderCalendar, [](poom::PimItem& appointment) {
        appointment.SetText("Subject", "Stand-up");
        appointment.SetDate("Start", at(2026, 3, 2, 9));
        appointment.SetDate("End", at(2026, 3, 2, 9, 15));
        // A reference, not a copy: the settings below must reach the pattern of the appointment
        // being added.
        poom::RecurrencePattern& pattern = *appointment.GetRecurrencePattern();
        pattern.SetNumber("RecurrenceType", 0);
        pattern.SetDate("PatternStartDate", at(2026, 3, 2));
        pattern.SetDate("StartTime", at(2026, 3, 2, 9));
        pattern.SetDate("EndTime", at(2026, 3, 2, 9, 15));
        pattern.SetFlag("NoEndDate", true);
        // An exception is named by the date the occurrence had in the series. Deleting it takes 3
        // March out and leaves the pattern itself as it is.
        appointment.AddRecurrenceException(at(2026, 3, 3))->Delete();
        // Also keyed by the original date, 4 March. The item it gives stands for that one
        // occurrence, so the new subject and times below don't touch the rest of the series.
        poom::PimItem* moved =
            appointment.AddRecurrenceException(at(2026, 3, 4))->AppointmentItem();
        moved->SetText("Subject", "Stand-up, moved");
        moved->SetDate("Start", at(2026, 3, 4, 11));
        moved->SetDate("End", at(2026, 3, 4, 11, 15));
    });
}

// The master row and its exception rows in the organizer, without their ids and stamps.
std::vector<Exception> seriesOf(SyncWorld& world, std::int64_t masterId) {
    std::vector<Exception> rows;
    auto master = world.select("select * from calendar where ID = ?1", {masterId});
    // The master goes into the same list with index -1, so one comparison covers the series as a
    // whole.
    rows.push_back({master->text("Repeat") + "/" + master->text("HasException"), -1,
                    master->text("Title"), master->real("B_Date")});
    // Exceptions point to their master through OwnerID. Sorting by RecurrenceIndex gives them a
    // fixed order, whatever order they were inserted in.
    for (auto exceptions = world.select(
             "select * from calendar where OwnerID = ?1 order by RecurrenceIndex", {masterId});
         !exceptions->eof(); exceptions->next()) {
        rows.push_back({exceptions->text("Type"), exceptions->integer("RecurrenceIndex"),
                        exceptions->text("Title"), exceptions->real("B_Date")});
    }
    return rows;
}

// A handheld series with a deleted and a moved occurrence comes over as a master and two
// exception rows at their positions in the series, and from then on pairs with them: a
// further run in either direction moves nothing, and the exception rows keep their ids.
TEST(KindsTest, ARepeatingAppointmentComesOverWithItsExceptions) {
    SyncWorld world;
    const std::int32_t oid = addStandUp();
    // Direction 0 brings handheld items to the organizer, 1 sends organizer records to the
    // handheld, and 2 is "Both".
    ChildResult result = world.sync({"--kinds", "calendar", "--direction", "0"});
    ASSERT_EQ(result.exitStatus, 0) << world.lastRunText();

    // A master has no Type while exceptions have one, so exactly one row may match although three
    // were written.
    auto masters = world.select("select ID, Per_Type from calendar where Type is null");
    ASSERT_EQ(masters->recordCount(), 1u);
    const std::int64_t masterId = masters->integer("ID");
    EXPECT_EQ(masters->text("Per_Type"), "0");
    // Counting from 0 at 2 March, the occurrence of 3 March has index 1 and that of 4 March index
    // 2. The deleted one is kept as a row of type 3 with the series' own title and 9:00 start; the
    // moved one has type 4 with its new title and 11:00.
    const std::vector<Exception> series{{"11/Y", -1, "Stand-up", at(2026, 3, 2, 9)},
                                        {"3", 1, "Stand-up", at(2026, 3, 3, 9)},
                                        {"4", 2, "Stand-up, moved", at(2026, 3, 4, 11)}};
    EXPECT_EQ(seriesOf(world, masterId), series);
    // The first argument is the rec_type of appointments. The pair must exist before the next line
    // reads through it.
    ASSERT_TRUE(world.pairOf(2, masterId));
    EXPECT_EQ(world.pairOf(2, masterId)->oid, oid);

    // Taken after the first run, so it holds the rows and the pair that run made. Both later runs
    // are measured against this one state, the second of them after the first has already passed.
    const SyncState before = stateOf(world, {"calendar"});
    ASSERT_EQ(world.sync({"--kinds", "calendar", "--direction", "1"}).exitStatus, 0);
    EXPECT_EQ(stateOf(world, {"calendar"}), before);

    ASSERT_EQ(world.sync({"--kinds", "calendar", "--direction", "2"}).exitStatus, 0);
    EXPECT_EQ(stateOf(world, {"calendar"}), before);
    EXPECT_EQ(seriesOf(world, masterId), series);
    // One master and two exceptions. The count covers the whole table, so it would also catch a
    // stray row that belongs to no series and that seriesOf can't see.
    EXPECT_EQ(world.count("select count(*) as n from calendar"), 3);

    SyncWorld::Store store;
    std::optional<poom::PimItem> item = store.find(poom::kFolderCalendar, oid);
    ASSERT_TRUE(item);
    // The run that sent to the handheld must not have dropped the exceptions from the pattern, nor
    // have turned the moved occurrence into an appointment of its own, which the size below would
    // show as 2.
    EXPECT_EQ(item->GetRecurrencePattern()->ExceptionCount(), 2);
    EXPECT_EQ(store.all(poom::kFolderCalendar).size(), 1u);
}

// The organizer's field rows of a contact, by the catalogue's field name.
std::map<std::string, std::string> fieldsOf(SyncWorld& world, std::int64_t contact) {
    // Keyed by field name and not by ID, so expectations can be written without knowing the
    // catalogue's numbers. Rows marked as deleted are left out.
    std::map<std::string, std::string> fields;
    for (auto query = world.select(
             "select l.FieldName as name, f.FieldType as type, f.ContentsMemo as memo, "
             "f.ContentsString as string, f.ContentsDate as date from ContactsFields f join "
             "contactsfieldslist l on l.ID = f.FieldID where f.OwnerID = ?1 and f.Deleted is null",
             {contact});
         !query->eof(); query->next()) {
        std::string value;
        // FieldType tells which column holds the value: 0 the memo, 4 and 5 the date, the rest the
        // string. Reading another column would miss the value.
        switch (query->integer("type")) {
            case 0:
                value = query->text("memo");
                break;
            case 4:
            case 5:
                // The prefix keeps a date from being mistaken for text. Expected values go through
                // std::to_string too, so both sides are rounded to the same six decimals.
                value = "date " + std::to_string(query->real("date"));
                break;
            default:
                value = query->text("string");
        }
        fields[query->text("name")] = value;
    }
    return fields;
}

// Follows one contact through three runs: from the handheld to the organizer, a "Both" run that
// must move nothing, and a "Both" run that carries an organizer edit back. The OID and the id must
// stay the same throughout.
TEST(KindsTest, AContactTravelsWithItsFieldsBothWays) {
    SyncWorld world;
    // The lambda ends the store's life before the first run starts.
    const std::int32_t oid = [] {
        SyncWorld::Store store;
        return store.add(poom::kFolderContacts, [](poom::PimItem& contact) {
            contact.SetText("FirstName", "Ann");
            contact.SetText("LastName", "Lee");
            contact.SetText("CompanyName", "Brackenfold Ltd");
            contact.SetText("MobileTelephoneNumber", "+44 7700 900123");
            contact.SetText("Email1Address", "ann@example.org");
            contact.SetText("Body", "Met at the fair");
            contact.SetDate("Birthday", at(1980, 6, 10));
            contact.SetDate("Anniversary", at(2005, 9, 17));
        });
    }();
    ChildResult result = world.sync({"--kinds", "contacts", "--direction", "0"});
    ASSERT_EQ(result.exitStatus, 0) << world.lastRunText();

    auto row = world.select("select * from contacts where Type = '1'");
    ASSERT_EQ(row->recordCount(), 1u);
    const std::int64_t id = row->integer("ID");
    // The title is built from the last name followed by the first name.
    EXPECT_EQ(row->text("Title"), "Lee Ann");
    // The birthday is kept on the contact row itself, which is why the field list below has the
    // anniversary but no birthday.
    EXPECT_EQ(row->real("Birthday"), at(1980, 6, 10));
    EXPECT_EQ(row->text("HasPhone"), "Y");
    EXPECT_EQ(row->text("HasEmail"), "Y");
    // No web page was given yet, so this flag is N while the phone and e-mail flags are Y.
    EXPECT_EQ(row->text("HasInternet"), "N");
    // Compares the complete map, so an extra field row fails the test just as a missing one does.
    EXPECT_EQ(fieldsOf(world, id),
              (std::map<std::string, std::string>{
                  {"First Name", "Ann"},
                  {"Last Name", "Lee"},
                  {"Company", "Brackenfold Ltd"},
                  {"Mobile Phone", "+44 7700 900123"},
                  {"E-mail", "ann@example.org"},
                  {"Anniversary", "date " + std::to_string(at(2005, 9, 17))}}));
    EXPECT_EQ(world.pairOf(0, id)->oid, oid);

    // The two contacts now pair by equivalence: "Both" moves nothing and the values stay.
    const auto fields = fieldsOf(world, id);
    ASSERT_EQ(world.sync({"--kinds", "contacts", "--direction", "2"}).exitStatus, 0);
    EXPECT_EQ(fieldsOf(world, id), fields);
    EXPECT_EQ(world.count("select count(*) as n from contacts"), 1);

    // Changed in the organizer: a new telephone number and a web page, sent to the handheld,
    // which updates the same contact.
    auto catalogue = [&](const char* name) {
        return world.select("select ID from contactsfieldslist where FieldName = ?1", {name})
            ->integer("ID");
    };
    // Overwrites the existing number's row, while the web page needs a new row since the contact
    // has none.
    world.execute(
        "update ContactsFields set ContentsString = '+44 7700 900999' where OwnerID = "
        "?1 and FieldID = ?2",
        {id, catalogue("Mobile Phone")});
    // FieldType 3 keeps its value in ContentsString, where fieldsOf looks for every type but 0, 4
    // and 5.
    world.insert("ContactsFields", {{"OwnerID", id},
                                    {"Rno", std::int64_t{10}},
                                    {"FieldType", std::int64_t{3}},
                                    {"FieldID", catalogue("Web Page")},
                                    {"ContentsString", "https://example.org/ann"}});
    // The two statements above change field rows only. This marks the contact itself as edited,
    // which is what a "Both" run has to go by to send it.
    world.touch("contacts", id);
    ASSERT_EQ(world.sync({"--kinds", "contacts", "--direction", "2"}).exitStatus, 0)
        << world.lastRunText();
    {
        SyncWorld::Store store;
        std::vector<poom::PimItem> contacts = store.all(poom::kFolderContacts);
        ASSERT_EQ(contacts.size(), 1u);
        // The same OID shows that the contact was updated in place and not deleted and added
        // again.
        EXPECT_EQ(contacts[0].Oid(), oid);
        EXPECT_EQ(contacts[0].Text("MobileTelephoneNumber"), "+44 7700 900999");
        EXPECT_EQ(contacts[0].Text("WebPage"), "https://example.org/ann");
        // Values that were not edited must survive the update, including the body and the
        // birthday, which are not among the organizer's field rows checked above.
        EXPECT_EQ(contacts[0].Text("FirstName"), "Ann");
        EXPECT_EQ(contacts[0].Text("CompanyName"), "Brackenfold Ltd");
        EXPECT_EQ(contacts[0].Text("Body"), "Met at the fair");
        EXPECT_EQ(contacts[0].Date("Birthday"), at(1980, 6, 10));
    }
    // The pair now records the organizer-to-handheld direction, though the contact first came the
    // other way.
    EXPECT_EQ(world.pairOf(0, id)->direction, 1);

    // Only the two edited fields may differ from the earlier map; sending must not alter the
    // organizer's own rows.
    auto expectedFields = fields;
    expectedFields["Mobile Phone"] = "+44 7700 900999";
    expectedFields["Web Page"] = "https://example.org/ann";
    EXPECT_EQ(fieldsOf(world, id), expectedFields);
}

// A repeating task pairs with its handheld copy, although the handheld's reader leaves it
// not repeating while the organizer's reader makes it repeat: its repeat code tells. So the
// "Both" runs after it was sent leave it alone, pattern and pair.
TEST(KindsTest, ARepeatingTaskPairsWithItsHandheldCopyAndKeepsItsPattern) {
    SyncWorld world;
    // Count_Val 2 and Repeat_Count 5 are the values to follow: they must arrive on the handheld as
    // an interval of 2 and 5 occurrences.
    const std::int64_t id = world.insert("tasks", {{"Type", "1"},
                                                   {"Title", "Water the plants"},
                                                   {"B_Date", at(2026, 3, 2, 9)},
                                                   {"End_Date", at(2026, 3, 2, 10)},
                                                   {"Priority", std::int64_t{2}},
                                                   {"Completion", std::int64_t{0}},
                                                   {"Remind_Check", "N"},
                                                   {"Repeat", "11"},
                                                   {"Count_Val", std::int64_t{2}},
                                                   {"Per_Type", "1"},
                                                   {"Repeat_Count", std::int64_t{5}},
                                                   {"Modified", common::localNow() - 1.0}});
    // Sends the task over, which makes the handheld copy and the pair that the "Both" runs are
    // then checked against.
    ASSERT_EQ(world.sync({"--kinds", "tasks", "--direction", "1"}).exitStatus, 0)
        << world.lastRunText();
    {
        SyncWorld::Store store;
        std::vector<poom::PimItem> tasks = store.all(poom::kFolderTasks);
        ASSERT_EQ(tasks.size(), 1u);
        EXPECT_TRUE(tasks[0].Flag("IsRecurring"));
        EXPECT_EQ(tasks[0].GetRecurrencePattern()->Number("Occurrences"), 5);
        EXPECT_EQ(tasks[0].GetRecurrencePattern()->Number("Interval"), 2);
    }
    // A lambda, so each call reads the table again. It picks the title and the repeat columns
    // only, and having no where clause it would also show a second task.
    const auto pattern = [&] {
        return world.dump("select Title, Repeat, Count_Val, Per_Type, Repeat_Count from tasks");
    };
    const auto expectedPattern = std::vector<RowDump>{
        {"Title=Water the plants", "Repeat=11", "Count_Val=2", "Per_Type=1", "Repeat_Count=5"}};
    ASSERT_EQ(pattern(), expectedPattern);

    // The stamp from the sending run. A later run that wrote the pair again would be expected to
    // change it.
    const DateTime stored = world.pairOf(1, id)->syncDate;
    // Two runs, because the first could leave something behind that only the next one acts on.
    for (int run = 0; run < 2; ++run) {
        ASSERT_EQ(world.sync({"--kinds", "tasks", "--direction", "2"}).exitStatus, 0)
            << world.lastRunText();
        ASSERT_TRUE(world.pairOf(1, id));
        // Still the direction of the sending run: neither "Both" run may record a transfer of its
        // own.
        EXPECT_EQ(world.pairOf(1, id)->direction, 1);
        EXPECT_EQ(world.pairOf(1, id)->syncDate, stored);
        EXPECT_EQ(pattern(), expectedPattern);
        // One label means one handheld task. Had the two not paired, the task would have been
        // copied and two OIDs would show up here.
        EXPECT_EQ(tasksDriver()->deviceLabels(world).size(), 1u);
    }
}

}  // namespace
}  // namespace e2e
