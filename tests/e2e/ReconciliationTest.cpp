// What travels for each kind in each direction: pairs made by an earlier run and changed on
// one side, on the other or on both, items without a counterpart on either side, with and
// without the delete option; what a dry run predicts; and that a second run right after a
// successful one moves nothing.

#include <gtest/gtest.h>

#include <string>
#include <tuple>
#include <vector>

#include "KindDrivers.h"
#include "SyncWorld.h"

namespace e2e {
namespace {

// Everything a run can change for one kind: the organizer's rows, the mapping table and the
// handheld's items.
struct State {
    std::vector<RowDump> organizer;
    std::vector<RowDump> pairs;
    DeviceLabels device;

    friend bool operator==(const State&, const State&) = default;
    friend void PrintTo(const State& state, std::ostream* out) {
        printRows(state.organizer, out);
        printRows(state.pairs, out);
        *out << "\n  " << testing::PrintToString(state.device);
    }
};

State stateOf(SyncWorld& world, KindDriver& driver) {
    return {driver.organizerState(world), world.dump("select * from sync_data order by id"),
            driver.deviceLabels(world)};
}

std::vector<std::string> runLog(const KindDriver& driver, const std::string& direction) {
    const std::string kind = driver.logName();
    std::vector<std::string> lines{"Connecting to device...", "Loading " + kind + " from device...",
                                   "Loading " + kind + " from Quillery..."};
    if (direction != "1") {
        lines.push_back("Writing " + kind + " to Quillery...");
    }
    if (direction != "0") {
        lines.push_back("Writing " + kind + " to Device...");
    }
    lines.insert(lines.end(), {"Disconnecting...", "Done"});
    return lines;
}

// The log of a run that moved something: its summary line comes before the last line.
std::vector<std::string> runLog(const KindDriver& driver, const std::string& direction,
                                const std::string& moved) {
    std::vector<std::string> lines = runLog(driver, direction);
    lines.insert(lines.end() - 1, driver.logName() + ": " + moved);
    return lines;
}

class ReconciliationTest : public ::testing::TestWithParam<std::tuple<std::string, std::string>> {
protected:
    ReconciliationTest() : driver(driverNamed(std::get<0>(GetParam()))) {}

    const std::string& direction() const { return std::get<1>(GetParam()); }

    // Runs the kind alone in the test's direction; the run must complete.
    ChildResult run(const std::vector<std::string>& extra = {}) {
        std::vector<std::string> options{"--kinds", driver->option(), "--direction", direction()};
        options.insert(options.end(), extra.begin(), extra.end());
        ChildResult result = world.sync(options);
        EXPECT_EQ(result.exitStatus, 0) << world.lastRunText();
        EXPECT_EQ(result.err, "") << world.lastRunText();
        return result;
    }

    // A second run with the same options right after a successful one moves nothing.
    void expectSecondRunMovesNothing(const std::vector<std::string>& extra = {}) {
        State before = stateOf(world, *driver);
        ChildResult again = run(extra);
        EXPECT_EQ(again.outLines(), runLog(*driver, direction()));
        EXPECT_EQ(stateOf(world, *driver), before) << "the second run moved something";
    }

    SyncWorld world;
    std::unique_ptr<KindDriver> driver;
};

TEST_P(ReconciliationTest, PairsAndLoneItemsTravelAsTheDirectionAndTimestampsSay) {
    KindDriver& kind = *driver;
    const int recType = kind.recType();

    // Five items made on the handheld and taken into the organizer by a first run, which
    // stores their pairs.
    for (const char* label : {"Same", "Touched", "Handheld edit", "Organizer edit", "Both edit"}) {
        kind.addToDevice(world, label);
    }
    ChildResult first = world.sync({"--kinds", kind.option(), "--direction", "0"});
    ASSERT_EQ(first.exitStatus, 0) << world.lastRunText();
    const OrganizerLabels paired = kind.organizerLabels(world);
    ASSERT_EQ(paired.size(), 5u);
    ASSERT_EQ(world.pairs(recType).size(), 5u);
    for (const SyncWorld::Pair& pair : world.pairs(recType)) {
        EXPECT_EQ(pair.devName, kHandheldName);
    }
    const DeviceLabels pairedItems = kind.deviceLabels(world);
    const std::int64_t same = idOf(paired, "Same");
    const std::int64_t touched = idOf(paired, "Touched");
    const std::int64_t handheldEdit = idOf(paired, "Handheld edit");
    const std::int64_t organizerEdit = idOf(paired, "Organizer edit");
    const std::int64_t bothEdit = idOf(paired, "Both edit");
    const DateTime firstSyncDate = world.pairOf(recType, handheldEdit)->syncDate;

    // Edits since then: on the handheld, in the organizer, on both sides; one record is only
    // saved again in the organizer, without a change.
    kind.editOnDevice(world, oidOf(pairedItems, "Handheld edit"), "Handheld edit H");
    kind.editOnDevice(world, oidOf(pairedItems, "Both edit"), "Both edit H");
    kind.editInOrganizer(world, organizerEdit, "Organizer edit Q");
    kind.editInOrganizer(world, bothEdit, "Both edit Q");
    for (std::int64_t id : {organizerEdit, bothEdit, touched}) {
        world.touch(kind.table(), id);
    }
    // And one item on each side without a counterpart; the organizer's has an attachment,
    // beside an attachment of another kind with the same owner id.
    const std::int32_t handheldOnly = kind.addToDevice(world, "Handheld only");
    const std::int64_t organizerOnly = kind.addToOrganizer(world, "Organizer only");
    const std::int64_t otherKindsAttachments = kind.attachmentDatabaseId() == 1 ? 2 : 1;
    world.insert("attachments", {{"OwnerID", organizerOnly},
                                 {"DatabaseID", std::int64_t{kind.attachmentDatabaseId()}},
                                 {"Name", "own.txt"}});
    world.insert(
        "attachments",
        {{"OwnerID", organizerOnly}, {"DatabaseID", otherKindsAttachments}, {"Name", "other.txt"}});
    const DeviceLabels itemsBefore = kind.deviceLabels(world);
    const State before = stateOf(world, kind);

    // "Both" ignores the delete option, so it runs with it; the one-way directions run
    // without it first and with it afterwards.
    const bool deleteNow = direction() == "2";
    const std::vector<std::string> deleteOption{deleteNow ? "--delete" : "--no-delete"};

    // A dry run predicts the run and changes nothing.
    {
        std::vector<std::string> options{"--kinds", kind.option(), "--direction", direction(),
                                         "--dry-run"};
        options.push_back(deleteOption[0]);
        ChildResult dry = world.sync(options);
        ASSERT_EQ(dry.exitStatus, 0) << world.lastRunText();
        std::string counts;
        if (direction() == "0") {
            counts =
                "to Quillery 1 added, 3 replaced, 0 deleted; to Pocket PC 0 added, 0 "
                "replaced, 0 deleted";
        } else if (direction() == "1") {
            counts =
                "to Quillery 0 added, 0 replaced, 0 deleted; to Pocket PC 1 added, 2 "
                "replaced, 0 deleted";
        } else {
            counts =
                "to Quillery 1 added, 1 replaced, 0 deleted; to Pocket PC 1 added, 2 "
                "replaced, 0 deleted";
        }
        std::vector<std::string> expected = runLog(kind, direction());
        expected.push_back(kind.logName() + ": " + counts);
        EXPECT_EQ(dry.outLines(), expected);
        EXPECT_EQ(stateOf(world, kind), before) << "the dry run changed something";
    }

    const std::string moved = direction() == "0" ? "1 added to Quillery, 3 replaced in Quillery"
                              : direction() == "1"
                                  ? "1 added to the Pocket PC, 2 replaced on the Pocket PC"
                                  : "1 added to Quillery, 1 replaced in Quillery, 1 added to the "
                                    "Pocket PC, 2 replaced on the Pocket PC";
    ChildResult result = run(deleteOption);
    EXPECT_EQ(result.outLines(), runLog(kind, direction(), moved));

    const OrganizerLabels organizer = kind.organizerLabels(world);
    const DeviceLabels device = kind.deviceLabels(world);
    const std::int32_t organizerEditOid = oidOf(itemsBefore, "Organizer edit");
    const std::int32_t bothEditOid = oidOf(itemsBefore, "Both edit H");

    if (direction() == "0") {
        // Every pair that differs takes the handheld's version; the handheld is untouched.
        std::int64_t added = idOf(organizer, "Handheld only");
        EXPECT_EQ(organizer, (OrganizerLabels{{same, "Same"},
                                              {touched, "Touched"},
                                              {handheldEdit, "Handheld edit H"},
                                              {organizerEdit, "Organizer edit"},
                                              {bothEdit, "Both edit H"},
                                              {organizerOnly, "Organizer only"},
                                              {added, "Handheld only"}}));
        EXPECT_EQ(device, itemsBefore);
        for (std::int64_t id : {handheldEdit, organizerEdit, bothEdit, added}) {
            ASSERT_TRUE(world.pairOf(recType, id)) << id;
            EXPECT_EQ(world.pairOf(recType, id)->direction, 0);
        }
        EXPECT_EQ(world.pairOf(recType, added)->oid, handheldOnly);
        EXPECT_FALSE(world.pairOf(recType, organizerOnly));
    } else {
        // The organizer's edits replace the handheld's items; in "Both" the handheld's own
        // edit comes over too, and loses where the organizer's record changed as well.
        const bool both = direction() == "2";
        OrganizerLabels expectedOrganizer{
            {same, "Same"},
            {touched, "Touched"},
            {handheldEdit, both ? "Handheld edit H" : "Handheld edit"},
            {organizerEdit, "Organizer edit Q"},
            {bothEdit, "Both edit Q"},
            {organizerOnly, "Organizer only"}};
        if (both) {
            expectedOrganizer[idOf(organizer, "Handheld only")] = "Handheld only";
        }
        EXPECT_EQ(organizer, expectedOrganizer);

        const std::int32_t replacedOid = oidOf(device, "Organizer edit Q");
        const std::int32_t bothOid = oidOf(device, "Both edit Q");
        const std::int32_t sentOid = oidOf(device, "Organizer only");
        if (kind.replacing() == KindDriver::Replacing::NewOid) {
            EXPECT_NE(replacedOid, organizerEditOid);
            EXPECT_NE(bothOid, bothEditOid);
        } else if (kind.replacing() == KindDriver::Replacing::SameOid) {
            EXPECT_EQ(replacedOid, organizerEditOid);
            EXPECT_EQ(bothOid, bothEditOid);
        }
        DeviceLabels expectedDevice = itemsBefore;
        expectedDevice.erase(organizerEditOid);
        expectedDevice.erase(bothEditOid);
        expectedDevice[replacedOid] = "Organizer edit Q";
        expectedDevice[bothOid] = "Both edit Q";
        expectedDevice[sentOid] = "Organizer only";
        EXPECT_EQ(device, expectedDevice);

        for (auto [id, oid] : {std::pair{organizerEdit, replacedOid}, std::pair{bothEdit, bothOid},
                               std::pair{organizerOnly, sentOid}}) {
            ASSERT_TRUE(world.pairOf(recType, id)) << id;
            EXPECT_EQ(world.pairOf(recType, id)->direction, 1);
            EXPECT_EQ(world.pairOf(recType, id)->oid, oid);
        }
        // The handheld's edit: taken over in "Both" (the pair stored anew), left alone in
        // "Quillery => Pocket PC" (the pair as the first run stored it).
        ASSERT_TRUE(world.pairOf(recType, handheldEdit));
        EXPECT_EQ(world.pairOf(recType, handheldEdit)->direction, 0);
        if (both) {
            EXPECT_GT(world.pairOf(recType, handheldEdit)->syncDate, firstSyncDate);
        } else {
            EXPECT_EQ(world.pairOf(recType, handheldEdit)->syncDate, firstSyncDate);
        }
    }
    // Nothing was deleted anywhere: the organizer's lone record still has its attachments.
    EXPECT_EQ(
        world.count("select count(*) as n from attachments where OwnerID = ?1", {organizerOnly}),
        2);

    expectSecondRunMovesNothing(deleteOption);
    if (deleteNow) {
        return;
    }

    // The delete option of a one-way direction removes what has no counterpart on the
    // target side, with the record's own attachments only.
    ChildResult deleting = run({"--delete"});
    EXPECT_EQ(deleting.outLines(), runLog(kind, direction(),
                                          direction() == "0" ? "1 deleted from Quillery"
                                                             : "1 deleted from the Pocket PC"));
    if (direction() == "0") {
        EXPECT_FALSE(kind.organizerLabels(world).contains(organizerOnly));
        EXPECT_EQ(world.dump("select DatabaseID, Name from attachments where OwnerID = " +
                             std::to_string(organizerOnly)),
                  (std::vector<RowDump>{
                      {"DatabaseID=" + std::to_string(otherKindsAttachments), "Name=other.txt"}}));
        EXPECT_EQ(kind.deviceLabels(world), device);
    } else {
        DeviceLabels expected = device;
        expected.erase(handheldOnly);
        EXPECT_EQ(kind.deviceLabels(world), expected);
        EXPECT_EQ(kind.organizerLabels(world), organizer);
    }
    expectSecondRunMovesNothing({"--delete"});
}

std::string caseName(const ::testing::TestParamInfo<ReconciliationTest::ParamType>& info) {
    return std::get<0>(info.param) + "_direction" + std::get<1>(info.param);
}

INSTANTIATE_TEST_SUITE_P(AllKinds, ReconciliationTest,
                         ::testing::Combine(::testing::Values("notes", "tasks", "calendar",
                                                              "contacts"),
                                            ::testing::Values("0", "1", "2")),
                         caseName);

}  // namespace
}  // namespace e2e
