// deskbridge-cli as a program: its command line, the start-up checks, the single instance,
// the saved options and the flags that replace them, and the database password.

#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "KindDrivers.h"
#include "SyncWorld.h"
#include "platform/win/NamedMutex.h"

namespace e2e {
namespace {

using Lines = std::vector<std::string>;

const Lines kNoDatabase{"Connecting to device...", "OpenDatabase failed"};

TEST(CliTest, AMalformedCommandLineIsAUsageError) {
    SyncWorld world;
    const std::vector<std::vector<std::string>> commandLines{
        {},
        {"status"},
        {"sync", "--direction", "3"},
        {"sync", "--direction"},
        {"sync", "--kinds", "notes,mail"},
        {"sync", "--sideways"},
        {"sync", "/pass=late"},
        {"sync", "--list"},
    };
    for (const auto& arguments : commandLines) {
        ChildResult result = world.runCli(arguments);
        EXPECT_EQ(result.exitStatus, 2) << testing::PrintToString(arguments);
        EXPECT_EQ(result.out, "") << testing::PrintToString(arguments);
        EXPECT_EQ(result.err.rfind("deskbridge-cli: ", 0), 0u) << result.err;
    }
    EXPECT_FALSE(world.tableExists("sync_data"));
}

// The start-up checks of the window, with its messages as "[caption] text" lines.
TEST(CliTest, AMissingOrganizerOrDatabaseStopsTheProgramWithItsStartUpMessage) {
    SyncWorld world;
    std::filesystem::rename(world.databasePath(), world.databasePath().string() + ".away");
    ChildResult noDatabase = world.sync({});
    EXPECT_EQ(noDatabase.exitStatus, 2);
    EXPECT_EQ(noDatabase.out, "");
    EXPECT_EQ(noDatabase.err,
              "[QY Pocket PC Sync] Cannot find Quillery database. To fix this problem, please run "
              "QY Pocket PC Sync using the \"Tools - Synchronization with Pocket PC\" Quillery "
              "main menu item.\n");

    // A box is one line on standard error: its line break reads as blanks there.
    std::filesystem::remove(world.programFile());
    ChildResult noOrganizer = world.sync({});
    EXPECT_EQ(noOrganizer.exitStatus, 2);
    EXPECT_EQ(noOrganizer.out, "");
    EXPECT_EQ(noOrganizer.err,
              "[QY Pocket PC Sync] Cannot find Quillery. Make sure that Quillery Professional "
              "v4.0 or later is installed on your computer.  If Quillery is installed, please "
              "run QY Pocket PC Sync using the \"Tools - Synchronization with Pocket PC\" "
              "Quillery main menu item.\n");
}

TEST(CliTest, ASecondInstanceRefusesToRun) {
    SyncWorld world;
    const char* saved = ::getenv("XDG_RUNTIME_DIR");
    const std::optional<std::string> previous =
        saved ? std::optional<std::string>(saved) : std::nullopt;
    ::setenv("XDG_RUNTIME_DIR", world.runtimeFolder().c_str(), 1);
    {
        std::optional<win::NamedMutex> running =
            win::NamedMutex::tryAcquire("QY_deskbridge_Mutex_24002");
        ASSERT_TRUE(running);
        ChildResult refused = world.sync({});
        EXPECT_EQ(refused.exitStatus, 2);
        EXPECT_EQ(refused.out, "");
        EXPECT_NE(refused.err.find("another instance"), std::string::npos) << refused.err;
        EXPECT_FALSE(world.tableExists("sync_data"));
    }
    if (previous) {
        ::setenv("XDG_RUNTIME_DIR", previous->c_str(), 1);
    } else {
        ::unsetenv("XDG_RUNTIME_DIR");
    }
    // Once the other instance has gone, the program runs.
    EXPECT_EQ(world.sync({"--kinds", "tasks"}).exitStatus, 0) << world.lastRunText();
}

// Every value of the program's key, for telling whether a run saved anything.
std::map<std::string, std::string> savedOptions(SyncWorld& world) {
    std::map<std::string, std::string> values;
    win::RegistryKey key = world.programOptions();
    for (const std::string& name : key.valueNames()) {
        std::optional<win::RegistryValue> value = key.queryValue(name);
        values[name] = value ? std::string(value->data.begin(), value->data.end()) : "";
    }
    return values;
}

TEST(CliTest, SavedOptionsRunUnlessAFlagReplacesThemForThisRunOnly) {
    SyncWorld world;
    {
        win::RegistryKey options = world.programOptions();
        options.writeInteger("SyncCalendar", 0);
        options.writeInteger("SyncTasks", 1);
        options.writeInteger("SyncContacts", 0);
        options.writeInteger("SyncNotes", 0);
        options.writeInteger("SyncDirection", 1);
        options.writeInteger("DeleteRecords", 1);
        options.writeString("NotesPath", "\\No such folder\\");
    }
    const auto saved = savedOptions(world);
    auto tasks = tasksDriver();
    tasks->addToDevice(world, "Handheld only");
    tasks->addToOrganizer(world, "Organizer only");

    // With the options of the window, replaced by flags: the kinds, the direction, the delete
    // option and the notes folder.
    ChildResult flagged = world.sync({"--kinds", "notes,tasks", "--direction", "0", "--no-delete",
                                      "--notes-folder", "\\My documents\\"});
    EXPECT_EQ(flagged.exitStatus, 0) << world.lastRunText();
    EXPECT_EQ(flagged.outLines(),
              (Lines{"Connecting to device...", "Loading Notes from device...",
                     "Loading Notes from Quillery...", "Writing Notes to Quillery...",
                     "Loading Tasks from device...", "Loading Tasks from Quillery...",
                     "Writing Tasks to Quillery...", "Disconnecting...",
                     "Tasks: 1 added to Quillery", "Done"}));
    EXPECT_EQ(tasks->organizerLabels(world).size(), 2u);
    EXPECT_EQ(tasks->deviceLabels(world).size(), 1u);
    EXPECT_EQ(savedOptions(world), saved);

    // With the saved options alone: tasks only, to the handheld, deleting there what has no
    // counterpart in the organizer.
    tasks->addToDevice(world, "Handheld only, later");
    ChildResult plain = world.sync({});
    EXPECT_EQ(plain.exitStatus, 0) << world.lastRunText();
    EXPECT_EQ(plain.outLines(), (Lines{"Connecting to device...", "Loading Tasks from device...",
                                       "Loading Tasks from Quillery...",
                                       "Writing Tasks to Device...", "Disconnecting...",
                                       "Tasks: 1 added to the Pocket PC, 1 deleted from the "
                                       "Pocket PC",
                                       "Done"}));
    DeviceLabels device = tasks->deviceLabels(world);
    EXPECT_EQ(device.size(), 2u);
    oidOf(device, "Organizer only");
    oidOf(device, "Handheld only");
    EXPECT_EQ(savedOptions(world), saved);
}

// With a settings file beside the organizer's program, the database is the one it names,
// whatever the registry says.
TEST(CliTest, TheOrganizersSettingsFileNamesTheDatabase) {
    SyncWorld world;
    const std::filesystem::path other = world.databasePath().parent_path() / "other.qdb";
    db::Connection::createDatabase(other);
    {
        db::Connection connection;
        connection.setConnectionText("Provider=Microsoft.Jet.OLEDB.4.0;Data Source=" +
                                     db::quoteConnectionValue(other.string()));
        connection.open();
        quillery::createQuilleryTables(connection);
    }
    std::ofstream(world.programFile().parent_path() / "quillery.ini")
        << "[Databases]\nDefaultDatabase=Second\nSecond=" << other.string() << "\n";
    tasksDriver()->addToDevice(world, "Into the other file");

    ASSERT_EQ(world.sync({"--kinds", "tasks"}).exitStatus, 0) << world.lastRunText();
    EXPECT_TRUE(tasksDriver()->organizerLabels(world).empty());
    EXPECT_FALSE(world.tableExists("sync_data"));
    db::Connection connection;
    connection.setConnectionText("Provider=Microsoft.Jet.OLEDB.4.0;Data Source=" +
                                 db::quoteConnectionValue(other.string()));
    connection.open();
    db::Query query(connection);
    query.setText("select Title from tasks");
    query.open();
    ASSERT_EQ(query.recordCount(), 1u);
    EXPECT_EQ(query.text("Title"), "Into the other file");
}

// The password: as the organizer passes it, as a script pipes it, and without either when no
// one can be asked. It is never printed.
TEST(CliTest, TheDatabasePasswordComesFromTheFirstArgumentOrStandardInput) {
    const std::string password = "se;cr\"et";
    SyncWorld world(SyncWorld::Options{password});
    struct Case {
        std::vector<std::string> arguments;
        std::optional<std::string> input;
        bool opens;
    };
    const std::vector<Case> cases{
        {{"/pass=" + password, "sync"}, std::nullopt, true},
        {{"sync", "--password-stdin"}, password + "\n", true},
        {{"/pass=wrong", "sync", "--password-stdin"}, password + "\n", true},
        {{"/pass=wrong", "sync"}, std::nullopt, false},
        {{"sync", "--password-stdin"}, "wrong\n" + password + "\n", false},
        {{"sync"}, std::nullopt, false},
        {{"/pass=", "sync"}, std::nullopt, false},
    };
    for (const Case& c : cases) {
        std::vector<std::string> arguments = c.arguments;
        arguments.insert(arguments.end(), {"--kinds", "tasks"});
        ChildResult result = world.runCli(arguments, c.input);
        const std::string which = testing::PrintToString(c.arguments);
        if (c.opens) {
            EXPECT_EQ(result.exitStatus, 0) << which << world.lastRunText();
            EXPECT_EQ(result.outLines().back(), "Done") << which;
        } else {
            EXPECT_EQ(result.exitStatus, 1) << which;
            EXPECT_EQ(result.outLines(), kNoDatabase) << which << world.lastRunText();
        }
        EXPECT_EQ(result.out.find("se;cr"), std::string::npos) << which;
        EXPECT_EQ(result.err.find("se;cr"), std::string::npos) << which;
    }
}

// On a terminal the password is asked there, without echo, as often as it is wrong; an empty
// answer cancels.
TEST(CliTest, ThePasswordIsAskedOnTheTerminalWithoutEcho) {
    const std::string password = "open sesame";
    SyncWorld world(SyncWorld::Options{password});
    ChildResult asked = world.runCliOnTerminal({"sync", "--kinds", "tasks"}, {"not it", password});
    EXPECT_EQ(asked.exitStatus, 0) << world.lastRunText();
    EXPECT_EQ(asked.outLines().back(), "Done");
    const std::string prompt = "Database is password protected.\r\nEnter password: ";
    EXPECT_EQ(asked.err.find(prompt + "\r\nThe password is incorrect. Access denied.\r\n" + prompt +
                             "\r\n"),
              0u)
        << asked.err;
    EXPECT_EQ(asked.err.find("not it"), std::string::npos);
    EXPECT_EQ(asked.err.find(password), std::string::npos);

    ChildResult cancelled = world.runCliOnTerminal({"sync", "--kinds", "tasks"}, {""});
    EXPECT_EQ(cancelled.exitStatus, 1);
    EXPECT_EQ(cancelled.outLines(), kNoDatabase);
}

// A handheld that stops answering in the middle of a run (stopped here while the program
// waits for the password, after it has connected) fails the next call at the call's time
// limit, and the run ends as on a lost connection instead of hanging.
TEST(CliTest, AHandheldThatStopsAnsweringEndsTheRunAtTheCallLimit) {
    const std::string password = "open sesame";
    SyncWorld world(SyncWorld::Options{password});
    tasksDriver()->addToDevice(world, "A task");
    ::setenv("DESKBRIDGE_DEVICE_TIMEOUT", "2", 1);
    auto started = std::chrono::steady_clock::now();
    ChildResult result = world.runCliOnTerminal({"sync", "--kinds", "tasks"}, {password},
                                                [&world] { world.signalHandheld(SIGSTOP); });
    auto took = std::chrono::steady_clock::now() - started;
    ::unsetenv("DESKBRIDGE_DEVICE_TIMEOUT");
    world.signalHandheld(SIGCONT);
    EXPECT_EQ(result.exitStatus, 1) << world.lastRunText();
    EXPECT_NE(result.out.find("This operation returned because the timeout period expired."),
              std::string::npos)
        << world.lastRunText();
    EXPECT_NE(result.outLines().back(), "Done");
    // Well below the sixty seconds a call may take when no limit is set.
    EXPECT_LT(took, std::chrono::seconds(30));
    EXPECT_TRUE(world.pairs().empty());
}

// The progress bar goes to standard error when that is a terminal, and is wiped at the end;
// the log on standard output stays clean.
TEST(CliTest, TheProgressBarIsDrawnOnATerminalOnly) {
    SyncWorld world;
    tasksDriver()->addToDevice(world, "A task");
    ChildResult result = world.runCliOnTerminal({"sync", "--kinds", "tasks"});
    EXPECT_EQ(result.exitStatus, 0) << world.lastRunText();
    EXPECT_NE(result.err.find("\r  0 % "), std::string::npos) << result.err;
    EXPECT_EQ(result.err.substr(result.err.size() - 8), "\r      \r");
    EXPECT_EQ(result.out.find('%'), std::string::npos);
}

// A dry run's plan for scripts: with --json, standard output holds the JSON document alone
// and the log goes to standard error; with --list the log stays on standard output, and the
// plan's lines follow the count lines. Nothing is written either way.
TEST(CliTest, ADryRunsPlanAsJsonIsAloneOnStandardOutput) {
    SyncWorld world;
    auto tasks = tasksDriver();
    tasks->addToDevice(world, "From the handheld");
    const std::vector<std::string> dryRun{"--kinds", "tasks", "--direction", "2", "--dry-run"};

    std::vector<std::string> asJson = dryRun;
    asJson.push_back("--json");
    ChildResult json = world.sync(asJson);
    EXPECT_EQ(json.exitStatus, 0) << world.lastRunText();
    ASSERT_GE(json.out.size(), 4u) << world.lastRunText();
    EXPECT_EQ(json.out.substr(0, 2), "{\n");
    EXPECT_EQ(json.out.substr(json.out.size() - 2), "}\n");
    EXPECT_EQ(json.out.find("Connecting to device..."), std::string::npos) << json.out;
    EXPECT_EQ(json.err.rfind("Connecting to device...\n", 0), 0u) << json.err;
    EXPECT_EQ(json.err.substr(json.err.size() - 5), "Done\n") << json.err;
    const char* python = "/usr/bin/python3";
    if (std::filesystem::exists(python)) {
        // The whole of standard output parses as one document of the documented shape.
        const std::string readBack =
            "import json, sys\n"
            "d = json.load(sys.stdin)\n"
            "print(','.join(d), d['counts']['tasks']['added_to_quillery'],"
            " type(d['actions']).__name__)";
        ChildResult parsed = runChild(python, {"-c", readBack}, world.environment(), json.out);
        EXPECT_EQ(parsed.exitStatus, 0) << parsed.err;
        EXPECT_EQ(parsed.out, "counts,actions 1 list\n") << parsed.err;
    }

    std::vector<std::string> asList = dryRun;
    asList.push_back("--list");
    ChildResult list = world.sync(asList);
    EXPECT_EQ(list.exitStatus, 0) << world.lastRunText();
    Lines lines = list.outLines();
    auto done = std::find(lines.begin(), lines.end(), "Done");
    ASSERT_NE(done, lines.end()) << list.out;
    ASSERT_NE(done + 1, lines.end()) << list.out;
    EXPECT_EQ(done[1],
              "Tasks: to Quillery 1 added, 0 replaced, 0 deleted; to Pocket PC 0 added, 0 "
              "replaced, 0 deleted");
    EXPECT_EQ(list.err, "");

    EXPECT_TRUE(tasks->organizerLabels(world).empty());
    EXPECT_TRUE(world.pairs().empty());
}

}  // namespace
}  // namespace e2e
