/*
 * Runs MappingTable against an organizer database to pin how it remembers which handheld item
 * belongs to which organizer record. A pair is a sync_data row with device name, record kind,
 * handheld oid, organizer id and sync date. StorePair writes or edits such a row and sets the
 * record's Modified just before the sync date; the two selects later compare these dates,
 * FillPairedIds copies ids into loaded lists, and PruneMappings removes rows whose items are gone.
 * The tests drive time through the fixture's now and read results back with queries of their own.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <string>
#include <vector>

#include "OrganizerStoreFixture.h"
#include "common/DateTime.h"
#include "organizerdb/MappingTable.h"
#include "platform/db/DatabaseError.h"
#include "platform/db/Query.h"

namespace {

constexpr const char* kDevice = "Pocket_PC";
// A DateTime counts days, so a second is one part in 86400.
constexpr common::DateTime kOneSecond = 1.0 / 86400.0;

// Handheld oids are unsigned but kept as signed 32-bit numbers, so one above 2147483647 turns
// negative: 3000000000 - 4294967296 = -1294967296.
std::int32_t asOid(std::uint32_t handheldOid) {
    return static_cast<std::int32_t>(handheldOid);
}

class MappingTableTest : public OrganizerStoreFixture {
protected:
    MappingTableTest() : OrganizerStoreFixture("mappingtable") {}

    void SetUp() override {
        OrganizerStoreFixture::SetUp();
        ASSERT_TRUE(reporting.messages.empty());
    }

    MappingTable table(const std::string& device = kDevice) {
        // The clock reads now when it is called, not when the table is made, so a test can move
        // now forward under an existing table. The lambda holds this, so the table must not
        // outlive the fixture.
        return MappingTable(*database, device, [this] { return now; });
    }

    // An organizer record of the kind's table with this id, of the type StorePair may touch.
    void addRecord(const std::string& tableName, std::int64_t id, common::DateTime modified) {
        execute("insert into " + tableName + " (ID, Type, Modified) values (?1, '1', ?2)",
                {id, modified});
    }
    void setModified(const std::string& tableName, std::int64_t id, common::DateTime modified) {
        execute("update " + tableName + " set Modified = ?1 where ID = ?2", {modified, id});
    }
    // The record must exist: the row is read without checking that the select found one.
    common::DateTime modifiedOf(const std::string& tableName, std::int64_t id) {
        return select("select Modified from " + tableName + " where ID = ?1", {id})
            ->real("Modified");
    }

    // Writes the row directly instead of through StorePair, so a test can set up what StorePair
    // would not: two pairs for one handheld item, another device's pair, or a pair whose organizer
    // record does not exist.
    void addPair(const std::string& device, RecordKind kind, std::int64_t oid, std::int64_t recId,
                 common::DateTime syncDate = 45000.0) {
        execute(
            "insert into sync_data (dev_name, sync_direction, rec_type, dev_rec_id, qy_rec_id, "
            "sync_date) values (?1, 0, ?2, ?3, ?4, ?5)",
            {device, std::int64_t{static_cast<int>(kind)}, oid, recId, syncDate});
    }

    struct Row {
        std::int64_t id;
        std::string devName;
        std::int64_t direction;
        std::int64_t kind;
        std::int64_t oid;
        std::int64_t recId;
        common::DateTime syncDate;
    };
    // Opens a new query on each call, so the result shows the table as it stands at that moment.
    // Ordering by id lets tests index the rows in the order they were added.
    std::vector<Row> rows() {
        db::Query query(database->ADOConnection1);
        query.setText("select * from sync_data order by id");
        query.open();
        std::vector<Row> result;
        for (query.first(); !query.eof(); query.next()) {
            result.push_back({query.integer("id"), query.text("dev_name"),
                              query.integer("sync_direction"), query.integer("rec_type"),
                              query.integer("dev_rec_id"), query.integer("qy_rec_id"),
                              query.real("sync_date")});
        }
        return result;
    }
    // The organizer ids still paired, for one device and kind, in order.
    std::vector<std::int64_t> pairedIds(const std::string& device, RecordKind kind) {
        std::vector<std::int64_t> ids;
        for (const Row& row : rows()) {
            if (row.devName == device && row.kind == static_cast<int>(kind)) {
                ids.push_back(row.recId);
            }
        }
        return ids;
    }

    // A fixed moment rather than the system time, so expected dates can be computed exactly. It
    // moves only when a test changes it.
    common::DateTime now = common::encodeDateTime({2024, 5, 1, 10, 0, 0, 0});
};

std::vector<std::int32_t> ids(std::initializer_list<std::int32_t> list) {
    return list;
}

TEST_F(MappingTableTest, PruneWithBothListsEmptyForgetsThePairsOfTheKind) {
    addPair(kDevice, RecordKind::Tasks, 10, 1);
    addPair(kDevice, RecordKind::Contacts, 10, 1);

    table().PruneMappings(RecordKind::Tasks, {}, {});

    EXPECT_TRUE(pairedIds(kDevice, RecordKind::Tasks).empty());
    EXPECT_EQ(pairedIds(kDevice, RecordKind::Contacts), std::vector<std::int64_t>{1});
}

TEST_F(MappingTableTest, PruneDeletesOnlyStalePairsOfItsDeviceAndKind) {
    struct Case {
        const char* name;
        std::vector<std::int32_t> deviceOids;
        std::vector<std::int32_t> organizerIds;
        std::vector<std::int64_t> kept;
    };
    // Pairs (oid -> id): 10->1, 20->2, 30->3, 40->4.
    const Case cases[] = {
        // With one side empty every pair is stale, those gone on both sides too.
        {"no handheld item: every pair goes", {}, {1, 2, 3}, {}},
        {"no organizer record: every pair goes", {10, 40}, {}, {}},
        {"both given: a pair goes when either side is gone", {10, 20, 30}, {1, 3, 4}, {1, 3}},
        {"both given and all present: nothing goes", {10, 20, 30, 40}, {1, 2, 3, 4}, {1, 2, 3, 4}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The cases share one database, so rows kept by the previous case would otherwise be
        // counted in this one.
        execute("delete from sync_data");
        for (std::int64_t id = 1; id <= 4; ++id)
            addPair(kDevice, RecordKind::Tasks, id * 10, id);
        // These two rows repeat oid 10 and id 1 of the first task pair. Only their kind or device
        // sets them apart, so a delete that left out either condition would take them too.
        addPair(kDevice, RecordKind::Contacts, 10, 1);
        addPair("Other device", RecordKind::Tasks, 10, 1);

        table().PruneMappings(RecordKind::Tasks, c.deviceOids, c.organizerIds);

        // In the third case 20->2 goes because record 2 is gone, and 40->4 goes because oid 40 is
        // gone although record 4 is still there. That leaves 1 and 3.
        EXPECT_EQ(pairedIds(kDevice, RecordKind::Tasks), c.kept);
        EXPECT_EQ(pairedIds(kDevice, RecordKind::Contacts), std::vector<std::int64_t>{1});
        EXPECT_EQ(pairedIds("Other device", RecordKind::Tasks), std::vector<std::int64_t>{1});
    }
}

TEST_F(MappingTableTest, FillPairedIdsCopiesIdentifiersBothWaysAndLaterRowsWin) {
    addPair(kDevice, RecordKind::Notes, 100, 1);
    addPair(kDevice, RecordKind::Notes, 200, 2);
    addPair(kDevice, RecordKind::Notes, 200, 3);  // a later row for the same item overrides
    addPair(kDevice, RecordKind::Tasks, 300, 4);  // another kind
    addPair("Other", RecordKind::Notes, 400, 5);  // another device

    RecordList<xNoteData> device, organizer;
    for (std::int32_t oid : {100, 200, 300, 400}) {
        device.push_back(std::make_unique<xNoteData>());
        device.back()->oid = oid;
    }
    for (std::int32_t recId : {1, 3, 4, 5}) {
        organizer.push_back(std::make_unique<xNoteData>());
        organizer.back()->recId = recId;
    }

    table().FillPairedIds(RecordKind::Notes, device, organizer);

    // Oid 200 has rows for 2 and 3 and takes 3, the later one. Oids 300 and 400 occur only under
    // another kind or device, so their recId stays 0, which means not paired.
    EXPECT_EQ(device[0]->recId, 1);
    EXPECT_EQ(device[1]->recId, 3);
    EXPECT_EQ(device[2]->recId, 0);
    EXPECT_EQ(device[3]->recId, 0);
    EXPECT_EQ(organizer[0]->oid, 100);
    EXPECT_EQ(organizer[1]->oid, 200);
    EXPECT_EQ(organizer[2]->oid, 0);
    EXPECT_EQ(organizer[3]->oid, 0);
}

TEST_F(MappingTableTest, LargeOidIsStoredNegativeAndPairsAgain) {
    const std::int32_t oid = asOid(3'000'000'000u);
    // Guards the premise of the test: without a negative oid the checks below would show nothing
    // about the sign.
    ASSERT_EQ(oid, -1'294'967'296);
    addRecord("calendar", 7, now);
    MappingTable mapping = table();

    mapping.StorePair(RecordKind::Appointments, oid, 7, SyncDirection::ToDevice);
    ASSERT_EQ(rows().size(), 1u);
    EXPECT_EQ(rows()[0].oid, -1'294'967'296);

    RecordList<xAppointmentData> device, organizer;
    device.push_back(std::make_unique<xAppointmentData>());
    device.back()->oid = oid;
    organizer.push_back(std::make_unique<xAppointmentData>());
    organizer.back()->recId = 7;
    mapping.FillPairedIds(RecordKind::Appointments, device, organizer);
    EXPECT_EQ(device[0]->recId, 7);
    EXPECT_EQ(organizer[0]->oid, oid);

    // Puts the edit a day after the pair's sync date, so the record counts as changed and the
    // select has to match on the negative oid.
    setModified("calendar", 7, now + 1.0);
    const auto changed = mapping.SelectChangedSinceSync(RecordKind::Appointments, ids({oid}));
    ASSERT_EQ(changed.size(), 1u);
    EXPECT_EQ(changed[0].devRecId, oid);

    // Both sides are listed as present, so the pair must stay. Comparing the stored oid as an
    // unsigned number would make it look stale and delete it.
    mapping.PruneMappings(RecordKind::Appointments, ids({oid}), ids({7}));
    EXPECT_EQ(rows().size(), 1u);
}

TEST_F(MappingTableTest, EachSelectSeesOnlyItsOwnKind) {
    // The two records share id 5 in different tables, so an organizer id identifies a record only
    // together with its kind.
    addRecord("tasks", 5, now);
    addRecord("contacts", 5, now);
    MappingTable mapping = table();
    mapping.StorePair(RecordKind::Tasks, 501, 5, SyncDirection::ToDevice);
    mapping.StorePair(RecordKind::Contacts, 502, 5, SyncDirection::ToDevice);

    // Stored just now: both unchanged since the pair.
    for (RecordKind kind : {RecordKind::Tasks, RecordKind::Contacts}) {
        // This select takes organizer ids, while SelectChangedSinceSync takes handheld oids.
        // Mixing them up compiles, since both are lists of the same integer type.
        const auto unchanged = mapping.SelectUnchangedSinceSync(kind, ids({5}));
        ASSERT_EQ(unchanged.size(), 1u);
        EXPECT_EQ(unchanged[0].id, 5);
    }

    setModified("tasks", 5, now + 1.0);
    setModified("contacts", 5, now + 1.0);
    // Both oids are asked for, but 502 belongs to the contact pair, so only 501 may come back.
    const auto tasks = mapping.SelectChangedSinceSync(RecordKind::Tasks, ids({501, 502}));
    ASSERT_EQ(tasks.size(), 1u);
    EXPECT_EQ(tasks[0].devRecId, 501);
    EXPECT_EQ(tasks[0].id, 5);
    const auto contacts = mapping.SelectChangedSinceSync(RecordKind::Contacts, ids({501, 502}));
    ASSERT_EQ(contacts.size(), 1u);
    EXPECT_EQ(contacts[0].devRecId, 502);

    // The selects run through the table's own query: the stores' queries keep their rows.
    for (const db::Query* store : {&database->q_addrbook, &database->q_tasks}) {
        EXPECT_EQ(store->text().find("sync_data"), std::string::npos) << store->text();
    }
}

TEST_F(MappingTableTest, StorePairEditsTheExistingRowAndKeepsTheLaterDate) {
    addRecord("notes", 3, now);
    addPair(kDevice, RecordKind::Notes, 77, 3, now - 10.0);
    const std::int64_t rowId = rows()[0].id;
    MappingTable mapping = table();

    // The row is found by its organizer record, not by the oid, which differs at each call: 77
    // becomes 78 and then 79 in the same row.
    mapping.StorePair(RecordKind::Notes, 78, 3, SyncDirection::ToDevice);
    now += 1.0 / 24;
    mapping.StorePair(RecordKind::Notes, 79, 3, SyncDirection::ToOrganizer);

    const auto all = rows();
    ASSERT_EQ(all.size(), 1u);
    EXPECT_EQ(all[0].id, rowId);
    EXPECT_EQ(all[0].devName, kDevice);
    EXPECT_EQ(all[0].direction, 0);
    // The literal pins the number under which notes are stored. Renumbering RecordKind would leave
    // existing rows under the wrong kind.
    EXPECT_EQ(all[0].kind, 3);
    EXPECT_EQ(all[0].oid, 79);
    EXPECT_EQ(all[0].recId, 3);
    EXPECT_DOUBLE_EQ(all[0].syncDate, now);
}

TEST_F(MappingTableTest, StorePairAppendsOnePairPerRecordAndReopensAfterOtherUse) {
    for (std::int64_t id : {1, 2})
        addRecord("tasks", id, now - 5.0);
    addRecord("contacts", 1, now - 5.0);
    MappingTable mapping = table();

    mapping.StorePair(RecordKind::Contacts, 21, 1, SyncDirection::ToDevice);
    mapping.StorePair(RecordKind::Tasks, 11, 1, SyncDirection::ToDevice);
    mapping.StorePair(RecordKind::Tasks, 12, 2, SyncDirection::ToDevice);
    // Reading the contact pairs gives q_sync_data the contacts' rows; storing a task pair
    // afterwards must still find the task's own row, not the contact with the same id.
    RecordList<xAddrBookData> none;
    mapping.FillPairedIds(RecordKind::Contacts, none, none);
    mapping.StorePair(RecordKind::Tasks, 13, 1, SyncDirection::ToDevice);

    const auto all = rows();
    // Four stores give three rows, because the last one edits the row of task 1 and turns its oid
    // from 11 into 13.
    ASSERT_EQ(all.size(), 3u);
    EXPECT_EQ(all[0].kind, static_cast<int>(RecordKind::Contacts));
    EXPECT_EQ(all[0].oid, 21);
    EXPECT_EQ(all[1].kind, static_cast<int>(RecordKind::Tasks));
    EXPECT_EQ(all[1].oid, 13);
    EXPECT_EQ(all[2].recId, 2);
    EXPECT_EQ(all[2].oid, 12);
}

TEST_F(MappingTableTest, StorePairMarksTheRecordOneSecondBeforeThePair) {
    addRecord("tasks", 1, now - 5.0);
    addRecord("tasks", 2, now - 5.0);
    execute("update tasks set Deleted = 'Y' where ID = 2");
    MappingTable mapping = table();

    // The pair is stored for both tasks, also for the one marked deleted; only the dating of the
    // record differs between them.
    mapping.StorePair(RecordKind::Tasks, 11, 1, SyncDirection::ToOrganizer);
    mapping.StorePair(RecordKind::Tasks, 12, 2, SyncDirection::ToOrganizer);

    const auto all = rows();
    ASSERT_EQ(all.size(), 2u);
    EXPECT_DOUBLE_EQ(all[0].syncDate, now);
    // Writing the record moves it to one second before the sync date, so the program's own write
    // does not look like a later edit. The tolerance of 1e-9 days is under a tenth of a
    // millisecond, far below that second.
    EXPECT_NEAR(modifiedOf("tasks", 1), now - kOneSecond, 1e-9);
    // A task marked deleted is not among the rows StorePair may touch.
    EXPECT_DOUBLE_EQ(modifiedOf("tasks", 2), now - 5.0);

    // Later runs: unchanged until the person edits the record again.
    now += 1.0;
    EXPECT_EQ(mapping.SelectUnchangedSinceSync(RecordKind::Tasks, ids({1})).size(), 1u);
    EXPECT_TRUE(mapping.SelectChangedSinceSync(RecordKind::Tasks, ids({11})).empty());

    // Both comparisons are strict: earlier than the sync date is unchanged, later is changed, and
    // an equal date falls in neither list.
    setModified("tasks", 1, all[0].syncDate);  // the same moment: in neither
    EXPECT_TRUE(mapping.SelectUnchangedSinceSync(RecordKind::Tasks, ids({1})).empty());
    EXPECT_TRUE(mapping.SelectChangedSinceSync(RecordKind::Tasks, ids({11})).empty());

    // The clock was moved on by a day after the pair was stored, so this edit is later than the
    // sync date. The result carries both dates, the pair's and the record's.
    setModified("tasks", 1, now);
    EXPECT_TRUE(mapping.SelectUnchangedSinceSync(RecordKind::Tasks, ids({1})).empty());
    const auto changed = mapping.SelectChangedSinceSync(RecordKind::Tasks, ids({11}));
    ASSERT_EQ(changed.size(), 1u);
    EXPECT_DOUBLE_EQ(changed[0].syncDate, all[0].syncDate);
    EXPECT_DOUBLE_EQ(changed[0].modified, now);
}

TEST_F(MappingTableTest, DeviceNameIsBoundVerbatimAndComparedWithoutCase) {
    // The name holds both kinds of quote, a closing parenthesis and an SQL comment mark. Joined
    // into the statement text it would break the statement or widen its condition to other
    // devices; bound as a parameter it is only a value.
    const std::string device = "Bob's \"PPC\") or 1=1 --";
    addRecord("contacts", 1, now);
    addPair("Another device", RecordKind::Contacts, 90, 1);
    MappingTable mapping = table(device);

    mapping.StorePair(RecordKind::Contacts, 10, 1, SyncDirection::ToDevice);
    EXPECT_EQ(pairedIds(device, RecordKind::Contacts), std::vector<std::int64_t>{1});

    // The same handheld reported in other letter case finds its pair.
    std::string shouted = device;
    // The name is plain ASCII, so no negative char reaches toupper; quotes and signs stay as they
    // are and only the letters change.
    std::transform(shouted.begin(), shouted.end(), shouted.begin(), ::toupper);
    RecordList<xAddrBookData> handheld, organizer;
    handheld.push_back(std::make_unique<xAddrBookData>());
    handheld.back()->oid = 10;
    table(shouted).FillPairedIds(RecordKind::Contacts, handheld, organizer);
    EXPECT_EQ(handheld[0]->recId, 1);

    // With no handheld item given, every contact pair of this device is stale. The other device's
    // pair has the same organizer id and must survive.
    mapping.PruneMappings(RecordKind::Contacts, {}, ids({1}));
    EXPECT_TRUE(pairedIds(device, RecordKind::Contacts).empty());
    EXPECT_EQ(pairedIds("Another device", RecordKind::Contacts), std::vector<std::int64_t>{1});
}

TEST_F(MappingTableTest, DatabaseErrorsReachTheCaller) {
    // Without its table each statement on sync_data fails, which shows that both methods let the
    // error through instead of reporting success.
    execute("drop table sync_data");
    MappingTable mapping = table();
    EXPECT_THROW(mapping.PruneMappings(RecordKind::Tasks, ids({1}), {}), db::DatabaseError);
    EXPECT_THROW(mapping.StorePair(RecordKind::Tasks, 1, 1, SyncDirection::ToDevice),
                 db::DatabaseError);
}

}  // namespace
