/*
 * Checks that sync options survive the trip between a SyncOptions value and the program's registry
 * key. The fixture keeps a registry inside a temporary folder; tests either plant raw values
 * through programKey and call LoadOptions, or call SaveOptions and read the raw values back.
 * Between them they fix the defaults, the stored names and their order, and what happens to values
 * that are out of range or of the wrong type. The last test covers the identification values
 * written under the same key.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "TempFolder.h"
#include "sync/SyncOptions.h"

namespace {

class SyncOptionsTest : public ::testing::Test {
protected:
    // Opens the key that the functions under test use, so a test can plant or inspect raw values.
    // Some tests call it before anything has been saved, and the open must succeed then too.
    win::RegistryKey programKey() {
        std::optional<win::RegistryKey> key =
            registry_.openKey(win::RootKey::CurrentUser, kProgramKey, true);
        EXPECT_TRUE(key.has_value());
        return *key;
    }

    TempFolder temp_{"options"};
    // Must stay declared after temp_: members are built in declaration order, and this one takes
    // its path from the folder. Destruction runs in reverse, so the registry goes before the
    // folder.
    win::Registry registry_{temp_.path()};
};

TEST_F(SyncOptionsTest, FirstStartHasTheWindowsDefaultsAndSavingWritesAllNine) {
    SyncOptions options = LoadOptions(registry_);
    EXPECT_EQ(options, SyncOptions{});
    // The comparison above would still pass if a default changed on both sides, so the defaults
    // are also spelled out one by one.
    EXPECT_TRUE(options.syncCalendar && options.syncTasks && options.syncContacts &&
                options.syncNotes && options.closeOrganizer && options.runOrganizer);
    EXPECT_FALSE(options.deleteRecords);
    EXPECT_EQ(options.direction, SyncDirection::ToOrganizer);
    EXPECT_EQ(options.notesPath, "\\My documents\\");

    SaveOptions(registry_, options);
    win::RegistryKey key = programKey();
    for (const char* name : {"SyncCalendar", "SyncTasks", "SyncContacts", "SyncNotes",
                             "CloseOrganizer", "RunOrganizer"}) {
        EXPECT_EQ(key.readInteger(name), 1) << name;
    }
    // Flags are stored as the integers 0 and 1, and the direction as a number, with 0 for
    // ToOrganizer.
    EXPECT_EQ(key.readInteger("DeleteRecords"), 0);
    EXPECT_EQ(key.readInteger("SyncDirection"), 0);
    EXPECT_EQ(key.readString("NotesPath"), "\\My documents\\");
}

TEST_F(SyncOptionsTest, StoredValuesReplaceTheDefaults) {
    win::RegistryKey key = programKey();
    key.writeInteger("SyncNotes", 0);
    // A flag is on for a nonzero number, not just for 1, so 7 loads as true.
    key.writeInteger("DeleteRecords", 7);
    key.writeInteger("SyncDirection", 2);
    key.writeString("NotesPath", "\\Storage\\Notes");
    SyncOptions options = LoadOptions(registry_);
    EXPECT_FALSE(options.syncNotes);
    // Nothing was stored under this name, so the default stays while its neighbours are replaced.
    EXPECT_TRUE(options.syncTasks);
    EXPECT_TRUE(options.deleteRecords);
    EXPECT_EQ(options.direction, SyncDirection::Both);
    EXPECT_EQ(options.notesPath, "\\Storage\\Notes");

    SyncOptions changed = options;
    changed.syncNotes = true;
    changed.direction = SyncDirection::ToDevice;
    SaveOptions(registry_, changed);
    EXPECT_EQ(LoadOptions(registry_), changed);
}

// Each kind's flag is the one its kind is included by and is stored under its own name; a
// fresh key lists the nine values in
// the order the program has always written them.
TEST_F(SyncOptionsTest, EachKindsFlagHasItsOwnStoredName) {
    const struct {
        const char* name;
        // A pointer to member lets one loop switch and compare any of the four flags.
        bool SyncOptions::*flag;
        RecordKind kind;
    } flags[] = {
        {"SyncCalendar", &SyncOptions::syncCalendar, RecordKind::Appointments},
        {"SyncTasks", &SyncOptions::syncTasks, RecordKind::Tasks},
        {"SyncContacts", &SyncOptions::syncContacts, RecordKind::Contacts},
        {"SyncNotes", &SyncOptions::syncNotes, RecordKind::Notes},
    };
    SaveOptions(registry_, SyncOptions{});
    EXPECT_EQ(programKey().valueNames(),
              (std::vector<std::string>{"SyncCalendar", "SyncTasks", "SyncContacts", "SyncNotes",
                                        "DeleteRecords", "CloseOrganizer", "RunOrganizer",
                                        "SyncDirection", "NotesPath"}));
    // Turns off one flag per round and checks all four, so two swapped names or kinds would show
    // up. With syncTasks off, for example, only "SyncTasks" may read 0 and only the Tasks kind may
    // be left out.
    for (const auto& off : flags) {
        SyncOptions options;
        options.*off.flag = false;
        for (const auto& flag : flags) {
            EXPECT_EQ(options.includes(flag.kind), flag.flag != off.flag)
                << off.name << " " << flag.name;
        }
        // Saves over the previous round's values, so the flag that was off last time must be
        // written back as 1, not merely left alone.
        SaveOptions(registry_, options);
        for (const auto& flag : flags) {
            EXPECT_EQ(programKey().readInteger(flag.name), flag.flag == off.flag ? 0 : 1)
                << off.name << " " << flag.name;
        }
        EXPECT_EQ(LoadOptions(registry_), options) << off.name;
    }
}

TEST_F(SyncOptionsTest, UnusableStoredValuesKeepTheCurrentOnes) {
    win::RegistryKey key = programKey();
    // Direction 5 is not accepted, so loading keeps ToOrganizer; the save further down then
    // replaces the stored 5 with 0.
    key.writeInteger("SyncDirection", 5);
    key.writeString("NotesPath", "");
    SyncOptions options = LoadOptions(registry_);
    EXPECT_EQ(options.direction, SyncDirection::ToOrganizer);
    EXPECT_EQ(options.notesPath, "\\My documents\\");
    SaveOptions(registry_, options);
    EXPECT_EQ(programKey().readInteger("SyncDirection"), 0);
    EXPECT_EQ(programKey().readString("NotesPath"), "\\My documents\\");
}

TEST_F(SyncOptionsTest, AValueOfAnotherTypeIsAnError) {
    // Text is not converted even when it spells a number. Unlike an out-of-range integer, which
    // falls back quietly, a value of the wrong type makes the whole load throw.
    programKey().writeString("SyncTasks", "1");
    EXPECT_THROW(LoadOptions(registry_), win::RegistryError);
}

TEST_F(SyncOptionsTest, IdentificationNamesTheProgramFile) {
    // The path given here is stored unchanged under "File", while the program name and version
    // come from the function itself.
    WriteIdentification(registry_, "/opt/deskbridge/deskbridge");
    win::RegistryKey key = programKey();
    EXPECT_EQ(key.readString("Program"), "QY Pocket PC Sync");
    EXPECT_EQ(key.readString("Version"), "4.0");
    EXPECT_EQ(key.readString("File"), "/opt/deskbridge/deskbridge");
}

}  // namespace
