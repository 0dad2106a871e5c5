// A synchronization run as a whole: the order of its stages, its log, the pairing of equal
// items on a first run, the timestamp rules over many pairs, and how each failure ends it.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "KindDrivers.h"
#include "SyncWorld.h"

namespace e2e {
namespace {

using Lines = std::vector<std::string>;

Lines stageLines(const std::string& kind, bool toOrganizer, bool toDevice) {
    Lines lines{"Loading " + kind + " from device...", "Loading " + kind + " from Quillery..."};
    if (toOrganizer) {
        lines.push_back("Writing " + kind + " to Quillery...");
    }
    if (toDevice) {
        lines.push_back("Writing " + kind + " to Device...");
    }
    return lines;
}

Lines concat(std::initializer_list<Lines> parts) {
    Lines all;
    for (const Lines& part : parts) {
        all.insert(all.end(), part.begin(), part.end());
    }
    return all;
}

const Lines kConnecting{"Connecting to device..."};
const Lines kEnd{"Disconnecting...", "Done"};

TEST(RunTest, StagesRunNotesTasksCalendarContactsWhateverTheOrderAsked) {
    SyncWorld world;
    ChildResult result =
        world.sync({"--kinds", "contacts,calendar,tasks,notes", "--direction", "2"});
    EXPECT_EQ(result.exitStatus, 0);
    EXPECT_EQ(
        result.outLines(),
        concat({kConnecting, stageLines("Notes", true, true), stageLines("Tasks", true, true),
                stageLines("Appointments", true, true), stageLines("Contacts", true, true), kEnd}))
        << world.lastRunText();
    // Without a terminal there is no progress bar, and nothing went wrong.
    EXPECT_EQ(result.err, "");
}

TEST(RunTest, OnlyTheChosenKindsRunEachWithTheLinesOfItsDirection) {
    SyncWorld world;
    EXPECT_EQ(world.sync({"--kinds", "contacts", "--direction", "1"}).outLines(),
              concat({kConnecting, stageLines("Contacts", false, true), kEnd}));
    EXPECT_EQ(world.sync({"--kinds", "calendar,notes", "--direction", "0"}).outLines(),
              concat({kConnecting, stageLines("Notes", true, false),
                      stageLines("Appointments", true, false), kEnd}));
}

// Identical items on both sides pair by equivalence: nothing travels, and the pair is stored.
// So an edit in the organizer afterwards travels as an edit: one item on each side, not two.
TEST(RunTest, IdenticalItemsPairAndTheirPairIsStoredSoAnEditTravelsAsAnEdit) {
    SyncWorld world;
    auto drivers = allDrivers();
    std::vector<std::int64_t> ids;
    for (auto& kind : drivers) {
        kind->addToDevice(world, "Alike");
        ids.push_back(kind->addToOrganizer(world, "Alike"));
    }
    ASSERT_EQ(world.sync({"--direction", "2"}).exitStatus, 0) << world.lastRunText();
    for (auto& kind : drivers) {
        EXPECT_EQ(kind->organizerLabels(world).size(), 1u) << kind->option();
        EXPECT_EQ(kind->deviceLabels(world).size(), 1u) << kind->option();
        EXPECT_EQ(world.pairs(kind->recType()).size(), 1u) << kind->option();
    }

    for (std::size_t i = 0; i < drivers.size(); ++i) {
        drivers[i]->editInOrganizer(world, ids[i], "Alike, edited");
        world.touch(drivers[i]->table(), ids[i]);
    }
    ASSERT_EQ(world.sync({"--direction", "2"}).exitStatus, 0) << world.lastRunText();
    for (std::size_t i = 0; i < drivers.size(); ++i) {
        KindDriver& kind = *drivers[i];
        EXPECT_EQ(kind.organizerLabels(world), (OrganizerLabels{{ids[i], "Alike, edited"}}))
            << kind.option();
        DeviceLabels device = kind.deviceLabels(world);
        ASSERT_EQ(device.size(), 1u) << kind.option();
        EXPECT_EQ(device.begin()->second, "Alike, edited") << kind.option();
        EXPECT_EQ(world.pairs(kind.recType()).size(), 1u) << kind.option();
    }
}

// The unchanged rule looks at every row of its result: fifty pairs edited only on the
// handheld are none of them sent back with "Quillery => Pocket PC".
TEST(RunTest, FiftyUnchangedPairsAreNotSentToTheHandheld) {
    SyncWorld world;
    auto tasks = tasksDriver();
    std::vector<std::int32_t> oids;
    for (int i = 0; i < 50; ++i) {
        oids.push_back(tasks->addToDevice(world, "Task " + std::to_string(i)));
    }
    ASSERT_EQ(world.sync({"--kinds", "tasks", "--direction", "0"}).exitStatus, 0)
        << world.lastRunText();
    ASSERT_EQ(world.pairs(1).size(), 50u);
    for (std::size_t i = 0; i < oids.size(); ++i) {
        tasks->editOnDevice(world, oids[i], "Task " + std::to_string(i) + " on the handheld");
    }
    const DeviceLabels device = tasks->deviceLabels(world);
    const auto pairs = world.dump("select * from sync_data order by id");

    ChildResult result = world.sync({"--kinds", "tasks", "--direction", "1"});
    EXPECT_EQ(result.exitStatus, 0) << world.lastRunText();
    EXPECT_EQ(tasks->deviceLabels(world), device);
    EXPECT_EQ(world.dump("select * from sync_data order by id"), pairs);
}

TEST(RunTest, TwoHandheldItemsEquivalentToOneRecordBothPairWithIt) {
    SyncWorld world;
    auto tasks = tasksDriver();
    tasks->addToDevice(world, "Twin");
    tasks->addToDevice(world, "Twin");
    tasks->addToOrganizer(world, "Twin");
    ASSERT_EQ(world.sync({"--kinds", "tasks", "--direction", "2"}).exitStatus, 0)
        << world.lastRunText();
    EXPECT_EQ(tasks->organizerLabels(world).size(), 1u);
    EXPECT_EQ(tasks->deviceLabels(world).size(), 2u);
    EXPECT_EQ(world.pairs().size(), 1u);
}

// Both rules compare strictly: a record changed at the very moment its pair was stored is in
// neither result, so "Both" writes it in both directions in one stage. The organizer takes
// the handheld's version, the handheld the organizer's as it was loaded, and the pair ends
// with the outbound write.
TEST(RunTest, ARecordChangedAtTheMomentOfItsPairTravelsBothWays) {
    SyncWorld world;
    auto tasks = tasksDriver();
    const std::int32_t oid = tasks->addToDevice(world, "Moment");
    ASSERT_EQ(world.sync({"--kinds", "tasks", "--direction", "0"}).exitStatus, 0);
    const std::int64_t id = idOf(tasks->organizerLabels(world), "Moment");
    tasks->editOnDevice(world, oid, "Moment, on the handheld");
    tasks->editInOrganizer(world, id, "Moment, in the organizer");
    world.execute("update tasks set Modified = (select sync_date from sync_data) where ID = ?1",
                  {id});

    ASSERT_EQ(world.sync({"--kinds", "tasks", "--direction", "2"}).exitStatus, 0);
    EXPECT_EQ(tasks->organizerLabels(world), (OrganizerLabels{{id, "Moment, on the handheld"}}));
    DeviceLabels device = tasks->deviceLabels(world);
    ASSERT_EQ(device.size(), 1u);
    EXPECT_EQ(device.begin()->second, "Moment, in the organizer");
    ASSERT_EQ(world.pairs().size(), 1u);
    EXPECT_EQ(world.pairs()[0].direction, 1);
    EXPECT_EQ(world.pairs()[0].oid, device.begin()->first);
}

// A dry run decides with the pairs as they are, forgetting those whose item has gone, and
// then leaves the mapping table as it found it.
TEST(RunTest, ADryRunCountsDeletionsAndForgetsNoPair) {
    SyncWorld world;
    auto tasks = tasksDriver();
    const std::int32_t oid = tasks->addToDevice(world, "Gone soon");
    ASSERT_EQ(world.sync({"--kinds", "tasks", "--direction", "0"}).exitStatus, 0);
    {
        SyncWorld::Store store;
        ASSERT_EQ(store.find(poom::kFolderTasks, oid)->Delete(), common::S_OK);
    }
    const auto pairs = world.dump("select * from sync_data");
    const auto rows = world.dump("select * from tasks");

    ChildResult dry = world.sync({"--kinds", "tasks", "--direction", "0", "--delete", "--dry-run"});
    EXPECT_EQ(dry.exitStatus, 0) << world.lastRunText();
    EXPECT_EQ(dry.outLines().back(),
              "Tasks: to Quillery 0 added, 0 replaced, 1 deleted; to Pocket PC 0 added, 0 "
              "replaced, 0 deleted");
    EXPECT_EQ(world.dump("select * from sync_data"), pairs);
    EXPECT_EQ(world.dump("select * from tasks"), rows);

    ASSERT_EQ(world.sync({"--kinds", "tasks", "--direction", "0", "--delete"}).exitStatus, 0);
    EXPECT_TRUE(tasks->organizerLabels(world).empty());
    EXPECT_TRUE(world.pairs().empty());
}

TEST(RunTest, AMissingNotesFolderEndsOnlyTheNotesStage) {
    SyncWorld world;
    tasksDriver()->addToDevice(world, "Still synchronized");
    ChildResult result = world.sync(
        {"--kinds", "notes,tasks", "--direction", "0", "--notes-folder", "\\No such folder\\"});
    // The run goes on, but its last line and status say that the notes did not travel.
    EXPECT_EQ(result.exitStatus, 1);
    EXPECT_EQ(
        result.outLines(),
        concat(
            {kConnecting,
             {"Loading Notes from device...", "The system cannot find the path specified."},
             stageLines("Tasks", true, false),
             {"Disconnecting...", "Tasks: 1 added to Quillery", "Not synchronized at all: Notes"}}))
        << world.lastRunText();
    EXPECT_EQ(tasksDriver()->organizerLabels(world).size(), 1u);
}

// A handheld whose device library has gone cannot list anything: the Notes stage ends, the
// Tasks stage ends the run after "Disconnecting...", the later stages never start, and the
// last line names every kind that did not travel.
TEST(RunTest, AHandheldThatCannotListItsTasksEndsTheRun) {
    SyncWorld world;
    calendarDriver()->addToOrganizer(world, "Never sent");
    std::filesystem::remove(world.handheldRoot() / "fs" / "SDMMC" / "cebridge.dll");

    ChildResult result = world.sync({"--direction", "2"});
    EXPECT_EQ(result.exitStatus, 1);
    const std::string error = "The specified module could not be found.";
    EXPECT_EQ(result.outLines(),
              concat({kConnecting,
                      {"Loading Notes from device...", error},
                      {"Loading Tasks from device...", error, "Disconnecting..."},
                      {"Not synchronized at all: Notes, Tasks, Appointments, Contacts"}}))
        << world.lastRunText();
    EXPECT_EQ(result.err, "");

    ChildResult tasksFirst = world.sync({"--kinds", "tasks,calendar,contacts"});
    EXPECT_EQ(tasksFirst.outLines(),
              concat({kConnecting,
                      {"Loading Tasks from device...", error, "Disconnecting...",
                       "Not synchronized at all: Tasks, Appointments, Contacts"}}));
    EXPECT_TRUE(world.pairs().empty());
}

TEST(RunTest, AHandheldOutOfItsCradleEndsTheRunBeforeTheDatabaseIsOpened) {
    SyncWorld world;
    world.unplug();
    ChildResult result = world.sync({});
    EXPECT_EQ(result.exitStatus, 1);
    EXPECT_EQ(result.outLines(), (Lines{"Connecting to device...", "Connection failed...",
                                        "Unable connect to device"}));
    EXPECT_FALSE(world.tableExists("sync_data"));
}

TEST(RunTest, NoKindChosenEndsTheRunAtOnce) {
    SyncWorld world;
    win::RegistryKey options = world.programOptions();
    for (const char* kind : {"SyncCalendar", "SyncTasks", "SyncContacts", "SyncNotes"}) {
        options.writeInteger(kind, 0);
    }
    ChildResult result = world.sync({});
    EXPECT_EQ(result.exitStatus, 1);
    EXPECT_EQ(result.outLines(), Lines{"No databases selected for synchronization"});
    EXPECT_FALSE(world.tableExists("sync_data"));
}

// An error of the database layer in the middle of a stage ends the run: it goes to the
// standard error box, the log ends with the kinds that were not synchronized, and the handheld
// is free for the next run.
TEST(RunTest, ADatabaseErrorInAStageEndsTheRunAndTheNextRunWorks) {
    SyncWorld world;
    auto tasks = tasksDriver();
    tasks->addToDevice(world, "From the handheld");
    tasks->addToOrganizer(world, "To be deleted");
    world.execute("drop table attachments");

    ChildResult failed = world.sync({"--kinds", "tasks,calendar", "--direction", "0", "--delete"});
    EXPECT_EQ(failed.exitStatus, 1);
    EXPECT_EQ(failed.outLines(), concat({kConnecting,
                                         stageLines("Tasks", true, false),
                                         {"Disconnecting...", "Tasks: 1 added to Quillery",
                                          "Not synchronized at all: Tasks, Appointments"}}));
    EXPECT_EQ(failed.err.rfind("[QY Pocket PC Sync] ", 0), 0u) << failed.err;
    EXPECT_NE(failed.err.find("attachments"), std::string::npos) << failed.err;

    // The handheld's task had come over with its pair; the deletion failed whole, the task
    // and its attachments both kept, so the next run finds nothing more to write.
    ChildResult next = world.sync({"--kinds", "tasks,calendar", "--direction", "0"});
    EXPECT_EQ(next.exitStatus, 0) << world.lastRunText();
    OrganizerLabels organizer = tasks->organizerLabels(world);
    ASSERT_EQ(organizer.size(), 2u);
    idOf(organizer, "From the handheld");
    idOf(organizer, "To be deleted");
    EXPECT_EQ(world.pairs(1).size(), 1u);
}

}  // namespace
}  // namespace e2e
