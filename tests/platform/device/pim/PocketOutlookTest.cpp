/*
 * Tests the store of contacts, tasks and appointments through its object model: an Application
 * logs on to a file, hands out a Folder, whose Items find or add PimItems, which reach the file on
 * Save. A second logon to the same path shows what was really stored. Where the object model
 * cannot produce a state, such as a high OID counter, a missing index or a held write lock, the
 * tests use SQLite on the file directly. Nearly all calls report through an HRESULT, so the tests
 * check both the code and what was left behind.
 */
#include <gtest/gtest.h>
#include <sqlcipher/sqlite3.h>

#include <fstream>
#include <functional>
#include <iterator>
#include <set>
#include <string>
#include <vector>

#include "TempFolder.h"
#include "common/StorageCapacity.h"
#include "platform/device/pim/PocketOutlook.h"

namespace {

using common::S_OK;
using poom::PimItem;

// A DateTime counts days, with the time as a fraction, so tests can also add plain numbers to the
// result: + 1 is the next day and + 0.5 is twelve hours later.
common::DateTime at(int year, int month, int day, int hour = 0, int minute = 0) {
    return common::encodeDateTime({year, month, day, hour, minute});
}

// One logged-on store in a fresh folder, with helpers for the usual steps.
class Store {
public:
    // Uses EXPECT because GoogleTest's ASSERT macros return from the function, which a constructor
    // does not allow. A failed logon therefore shows up here first and again in the calls that
    // follow.
    explicit Store(const std::filesystem::path& path) : application_(path) {
        EXPECT_EQ(application_.Logon(), S_OK) << application_.LastError();
    }
    // The Folder is a local, so the Items returned must stay usable after the Folder is gone.
    poom::Items items(int folderId) {
        poom::Folder folder;
        EXPECT_EQ(application_.GetDefaultFolder(folderId, folder), S_OK);
        return folder.GetItems();
    }
    // Adds an item and saves it, so the OID of the returned item can be used in a search. Contacts
    // have no subject line here and take the text as their last name; an empty subject sets
    // nothing.
    PimItem add(int folderId, const std::string& subject = "") {
        std::optional<PimItem> item;
        EXPECT_EQ(items(folderId).Add(item), S_OK);
        if (!subject.empty()) {
            EXPECT_EQ(
                item->SetText(folderId == poom::kFolderContacts ? "LastName" : "Subject", subject),
                S_OK);
        }
        EXPECT_EQ(item->Save(), S_OK);
        return std::move(*item);
    }
    // An empty result means that the folder holds no such item. That is not a failure: Find must
    // still return S_OK.
    std::optional<PimItem> find(int folderId, std::int32_t oid) {
        std::optional<PimItem> item;
        EXPECT_EQ(items(folderId).Find("[Oid]=" + std::to_string(oid), item), S_OK);
        return item;
    }
    poom::Application& application() { return application_; }

private:
    poom::Application application_;
};

// Every Store a test opens on path_ works on the same file, which is how the tests reopen a store.
// folder_ must stay declared before path_, because members are initialised in that order and path_
// is built from it.
class PocketOutlookTest : public ::testing::Test {
protected:
    TempFolder folder_{"pim"};
    std::filesystem::path path_ = folder_ / "pim.vol";
};

TEST_F(PocketOutlookTest, OidsAreUniqueAcrossKindsAndNeverReused) {
    std::set<std::int32_t> seen;
    std::int32_t deleted = 0;
    {
        Store store(path_);
        for (int folderId : {poom::kFolderContacts, poom::kFolderTasks, poom::kFolderCalendar}) {
            PimItem item = store.add(folderId, "x");
            EXPECT_NE(item.Oid(), 0);
            // insert() reports false in `second` for a value already in the set, so a repeated OID
            // fails here whichever folder it came from.
            EXPECT_TRUE(seen.insert(item.Oid()).second);
        }
        // The deleted item is the last one created. If the next OID were worked out from the items
        // still present, this one could be given out again after reopening.
        PimItem doomed = store.add(poom::kFolderTasks, "doomed");
        deleted = doomed.Oid();
        seen.insert(deleted);
        ASSERT_EQ(doomed.Delete(), S_OK);
        EXPECT_FALSE(store.find(poom::kFolderTasks, deleted));
        EXPECT_NE(doomed.Save(), S_OK) << "a deleted item must not come back under its OID";
    }
    Store reopened(path_);
    for (int round = 0; round < 3; ++round) {
        PimItem item = reopened.add(poom::kFolderCalendar, "later");
        EXPECT_TRUE(seen.insert(item.Oid()).second) << item.Oid() << " was given before";
    }
    // An item that was deleted stays gone after reopening.
    EXPECT_FALSE(reopened.find(poom::kFolderTasks, deleted));
}

TEST_F(PocketOutlookTest, FindTakesOnlyTheExactOidRestriction) {
    Store store(path_);
    PimItem task = store.add(poom::kFolderTasks, "Pay rent");
    poom::Items tasks = store.items(poom::kFolderTasks);
    std::string oid = std::to_string(task.Oid());

    std::optional<PimItem> found;
    ASSERT_EQ(tasks.Find("[Oid]=" + oid, found), S_OK);
    ASSERT_TRUE(found);
    // The search below reuses `found`, which still holds the task, so the checks for an empty
    // result also show that Find clears it.
    EXPECT_EQ(found->Text("Subject"), "Pay rent");
    // Unknown, zero and other kinds' identifiers find nothing, without failing.
    for (std::string none : {"[Oid]=999999", "[Oid]=0"}) {
        EXPECT_EQ(tasks.Find(none, found), S_OK) << none;
        EXPECT_FALSE(found) << none;
    }
    EXPECT_EQ(store.items(poom::kFolderContacts).Find("[Oid]=" + oid, found), S_OK);
    EXPECT_FALSE(found);

    // The restriction is matched as exact text, not read as a query: other spacing, other case, a
    // plus sign or anything after the number is refused. The numbers may run from -2147483648 to
    // 4294967295, and the list holds the value just past each end.
    const std::vector<std::string> refused = {
        "[Oid]=" + oid + " OR 1=1",
        "[Oid]=" + oid + ";DROP TABLE items",
        "[Oid] = " + oid,
        "[oid]=" + oid,
        " [Oid]=" + oid,
        "[Oid]=",
        "[Oid]=-",
        "[Oid]=+" + oid,
        "[Oid]=1e3",
        "[Oid]=4294967296",
        "[Oid]=-2147483649",
        "[Subject]='Pay rent'",
        "",
    };
    for (const std::string& restriction : refused) {
        // Fills `found` again before each round. Otherwise the check for an empty result would
        // pass from the second round on, even if Find left its output alone on failure.
        found = PimItem(std::move(*store.find(poom::kFolderTasks, task.Oid())));
        EXPECT_EQ(tasks.Find(restriction, found), common::E_INVALIDARG) << restriction;
        EXPECT_FALSE(found) << restriction;
    }
    // The task is still there, so the text after the semicolon was not run as SQL.
    int count = 0;
    ASSERT_EQ(tasks.Count(count), S_OK);
    EXPECT_EQ(count, 1);
}

TEST_F(PocketOutlookTest, OidsOfTwoToTheThirtyFirstAndAboveReadAsNegative) {
    { Store create(path_); }
    // Writes the counter directly, since no test could add two billion items. The first Store is
    // already closed, and this connection is closed too before the next logon reads the value.
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(path_.c_str(), &db), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(db, "UPDATE store_info SET value = 2147483648 WHERE name = 'next_oid'",
                           nullptr, nullptr, nullptr),
              SQLITE_OK);
    sqlite3_close(db);

    Store store(path_);
    PimItem item = store.add(poom::kFolderCalendar, "late");
    // The next OID is 2147483648, or 2^31. As a signed 32-bit number the same bits are
    // -2147483648.
    EXPECT_EQ(item.Oid(), INT32_MIN);
    std::optional<PimItem> found;
    ASSERT_EQ(store.items(poom::kFolderCalendar).Find("[Oid]=-2147483648", found), S_OK);
    ASSERT_TRUE(found);
    EXPECT_EQ(found->Text("Subject"), "late");
    // The unsigned spelling names the same item.
    ASSERT_EQ(store.items(poom::kFolderCalendar).Find("[Oid]=2147483648", found), S_OK);
    EXPECT_TRUE(found);
    std::vector<std::int32_t> oids;
    ASSERT_EQ(store.items(poom::kFolderCalendar).Oids(oids), S_OK);
    // The list must show the same signed form as Oid(), or its values could not be compared with
    // those of items.
    EXPECT_EQ(oids, std::vector<std::int32_t>{INT32_MIN});
}

TEST_F(PocketOutlookTest, UnsetDatesReadAsYear4501AndThatYearClears) {
    Store store(path_);
    // Add gives an item that is not yet in the store. Its dates can be read before the first Save.
    std::optional<PimItem> contact;
    ASSERT_EQ(store.items(poom::kFolderContacts).Add(contact), S_OK);
    EXPECT_EQ(common::decodeDateTime(contact->Date("Birthday")),
              (common::DateParts{4501, 1, 1, 0, 0, 0, 0}));

    ASSERT_EQ(contact->SetDate("Birthday", at(1970, 5, 17)), S_OK);
    ASSERT_EQ(contact->SetDate("Anniversary", at(1999, 9, 9)), S_OK);
    ASSERT_EQ(contact->Save(), S_OK);
    std::optional<PimItem> read = store.find(poom::kFolderContacts, contact->Oid());
    EXPECT_EQ(read->Date("Birthday"), at(1970, 5, 17));

    // Noon is used on purpose: the time of day must not turn the "no date" day into a real one.
    // What comes back is exactly noDate(), without the twelve hours.
    ASSERT_EQ(read->SetDate("Birthday", at(4501, 1, 1, 12)), S_OK);
    ASSERT_EQ(read->Save(), S_OK);
    read = store.find(poom::kFolderContacts, contact->Oid());
    EXPECT_TRUE(poom::isNoDate(read->Date("Birthday")));
    EXPECT_EQ(read->Date("Birthday"), poom::noDate());
    // Clearing one date leaves the other stored date alone.
    EXPECT_EQ(read->Date("Anniversary"), at(1999, 9, 9));
    // A value that is no date is refused and changes nothing.
    EXPECT_EQ(read->SetDate("Anniversary", 1e9), common::E_INVALIDARG);
    EXPECT_EQ(read->Date("Anniversary"), at(1999, 9, 9));
}

TEST_F(PocketOutlookTest, SettersRefuseUnknownNamesWrongTypesAndOutOfRangeValues) {
    Store store(path_);
    std::optional<PimItem> task;
    ASSERT_EQ(store.items(poom::kFolderTasks).Add(task), S_OK);
    EXPECT_EQ(task->Number("Importance"), 1);
    struct Case {
        const char* what;
        common::HRESULT result;
    };
    // The setters run while this array is being filled, so all five attempts are over before the
    // loop looks at their results. The checks after the loop then show that none of them changed
    // the task.
    const Case cases[] = {
        {"unknown name", task->SetText("FirstName", "Ann")},
        {"wrong type", task->SetNumber("Subject", 3)},
        {"read-only", task->SetFlag("IsRecurring", true)},
        {"importance 3", task->SetNumber("Importance", 3)},
        {"importance -1", task->SetNumber("Importance", -1)},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.result, common::E_INVALIDARG) << c.what;
    }
    EXPECT_EQ(task->Number("Importance"), 1);
    // Reading a name that the item does not have gives an empty string and no error, unlike
    // setting it.
    EXPECT_EQ(task->Text("FirstName"), "");

    // Setting Complete also fills DateCompleted, and clearing it takes that date away again, so
    // the two cannot disagree.
    ASSERT_EQ(task->SetFlag("Complete", true), S_OK);
    EXPECT_FALSE(poom::isNoDate(task->Date("DateCompleted")));
    ASSERT_EQ(task->SetFlag("Complete", false), S_OK);
    EXPECT_TRUE(poom::isNoDate(task->Date("DateCompleted")));
}

TEST_F(PocketOutlookTest, ItemsComeInOrderOfCreationPerFolder) {
    Store store(path_);
    PimItem first = store.add(poom::kFolderContacts, "Ames");
    // The task between the contacts takes a place in the order of creation but must leave no gap
    // in the numbering of the contacts folder. The same holds for the contact deleted below.
    store.add(poom::kFolderTasks, "between");
    PimItem second = store.add(poom::kFolderContacts, "Baker");
    PimItem third = store.add(poom::kFolderContacts, "Cole");
    ASSERT_EQ(second.Delete(), S_OK);
    // Changing an item keeps its place.
    ASSERT_EQ(first.SetText("LastName", "Adams"), S_OK);
    ASSERT_EQ(first.Save(), S_OK);

    poom::Items contacts = store.items(poom::kFolderContacts);
    std::vector<std::string> names;
    std::optional<PimItem> item;
    // Item counts from 1. The loop ends at the first index past the last contact, and that failed
    // call must also empty `item`, which is checked below.
    int index = 1;
    for (; contacts.Item(index, item) == S_OK; ++index) {
        ASSERT_TRUE(item);
        names.push_back(item->Text("LastName"));
    }
    EXPECT_EQ(names, (std::vector<std::string>{"Adams", "Cole"}));
    EXPECT_FALSE(item);
    // Zero is not a position before the first item but an invalid argument.
    EXPECT_EQ(contacts.Item(0, item), common::E_INVALIDARG);
    // The list read at once is the same, in the same order.
    std::vector<std::int32_t> oids;
    ASSERT_EQ(contacts.Oids(oids), S_OK);
    EXPECT_EQ(oids, (std::vector<std::int32_t>{first.Oid(), third.Oid()}));
}

// The raw file, for what the object model cannot do: drop the index as an older store
// lacks it, or hold the write lock as another process's write would.
class RawStore {
public:
    // Opens a connection of its own, so for SQLite it is another user of the file beside any Store
    // that is open.
    explicit RawStore(const std::filesystem::path& path) {
        EXPECT_EQ(sqlite3_open(path.c_str(), &db_), SQLITE_OK);
    }
    ~RawStore() { sqlite3_close(db_); }
    // A copy would close the same connection a second time.
    RawStore(const RawStore&) = delete;
    RawStore& operator=(const RawStore&) = delete;
    // Returns SQLite's own result code, not an HRESULT.
    int execute(const char* sql) { return sqlite3_exec(db_, sql, nullptr, nullptr, nullptr); }
    // Asks the schema table anew on each call, so it sees an index that another connection has
    // added meanwhile. Finalizing the statement ends the read, which would otherwise keep a lock
    // on the file.
    bool hasKindIndex() {
        sqlite3_stmt* statement = nullptr;
        sqlite3_prepare_v2(db_,
                           "SELECT 1 FROM sqlite_master WHERE type = 'index' AND "
                           "name = 'items_by_kind'",
                           -1, &statement, nullptr);
        bool found = sqlite3_step(statement) == SQLITE_ROW;
        sqlite3_finalize(statement);
        return found;
    }

private:
    sqlite3* db_ = nullptr;
};

TEST_F(PocketOutlookTest, AStoreWithoutTheKindIndexGainsItWhenItCanAndListsTheSame) {
    std::vector<std::int32_t> tasks;
    {
        Store store(path_);
        tasks.push_back(store.add(poom::kFolderTasks, "a").Oid());
        store.add(poom::kFolderContacts, "between");
        // Deleted before the store closes, so the expected list is a and c, with a gap between
        // their OIDs.
        PimItem doomed = store.add(poom::kFolderTasks, "b");
        tasks.push_back(store.add(poom::kFolderTasks, "c").Oid());
        ASSERT_EQ(doomed.Delete(), S_OK);
    }
    RawStore raw(path_);
    EXPECT_TRUE(raw.hasKindIndex()) << "a new store has it";
    ASSERT_EQ(raw.execute("DROP INDEX items_by_kind"), SQLITE_OK);

    // An ASSERT that fails in here leaves only the lambda; the test itself goes on.
    auto expectTheSameItems = [&](Store& store) {
        std::vector<std::int32_t> oids;
        ASSERT_EQ(store.items(poom::kFolderTasks).Oids(oids), S_OK);
        EXPECT_EQ(oids, tasks);
        int count = 0;
        ASSERT_EQ(store.items(poom::kFolderTasks).Count(count), S_OK);
        EXPECT_EQ(count, 2);
        ASSERT_TRUE(store.find(poom::kFolderTasks, tasks[1]));
        EXPECT_EQ(store.find(poom::kFolderTasks, tasks[1])->Text("Subject"), "c");
    };
    {
        // Another process is writing: the logon neither waits for it nor fails, and the
        // store reads as before.
        ASSERT_EQ(raw.execute("BEGIN IMMEDIATE"), SQLITE_OK);
        // BEGIN IMMEDIATE takes the write lock at once, without changing anything. This logon
        // therefore cannot add the index, and has to work without it.
        Store store(path_);
        expectTheSameItems(store);
        EXPECT_FALSE(raw.hasKindIndex());
        ASSERT_EQ(raw.execute("COMMIT"), SQLITE_OK);
    }
    // The lock was released by the COMMIT, so this later logon can add the index. The listing must
    // be the same with it as without.
    Store store(path_);
    EXPECT_TRUE(raw.hasKindIndex());
    expectTheSameItems(store);
}

TEST_F(PocketOutlookTest, ALogonHoldsNoLockBetweenOperationsAndSeesOtherLogonsWrites) {
    Store reader(path_);
    Store writer(path_);
    std::optional<PimItem> meeting;
    ASSERT_EQ(writer.items(poom::kFolderCalendar).Add(meeting), S_OK);
    meeting->SetText("Subject", "Standup");
    meeting->SetDate("Start", at(2024, 3, 4, 9, 30));
    // Makes the meeting a series before an exception is added to it.
    ASSERT_EQ(meeting->GetRecurrencePattern()->SetNumber("RecurrenceType", 0), S_OK);
    ASSERT_EQ(meeting->Save(), S_OK);
    // The exception belongs to the series in memory, so it takes a second Save of the series to
    // store it.
    meeting->AddRecurrenceException(at(2024, 3, 6))->AppointmentItem()->SetText("Subject", "moved");
    ASSERT_EQ(meeting->Save(), S_OK);

    // Every kind of read, each followed by a write of the other logon, which must not
    // find the store locked (it would wait and then fail) and must be seen by the next read.
    poom::Items calendar = reader.items(poom::kFolderCalendar);
    // The lambdas are kept in a list so that each kind of read runs right before a write. A read
    // that left its statement open would keep its lock and show up under its name.
    const std::vector<std::pair<const char*, std::function<void()>>> reads = {
        {"Find", [&] { EXPECT_TRUE(reader.find(poom::kFolderCalendar, meeting->Oid())); }},
        {"Item", [&] {
             std::optional<PimItem> item;
             EXPECT_EQ(calendar.Item(1, item), S_OK);
         }},
        {"Oids", [&] {
             std::vector<std::int32_t> oids;
             EXPECT_EQ(calendar.Oids(oids), S_OK);
         }},
        {"Count", [&] {
             int count = 0;
             EXPECT_EQ(calendar.Count(count), S_OK);
         }},
    };
    int round = 0;
    for (const auto& [name, read] : reads) {
        read();
        std::string subject = "round " + std::to_string(++round);
        ASSERT_EQ(meeting->SetText("Subject", subject), S_OK);
        ASSERT_EQ(meeting->Save(), S_OK) << "after " << name << ": " << writer.application().LastError();
        // The reader has been logged on since before the write, so a result kept from an earlier
        // read would fail the comparison below.
        std::optional<PimItem> seen = reader.find(poom::kFolderCalendar, meeting->Oid());
        ASSERT_TRUE(seen);
        EXPECT_EQ(seen->Text("Subject"), subject) << name;
        // Only the subject of the series was changed in this round; saving it must not lose or
        // alter its exception.
        EXPECT_EQ(seen->GetRecurrencePattern()->Exception(1)->AppointmentItem()->Text("Subject"),
                  "moved");
    }
    // And the other way round: the reader's write is seen by the writer.
    PimItem added = reader.add(poom::kFolderCalendar, "from the reader");
    std::vector<std::int32_t> oids;
    ASSERT_EQ(writer.items(poom::kFolderCalendar).Oids(oids), S_OK);
    EXPECT_EQ(oids, (std::vector<std::int32_t>{meeting->Oid(), added.Oid()}));
}

TEST_F(PocketOutlookTest, RepeatingAppointmentKeepsItsExceptionsAcrossReopening) {
    std::int32_t oid = 0;
    {
        Store store(path_);
        std::optional<PimItem> meeting;
        ASSERT_EQ(store.items(poom::kFolderCalendar).Add(meeting), S_OK);
        meeting->SetText("Subject", "Standup");
        meeting->SetDate("Start", at(2024, 3, 4, 9, 30));
        meeting->SetDate("End", at(2024, 3, 4, 9, 45));
        // An appointment that does not repeat has a pattern object too, so the pointer is never
        // the way to tell. IsRecurring is, and it turns on once the pattern is given values.
        poom::RecurrencePattern* pattern = meeting->GetRecurrencePattern();
        ASSERT_NE(pattern, nullptr);
        EXPECT_FALSE(meeting->Flag("IsRecurring"));
        ASSERT_EQ(pattern->SetNumber("RecurrenceType", 1), S_OK);
        ASSERT_EQ(pattern->SetNumber("DayOfWeekMask", 42), S_OK);
        ASSERT_EQ(pattern->SetNumber("Occurrences", 10), S_OK);
        EXPECT_TRUE(meeting->Flag("IsRecurring"));
        ASSERT_EQ(meeting->Save(), S_OK);

        // Only the day is given. The exception takes the time from the start of the series, so its
        // original date reads as March 6, 9:30, further down.
        poom::RecurrenceException* deleted = meeting->AddRecurrenceException(at(2024, 3, 6));
        ASSERT_NE(deleted, nullptr);
        // Deleting an exception does not remove it from the pattern. It stays as the record that
        // this day's occurrence does not take place, is still counted, and has no appointment of
        // its own.
        deleted->Delete();
        poom::RecurrenceException* moved = meeting->AddRecurrenceException(at(2024, 3, 8));
        ASSERT_NE(moved, nullptr);
        // The occurrence starts out with the series' time on its own day, March 8 at 9:30, and is
        // then changed through this pointer.
        PimItem* occurrence = moved->AppointmentItem();
        ASSERT_NE(occurrence, nullptr);
        EXPECT_EQ(occurrence->Date("Start"), at(2024, 3, 8, 9, 30));
        occurrence->SetText("Subject", "Standup (moved)");
        occurrence->SetDate("Start", at(2024, 3, 8, 11, 0));
        occurrence->SetDate("End", at(2024, 3, 8, 11, 15));
        EXPECT_NE(occurrence->Save(), S_OK) << "an occurrence is saved with its series";
        // Stores the series together with both exceptions, the changed occurrence included.
        ASSERT_EQ(meeting->Save(), S_OK);
        oid = meeting->Oid();
    }
    Store store(path_);
    std::optional<PimItem> meeting = store.find(poom::kFolderCalendar, oid);
    ASSERT_TRUE(meeting);
    EXPECT_TRUE(meeting->Flag("IsRecurring"));
    poom::RecurrencePattern* pattern = meeting->GetRecurrencePattern();
    EXPECT_EQ(pattern->Number("RecurrenceType"), 1);
    EXPECT_EQ(pattern->Number("DayOfWeekMask"), 42);
    EXPECT_EQ(pattern->Number("Occurrences"), 10);
    EXPECT_FALSE(pattern->Flag("NoEndDate"));
    // The pattern start is the day of the series' Start without the time, and the duration comes
    // from Start and End: 9:30 to 9:45 is 15 minutes.
    EXPECT_EQ(pattern->Date("PatternStartDate"), at(2024, 3, 4));
    EXPECT_EQ(pattern->Number("Duration"), 15);
    ASSERT_TRUE(pattern->HasExceptions());
    ASSERT_EQ(pattern->ExceptionCount(), 2);

    const poom::RecurrenceException* first = pattern->Exception(1);
    EXPECT_TRUE(first->Deleted());
    EXPECT_EQ(first->OriginalDate(), at(2024, 3, 6, 9, 30));
    EXPECT_EQ(first->AppointmentItem(), nullptr);

    const poom::RecurrenceException* second = pattern->Exception(2);
    EXPECT_FALSE(second->Deleted());
    // The original date stays at 9:30 although the occurrence was moved to 11:00. It says which
    // occurrence of the series is replaced.
    EXPECT_EQ(second->OriginalDate(), at(2024, 3, 8, 9, 30));
    const PimItem* occurrence = second->AppointmentItem();
    ASSERT_NE(occurrence, nullptr);
    EXPECT_EQ(occurrence->Text("Subject"), "Standup (moved)");
    EXPECT_EQ(occurrence->Date("Start"), at(2024, 3, 8, 11, 0));
    // The occurrence is no item of its own: it answers with the OID of its series, and does not
    // itself count as recurring.
    EXPECT_EQ(occurrence->Oid(), oid);
    EXPECT_FALSE(occurrence->Flag("IsRecurring"));
    // Exceptions count from 1, and an index past the last one gives a null pointer.
    EXPECT_EQ(pattern->Exception(3), nullptr);

    // Clearing the pattern makes it a single appointment again, exceptions and all.
    meeting->ClearRecurrencePattern();
    ASSERT_EQ(meeting->Save(), S_OK);
    // Reads the item from the store again, so the checks below are about what was saved and not
    // about the object just changed.
    meeting = store.find(poom::kFolderCalendar, oid);
    EXPECT_FALSE(meeting->Flag("IsRecurring"));
    EXPECT_EQ(meeting->GetRecurrencePattern()->ExceptionCount(), 0);
}

TEST_F(PocketOutlookTest, PatternValuesApplyInTheOrderTheyAreSet) {
    Store store(path_);
    std::optional<PimItem> task;
    ASSERT_EQ(store.items(poom::kFolderTasks).Add(task), S_OK);
    poom::RecurrencePattern& pattern = *task->GetRecurrencePattern();
    EXPECT_FALSE(pattern.HasExceptions());

    ASSERT_EQ(pattern.SetFlag("NoEndDate", false), S_OK);
    // A series ends after a number of occurrences, on a date, or not at all. Setting one of these
    // replaces the others, so the steps below depend on their order.
    ASSERT_EQ(pattern.SetNumber("Occurrences", 10), S_OK);
    EXPECT_FALSE(pattern.Flag("NoEndDate"));
    EXPECT_EQ(pattern.Number("Occurrences"), 10);

    ASSERT_EQ(pattern.SetFlag("NoEndDate", true), S_OK);
    // Zero is how "no fixed number" reads. It cannot be set as such: SetNumber refuses it in the
    // list below.
    EXPECT_EQ(pattern.Number("Occurrences"), 0);

    ASSERT_EQ(pattern.SetDate("PatternEndDate", at(2025, 1, 31)), S_OK);
    EXPECT_FALSE(pattern.Flag("NoEndDate"));
    // The count takes the place of the end date set just before, which then reads as no date.
    ASSERT_EQ(pattern.SetNumber("Occurrences", 3), S_OK);
    EXPECT_TRUE(poom::isNoDate(pattern.Date("PatternEndDate")));
    // Setting the "no date" value as the end means that there is no end, so the flag comes back
    // and the count of 3 is dropped.
    ASSERT_EQ(pattern.SetDate("PatternEndDate", at(4501, 1, 1)), S_OK);
    EXPECT_TRUE(pattern.Flag("NoEndDate"));
    EXPECT_EQ(pattern.Number("Occurrences"), 0);

    // A type keeps only the values it uses.
    ASSERT_EQ(pattern.SetNumber("RecurrenceType", 6), S_OK);
    ASSERT_EQ(pattern.SetNumber("DayOfWeekMask", 2), S_OK);
    ASSERT_EQ(pattern.SetNumber("MonthOfYear", 7), S_OK);
    ASSERT_EQ(pattern.SetNumber("Instance", 3), S_OK);
    // Going from type 6 to type 5 drops the weekday mask and the instance at once, while the
    // month, which type 5 still uses, keeps its 7.
    ASSERT_EQ(pattern.SetNumber("RecurrenceType", 5), S_OK);
    EXPECT_EQ(pattern.Number("DayOfWeekMask"), 0);
    EXPECT_EQ(pattern.Number("Instance"), 0);
    EXPECT_EQ(pattern.Number("MonthOfYear"), 7);

    // Times: the duration follows the end, the end follows a later start.
    ASSERT_EQ(pattern.SetDate("StartTime", at(2025, 1, 1, 10)), S_OK);
    ASSERT_EQ(pattern.SetDate("EndTime", at(2025, 1, 1, 11, 30)), S_OK);
    EXPECT_EQ(pattern.Number("Duration"), 90);
    // Moving the start from 10:00 to 12:00 keeps the 90 minutes, so the end moves from 11:30 to
    // 13:30.
    ASSERT_EQ(pattern.SetDate("StartTime", at(2025, 1, 1, 12)), S_OK);
    EXPECT_EQ(pattern.Date("EndTime"), at(2025, 1, 1, 13, 30));

    struct Refused {
        const char* name;
        std::int32_t value;
    };
    // The values lie just outside what is accepted, or in a gap as with type 4. A mask of 128
    // needs an eighth bit where a week has seven days, and NoEndDate is a flag, so SetNumber
    // refuses it even for 1.
    for (Refused refused :
         {Refused{"RecurrenceType", 4}, Refused{"RecurrenceType", 7}, Refused{"DayOfWeekMask", 128},
          Refused{"DayOfMonth", 32}, Refused{"Instance", 6}, Refused{"MonthOfYear", 13},
          Refused{"Interval", 0}, Refused{"Occurrences", 0}, Refused{"NoEndDate", 1}}) {
        // Compares with the value before the call, not with a fixed one, because the steps above
        // left each of these in a different state.
        std::int32_t before = pattern.Number(refused.name);
        EXPECT_EQ(pattern.SetNumber(refused.name, refused.value), common::E_INVALIDARG)
            << refused.name << " " << refused.value;
        EXPECT_EQ(pattern.Number(refused.name), before) << refused.name;
    }
    ASSERT_EQ(task->Save(), S_OK);
    std::optional<PimItem> read = store.find(poom::kFolderTasks, task->Oid());
    EXPECT_TRUE(read->Flag("IsRecurring"));
    EXPECT_EQ(read->GetRecurrencePattern()->Number("RecurrenceType"), 5);
    EXPECT_EQ(read->GetRecurrencePattern()->Number("Duration"), 90);
}

TEST_F(PocketOutlookTest, AFileThatIsNoStoreFailsAtLogonAndStaysAsItWas) {
    const std::string garbage(4096, '\x5a');
    { std::ofstream(path_, std::ios::binary) << garbage; }
    // The garbage file was closed at the end of its block, so the logon finds all 4096 bytes on
    // disk.
    poom::Application application(path_);
    EXPECT_EQ(application.Logon(), common::E_FAIL);
    EXPECT_NE(application.LastError().find("not a Pocket Outlook store"), std::string::npos)
        << application.LastError();
    poom::Folder folder;
    // A failed logon leaves the application logged off, so no folder can be had from it.
    EXPECT_EQ(application.GetDefaultFolder(poom::kFolderTasks, folder), common::E_FAIL);
    std::ifstream in(path_, std::ios::binary);
    // The comparison covers the whole file: a logon that created its tables or a header before it
    // checked the content would be caught here.
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), garbage);

    // An SQLite file of another program is not a store either.
    std::filesystem::path other = folder_ / "other.db";
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(other.c_str(), &db), SQLITE_OK);
    // The foreign table has the name `items` but other columns, so finding a table of that name is
    // not enough to accept a file.
    sqlite3_exec(db, "CREATE TABLE items(x)", nullptr, nullptr, nullptr);
    sqlite3_close(db);
    poom::Application foreign(other);
    EXPECT_EQ(foreign.Logon(), common::E_FAIL);
}

TEST_F(PocketOutlookTest, FoldersAndItemsFailOutsideALogon) {
    poom::Application application(path_);
    poom::Folder folder;
    EXPECT_EQ(application.GetDefaultFolder(poom::kFolderContacts, folder), common::E_FAIL);
    ASSERT_EQ(application.Logon(), S_OK);
    // Once logged on, an unknown folder number is a bad argument, while the call before the logon
    // failed with E_FAIL whatever the number.
    EXPECT_EQ(application.GetDefaultFolder(11, folder), common::E_INVALIDARG);
    ASSERT_EQ(application.GetDefaultFolder(poom::kFolderContacts, folder), S_OK);
    std::optional<PimItem> contact;
    ASSERT_EQ(folder.GetItems().Add(contact), S_OK);
    contact->SetText("Body", "Line one <b>\nLine two");
    ASSERT_EQ(application.Logoff(), S_OK);
    // The item and the folder outlive the logon as objects, but what needs the store fails from
    // here on, and the text set above is not saved.
    EXPECT_EQ(contact->Save(), common::E_FAIL);
    int count = 0;
    EXPECT_EQ(folder.GetItems().Count(count), common::E_FAIL);
}

// A series given 10,000 exceptions, in order as the desktop sends them and then a few out of
// order, keeps them by their days and finds each day's exception again, looking at a few
// exceptions each time rather than all that came before.
TEST_F(PocketOutlookTest, ManyExceptionsCostWhatTheyHold) {
    // This series belongs to no store, so the test measures the list of exceptions alone, without
    // any database work.
    PimItem series = PimItem::Unstored(poom::ItemKind::Appointment);
    ASSERT_EQ(series.SetDate("Start", at(2000, 1, 1, 9)), S_OK);
    ASSERT_EQ(series.GetRecurrencePattern()->SetNumber("RecurrenceType", 0), S_OK);
    constexpr int kExceptions = 10'000;
    // The counter keeps running across calls, so only the difference between two readings counts
    // for this test.
    const std::uint64_t before = poom::exceptionStepsTaken();
    for (int day = 0; day < kExceptions; ++day)
        ASSERT_NE(series.AddRecurrenceException(at(2000, 1, 1) + 2 * day + 1), nullptr);
    // Allows two steps per exception, 20,000 in all. Going through all the earlier ones each time
    // would take about 50 million. The exceptions so far fall on the odd days 1, 3, 5 and so on up
    // to 19,999 after the start.
    EXPECT_LE(poom::exceptionStepsTaken() - before, 2u * kExceptions);

    // Days between the ones held land in their place; a day held gives its exception back.
    for (int day : {7, 0, 5000, 19'999})
        ASSERT_NE(series.AddRecurrenceException(at(2000, 1, 1) + 2 * day + 0.5), nullptr);
    // The four days just added are even and thus free: 14, 0, 10,000 and 39,998. They cover the
    // front, the middle and the far end of the list.
    poom::RecurrencePattern& pattern = *series.GetRecurrencePattern();
    poom::RecurrenceException* held = pattern.Exception(101);
    // 0.1 is 2 hours and 24 minutes, which from a 9:00 start stays on the same day. The match is
    // by day and not by exact time, and must return the very same object.
    EXPECT_EQ(series.AddRecurrenceException(held->OriginalDate() + 0.1), held);
    // The four late days are counted, but the repeated request above is not.
    ASSERT_EQ(pattern.ExceptionCount(), kExceptions + 4);
    // Strictly rising dates show both that the late ones were put in their places and that no date
    // is held twice.
    for (int index = 2; index <= pattern.ExceptionCount(); ++index)
        ASSERT_LT(pattern.Exception(index - 1)->OriginalDate(), pattern.Exception(index)->OriginalDate());
    EXPECT_EQ(series.Save(), common::E_FAIL) << "an item of no store cannot be saved";
}

}  // namespace

namespace {

// A store on a handheld with a capacity grows no further than it: a write past it fails and
// stores nothing, and what was stored stays readable. Without the capacity the same write
// goes through.
TEST_F(PocketOutlookTest, AWritePastTheHandheldsCapacityFailsWhole) {
    std::int32_t kept = 0;
    {
        Store store(path_);
        // The Store must be closed before the file size is taken below, so that the size is that
        // of the finished file.
        kept = store.add(poom::kFolderTasks, "kept").Oid();
    }
    const std::filesystem::path deviceRoot = folder_ / "";
    // The limit is the size that the store already has, which leaves the file no room to grow.
    common::setStorageCapacity(deviceRoot, std::filesystem::file_size(path_));
    // At 256 KiB the body is too large for any space still free inside the small file, so saving
    // it has to make the file longer.
    const std::string large(256 * 1024, 'x');
    {
        Store store(path_);
        std::optional<PimItem> item;
        ASSERT_EQ(store.items(poom::kFolderTasks).Add(item), S_OK);
        item->SetText("Subject", "too large");
        item->SetText("Body", large);
        // Accepts any failing code, since what matters is that the write is refused and, as
        // checked next, leaves no part of the item behind.
        EXPECT_TRUE(common::FAILED(item->Save()));

        std::vector<std::int32_t> oids;
        ASSERT_EQ(store.items(poom::kFolderTasks).Oids(oids), S_OK);
        EXPECT_EQ(oids, std::vector<std::int32_t>{kept});
        // Reads through the same logon that just failed to write, so the failure must not have
        // made that logon unusable.
        ASSERT_TRUE(store.find(poom::kFolderTasks, kept));
        EXPECT_EQ(store.find(poom::kFolderTasks, kept)->Text("Subject"), "kept");
    }
    // Passing no value lifts the limit for this root.
    common::setStorageCapacity(deviceRoot, std::nullopt);
    Store store(path_);
    std::optional<PimItem> item;
    ASSERT_EQ(store.items(poom::kFolderTasks).Add(item), S_OK);
    item->SetText("Body", large);
    // The same body now goes in, which shows that it was the capacity and not the size of the text
    // that stopped it before.
    EXPECT_EQ(item->Save(), S_OK);
}

}  // namespace
