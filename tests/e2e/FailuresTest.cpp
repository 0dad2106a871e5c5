// What a run does when part of it fails: a handheld without a readable name, an item that
// cannot be read, a setting of the organizer that is missing. Nothing is decided from what
// could not be had, and the last line and the exit status say what did not travel.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "KindDrivers.h"
#include "SyncWorld.h"
#include "common/StorageCapacity.h"
#include "platform/device/FileSystem.h"

namespace e2e {
namespace {

using Lines = std::vector<std::string>;

// Every pair is kept under the handheld's name: without one, the run touches nothing.
TEST(FailuresTest, AHandheldWhoseNameCannotBeReadEndsTheRunBeforeAnyStage) {
    SyncWorld world;
    tasksDriver()->addToOrganizer(world, "Stays put");
    ASSERT_TRUE(device::registry()
                    .openKey(win::RootKey::LocalMachine, "Ident", false)
                    ->deleteValue("Name"));

    ChildResult result = world.sync({"--direction", "1", "--delete"});
    EXPECT_EQ(result.exitStatus, 1);
    EXPECT_EQ(result.outLines(),
              (Lines{"Connecting to device...", "The handheld's name cannot be read",
                     "Disconnecting...", "Unable connect to device"}))
        << world.lastRunText();
    EXPECT_FALSE(world.tableExists("sync_data"));
    EXPECT_TRUE(tasksDriver()->deviceLabels(world).empty());
}

// A note whose body cannot be decoded is a failed read, not an empty note: its organizer
// counterpart is neither deleted nor written over, its pair stays, and the run says so.
TEST(FailuresTest, AnItemThatCannotBeReadKeepsItsCounterpartAndItsPair) {
    SyncWorld world;
    auto notes = notesDriver();
    const std::int32_t oid = notes->addToDevice(world, "Plan");
    ASSERT_EQ(world.sync({"--kinds", "notes", "--direction", "0"}).exitStatus, 0)
        << world.lastRunText();
    const std::int64_t id = idOf(notes->organizerLabels(world), "Plan");
    {
        device::File file;
        ASSERT_EQ(device::createAlways(u"\\My Documents\\Plan.pwi", file), 0u);
        const std::string rtf = "{\\rtf1 not the handheld's format}";
        ASSERT_EQ(file.write(std::vector<std::uint8_t>(rtf.begin(), rtf.end())), 0u);
    }
    const auto pairs = world.dump("select * from sync_data");

    for (const char* direction : {"0", "2"}) {
        ChildResult result = world.sync({"--kinds", "notes", "--direction", direction, "--delete"});
        EXPECT_EQ(result.exitStatus, 1) << world.lastRunText();
        const Lines lines = result.outLines();
        ASSERT_GE(lines.size(), 3u);
        EXPECT_EQ(lines[2], "Could not read Notes item " + std::to_string(oid) +
                                ": its content cannot be converted");
        EXPECT_EQ(lines.back(), "1 item was not synchronized");
        EXPECT_EQ(notes->organizerLabels(world), (OrganizerLabels{{id, "Plan"}}));
        EXPECT_EQ(world.dump("select * from sync_data"), pairs);
    }
}

// A record the handheld did not store gets no pair and stays unsynchronized: the next run
// tries it again rather than taking the handheld's silence for its copy.
TEST(FailuresTest, ARecordTheHandheldDidNotStoreGetsNoPair) {
    SyncWorld world;
    auto notes = notesDriver();
    const std::int64_t id = world.insert("notes", {{"Type", "1"}, {"Title", "a/b"}});
    notes->addToOrganizer(world, "Fine");

    for (int run = 0; run < 2; ++run) {
        ChildResult result = world.sync({"--kinds", "notes", "--direction", "1"});
        EXPECT_EQ(result.exitStatus, 1) << world.lastRunText();
        EXPECT_EQ(result.outLines().back(), "1 item was not synchronized");
        EXPECT_NE(result.out.find("Could not write Notes record " + std::to_string(id) +
                                  " \"a/b\" to the device"),
                  std::string::npos)
            << result.out;
        EXPECT_FALSE(world.pairOf(3, id));
        EXPECT_EQ(world.pairs(3).size(), 1u);
    }
}

// A handheld whose storage is full: every note write fails alone with the system's text and
// leaves no file behind (no empty note, nothing listed); once there is room, the next run
// writes each note once, under its own title.
TEST(FailuresTest, AFullHandheldLeavesNoEmptyNoteAndTheNextRunWritesEachNoteOnce) {
    SyncWorld world;
    auto notes = notesDriver();
    for (const char* label : {"One", "Two", "Three"}) {
        notes->addToOrganizer(world, label);
    }
    common::setStorageCapacity(world.handheldRoot(),
                               common::usedStorageBytes(world.handheldRoot(), true));

    ChildResult full = world.sync({"--kinds", "notes", "--direction", "1"});
    EXPECT_EQ(full.exitStatus, 1) << world.lastRunText();
    EXPECT_EQ(full.outLines().back(), "3 items were not synchronized");
    EXPECT_NE(full.out.find("to the device: There is not enough space on the disk."),
              std::string::npos)
        << full.out;
    EXPECT_TRUE(notes->deviceLabels(world).empty());
    EXPECT_EQ(
        std::distance(
            std::filesystem::directory_iterator(world.handheldRoot() / "fs" / "My Documents"), {}),
        0);
    EXPECT_TRUE(world.pairs(3).empty());

    common::setStorageCapacity(world.handheldRoot(), std::nullopt);
    ChildResult room = world.sync({"--kinds", "notes", "--direction", "1"});
    EXPECT_EQ(room.exitStatus, 0) << world.lastRunText();
    std::vector<std::string> labels;
    for (const auto& [oid, label] : notes->deviceLabels(world)) {
        labels.push_back(label);
    }
    std::sort(labels.begin(), labels.end());
    EXPECT_EQ(labels, (std::vector<std::string>{"One", "Three", "Two"}));
    EXPECT_EQ(world.pairs(3).size(), 3u);
}

// Without the ink converter no note body can cross either way: the notes stage stays out,
// says why, and the other kinds travel.
TEST(FailuresTest, WithoutTheInkConverterTheNotesStageDoesNotRun) {
    SyncWorld world;
    world.key(win::RootKey::ClassesRoot, kConverterClassKey)
        .writeString("", (world.registryFolder() / "nowhere" / "richink.so").string());
    notesDriver()->addToDevice(world, "Plan");
    notesDriver()->addToOrganizer(world, "Ideas");
    tasksDriver()->addToDevice(world, "Call");

    ChildResult result = world.sync({"--kinds", "notes,tasks", "--direction", "2"});
    EXPECT_EQ(result.exitStatus, 1) << world.lastRunText();
    const Lines lines = result.outLines();
    ASSERT_GE(lines.size(), 2u);
    EXPECT_EQ(lines[1], "Notes are not synchronized: the ink converter (richink.so) cannot be "
                        "loaded");
    EXPECT_EQ(lines.back(), "Not synchronized at all: Notes");
    EXPECT_EQ(notesDriver()->organizerLabels(world).size(), 1u);
    EXPECT_EQ(notesDriver()->deviceLabels(world).size(), 1u);
    EXPECT_EQ(tasksDriver()->organizerLabels(world).size(), 1u);
}

// A missing birthday reminder time is reported once and taken as midnight; it keeps no kind
// from travelling.
TEST(FailuresTest, AMissingBirthdayReminderTimeIsReportedOnceAndTheRunGoesOn) {
    SyncWorld world;
    ASSERT_TRUE(world.key(win::RootKey::CurrentUser,
                          std::string(kOrganizerKey) + "\\Options\\Preferences\\Contacts")
                    .deleteValue("ReminderTime"));
    contactsDriver()->addToDevice(world, "Miller");

    ChildResult result = world.sync({"--kinds", "contacts,notes", "--direction", "0"});
    EXPECT_EQ(result.exitStatus, 0) << world.lastRunText();
    EXPECT_EQ(result.outLines().back(), "Done");
    EXPECT_EQ(std::count(result.err.begin(), result.err.end(), '\n'), 1) << result.err;
    EXPECT_NE(result.err.find("ReminderTime"), std::string::npos) << result.err;
    EXPECT_EQ(contactsDriver()->organizerLabels(world).size(), 1u);
}

}  // namespace
}  // namespace e2e
