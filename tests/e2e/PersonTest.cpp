// The person at the keyboard: the organizer stays open while a run goes on, and the person
// edits it (or the handheld) at any moment. Each test holds the run at one line of its log,
// makes the person's edit there, and lets the run go on; no edit may be lost, and what the
// run could not check it leaves alone. Every case runs for every kind.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "DryRunCounts.h"
#include "HeldRun.h"
#include "KindDrivers.h"
#include "SyncWorld.h"
#include "platform/device/FileSystem.h"

namespace e2e {
namespace {

using Lines = std::vector<std::string>;

class PersonTest : public ::testing::TestWithParam<std::string> {
protected:
    std::unique_ptr<KindDriver> kind = driverNamed(GetParam());
    SyncWorld world;

    // The options of a run of this kind alone.
    std::vector<std::string> options(const std::string& direction, bool withDelete = false) {
        return {"--kinds", kind->option(), "--direction", direction,
                withDelete ? "--delete" : "--no-delete"};
    }
    // An organizer record paired with a handheld item, both labelled `label`.
    std::pair<std::int64_t, std::int32_t> pairedRecord(const std::string& label) {
        const std::int64_t id = kind->addToOrganizer(world, label);
        EXPECT_EQ(world.sync(options("1")).exitStatus, 0) << world.lastRunText();
        return {id, oidOf(kind->deviceLabels(world), label)};
    }
    void editInOrganizer(std::int64_t id, const std::string& label) {
        kind->editInOrganizer(world, id, label);
        world.touch(kind->table(), id);
    }
    std::string loading() const { return "Loading " + kind->logName() + " from device..."; }
    std::string writingToDevice() const { return "Writing " + kind->logName() + " to Device..."; }
    std::string writingToOrganizer() const {
        return "Writing " + kind->logName() + " to Quillery...";
    }
    // After everything settled, a run in `direction` moves nothing.
    void expectSettled(const std::string& direction) {
        const ChildResult again = world.sync(options(direction));
        EXPECT_EQ(again.exitStatus, 0) << world.lastRunText();
        std::vector<std::string> dry = options(direction);
        dry.push_back("--dry-run");
        const ChildResult preview = world.sync(dry);
        EXPECT_EQ(preview.exitStatus, 0) << world.lastRunText();
        EXPECT_TRUE(dryRunCounts(preview.out).moving.empty()) << preview.out;
    }
    static bool hasLabel(const auto& labels, const std::string& label) {
        for (const auto& [key, value] : labels) {
            if (value == label) {
                return true;
            }
        }
        return false;
    }
};

// The kind's rows are read when its stage starts: an edit made after the database was
// opened, while an earlier stage ran, is what travels.
TEST_P(PersonTest, AnEditMadeBeforeTheStageReadsTheRowTravels) {
    const auto [id, oid] = pairedRecord("Alpha");
    // Every kind runs, so that the edit falls while the stages before this one run.
    const HeldRunResult run = syncHeld(
        world, {"--kinds", "notes,tasks,calendar,contacts", "--direction", "1", "--no-delete"},
        HeldRunOptions::at(loading(), [&] { editInOrganizer(id, "Alpha edited"); }));
    ASSERT_TRUE(run.held) << run.result.out;
    EXPECT_EQ(run.result.exitStatus, 0) << run.result.out << run.result.err;
    EXPECT_TRUE(hasLabel(kind->deviceLabels(world), "Alpha edited"));
    EXPECT_EQ(kind->organizerLabels(world).at(id), "Alpha edited");
    expectSettled("2");
}

// A record already read and being sent is edited by the person: the run sends what it read,
// but does not mark the row as synchronized, so the next run carries the person's edit
// instead of writing the older copy back over it.
TEST_P(PersonTest, AnEditMadeWhileTheRecordIsSentIsCarriedByTheNextRun) {
    const auto [id, oid] = pairedRecord("Beta");
    editInOrganizer(id, "Beta 2");
    const HeldRunResult run =
        syncHeld(world, options("2"),
                 HeldRunOptions::at(writingToDevice(), [&] { editInOrganizer(id, "Beta 3"); }));
    ASSERT_TRUE(run.held) << run.result.out;
    EXPECT_EQ(run.result.exitStatus, 0) << run.result.out << run.result.err;
    EXPECT_EQ(kind->organizerLabels(world).at(id), "Beta 3");

    ASSERT_EQ(world.sync(options("2")).exitStatus, 0) << world.lastRunText();
    EXPECT_EQ(kind->organizerLabels(world).at(id), "Beta 3");
    EXPECT_TRUE(hasLabel(kind->deviceLabels(world), "Beta 3"));
    EXPECT_FALSE(hasLabel(kind->deviceLabels(world), "Beta 2"));
    expectSettled("2");
}

// The handheld's copy is not written over a row the person changed since the stage read it:
// the row keeps the edit, the record counts as not synchronized, and the next run decides
// again.
TEST_P(PersonTest, AHandheldCopyIsNotWrittenOverARowChangedSinceTheRead) {
    const auto [id, oid] = pairedRecord("Gamma");
    kind->editOnDevice(world, oid, "Gamma device");
    const HeldRunResult run =
        syncHeld(world, options("0"), HeldRunOptions::at(writingToOrganizer(), [&] {
                     // The label alone, without `Modified`: the bytes
                     // tell the change.
                     kind->editInOrganizer(world, id, "Gamma person");
                 }));
    ASSERT_TRUE(run.held) << run.result.out;
    EXPECT_EQ(run.result.exitStatus, 1) << run.result.out;
    const Lines lines = run.result.outLines();
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.back(), "1 item was not synchronized");
    EXPECT_NE(
        run.result.out.find("Could not write " + kind->logName() + " item " + std::to_string(oid)),
        std::string::npos)
        << run.result.out;
    EXPECT_NE(run.result.out.find("to Quillery: the record was changed in Quillery during the run"),
              std::string::npos)
        << run.result.out;
    EXPECT_EQ(kind->organizerLabels(world).at(id), "Gamma person");
    EXPECT_TRUE(hasLabel(kind->deviceLabels(world), "Gamma device"));
}

// The same on the handheld: an item the person edits there after the run read it is not
// written over; the record counts as not synchronized and the item keeps the edit.
TEST_P(PersonTest, AnItemEditedOnTheHandheldSinceTheReadIsNotWrittenOver) {
    const auto [id, oid] = pairedRecord("Eta");
    editInOrganizer(id, "Eta 2");
    const HeldRunResult run =
        syncHeld(world, options("1"), HeldRunOptions::at(writingToDevice(), [&] {
                     kind->editOnDevice(world, oid, "Eta device");
                 }));
    ASSERT_TRUE(run.held) << run.result.out;
    EXPECT_EQ(run.result.exitStatus, 1) << run.result.out;
    EXPECT_NE(run.result.out.find("the device's item has changed since it was read"),
              std::string::npos)
        << run.result.out;
    EXPECT_EQ(run.result.outLines().back(), "1 item was not synchronized");
    EXPECT_TRUE(hasLabel(kind->deviceLabels(world), "Eta device"));
    EXPECT_FALSE(hasLabel(kind->deviceLabels(world), "Eta 2"));
    EXPECT_EQ(kind->organizerLabels(world).at(id), "Eta 2");
}

// A row deleted while the run goes on is not written again, whether the run was about to
// write the handheld's copy over it or to send it.
TEST_P(PersonTest, ARowDeletedDuringTheRunIsNotWrittenAgain) {
    const auto [inboundId, inboundOid] = pairedRecord("Delta");
    kind->editOnDevice(world, inboundOid, "Delta device");
    const auto deleteRow = [&](std::int64_t id) {
        world.execute("delete from " + kind->table() + " where ID = ?1", {id});
    };
    HeldRunResult run =
        syncHeld(world, options("0"),
                 HeldRunOptions::at(writingToOrganizer(), [&] { deleteRow(inboundId); }));
    ASSERT_TRUE(run.held) << run.result.out;
    EXPECT_EQ(run.result.exitStatus, 1) << run.result.out;
    EXPECT_FALSE(kind->organizerLabels(world).contains(inboundId));
    EXPECT_FALSE(hasLabel(kind->organizerLabels(world), "Delta device"));

    const auto [outboundId, outboundOid] = pairedRecord("Epsilon");
    editInOrganizer(outboundId, "Epsilon 2");
    run = syncHeld(world, {"--kinds", "notes,tasks,calendar,contacts", "--direction", "1"},
                   HeldRunOptions::at(loading(), [&] { deleteRow(outboundId); }));
    ASSERT_TRUE(run.held) << run.result.out;
    EXPECT_EQ(run.result.exitStatus, 0) << run.result.out;
    EXPECT_FALSE(kind->organizerLabels(world).contains(outboundId));
    EXPECT_FALSE(hasLabel(kind->deviceLabels(world), "Epsilon 2"));
}

// A record deleted after it was read and sent leaves a whole item on the handheld (paired,
// so that the next run knows it), never one without its name or fields.
TEST_P(PersonTest, ARecordDeletedWhileItIsSentLeavesAWholeItem) {
    const std::int64_t id = kind->addToOrganizer(world, "Zeta");
    const HeldRunResult run =
        syncHeld(world, options("1"), HeldRunOptions::at(writingToDevice(), [&] {
                     world.execute("delete from " + kind->table() + " where ID = ?1", {id});
                 }));
    ASSERT_TRUE(run.held) << run.result.out;
    EXPECT_EQ(run.result.exitStatus, 0) << run.result.out;
    EXPECT_TRUE(hasLabel(kind->deviceLabels(world), "Zeta"));
    EXPECT_FALSE(kind->organizerLabels(world).contains(id));
    for (const auto& [oid, label] : kind->deviceLabels(world)) {
        EXPECT_FALSE(label.empty()) << "item " << oid << " has no label";
    }
}

INSTANTIATE_TEST_SUITE_P(EveryKind, PersonTest,
                         ::testing::Values("tasks", "calendar", "contacts", "notes"));

// With the delete option, a kind that could not read every item deletes nothing on either
// side: the unread item may be the very counterpart of what would go.
TEST(PersonDeleteGuardTest, AKindWithAnUnreadItemDeletesNothing) {
    SyncWorld world;
    auto notes = notesDriver();
    notes->addToDevice(world, "Plan");
    const std::int64_t unpaired = notes->addToOrganizer(world, "Only here");
    {
        device::File file;
        ASSERT_EQ(device::createAlways(u"\\My Documents\\Plan.pwi", file), 0u);
        const std::string rtf = "{\\rtf1 not the handheld's format}";
        ASSERT_EQ(file.write(std::vector<std::uint8_t>(rtf.begin(), rtf.end())), 0u);
    }
    const ChildResult result = world.sync({"--kinds", "notes", "--direction", "0", "--delete"});
    EXPECT_EQ(result.exitStatus, 1) << world.lastRunText();
    EXPECT_NE(result.out.find("Nothing deleted in Notes: 1 item was not read or not synchronized"),
              std::string::npos)
        << result.out;
    EXPECT_TRUE(notes->organizerLabels(world).contains(unpaired));
}

// A full disk under the organizer ends the run with the error shown, and the last line still
// says what was not synchronized; freed, the next run completes without duplicates.
TEST(PersonDiskTest, AFullDiskEndsTheRunWithTheLastLineThatSaysSo) {
    SyncWorld world;
    auto tasks = tasksDriver();
    for (int i = 0; i < 400; ++i) {
        tasks->addToDevice(world, "Task" + std::to_string(i) + " " + std::string(200, 'x'));
    }
    world.closeOrganizer();
    const std::size_t size = std::filesystem::file_size(world.databasePath());
    const HeldRunResult run = syncHeld(world, {"--kinds", "tasks,contacts", "--direction", "0"},
                                       HeldRunOptions::filesUpTo(size + 8192));
    EXPECT_EQ(run.result.exitStatus, 1) << run.result.out;
    const Lines lines = run.result.outLines();
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.back(), "Not synchronized at all: Tasks, Contacts") << run.result.out;
    // The engine's own words for the write it could not make.
    EXPECT_NE(run.result.err.find("[QY Pocket PC Sync] disk"), std::string::npos) << run.result.err;

    const ChildResult freed = world.sync({"--kinds", "tasks", "--direction", "0"});
    EXPECT_EQ(freed.exitStatus, 0) << world.lastRunText();
    EXPECT_EQ(tasks->organizerLabels(world).size(), 400u);
}

}  // namespace
}  // namespace e2e
