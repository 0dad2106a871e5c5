// Setting up the stand-in organizer: its database and the settings through which the
// synchronizer finds it and takes its preferences.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "StandinDatabase.h"
#include "StandinSession.h"
#include "organizerdb/OrganizerLocation.h"
#include "organizerdb/ReminderDefaults.h"
#include "platform/db/Connection.h"
#include "platform/db/DatabaseError.h"
#include "platform/db/Query.h"
#include "platform/win/Registry.h"

namespace {

namespace fs = std::filesystem;

// Counts the rows with Def = 'Y', the same condition under which ContactSession loads its
// catalogue, so this is the number of catalogue fields that `contacts` can write. count(*) yields
// one row even for an empty table, so n can be read without an eof check.
int catalogueSize(db::Connection& connection) {
    db::Query query(connection);
    query.setText("SELECT count(*) AS n FROM contactsfieldslist WHERE Def = 'Y'");
    query.open();
    return static_cast<int>(query.integer("n"));
}

// The settings are read back through the functions in organizerdb instead of by comparing raw
// keys, so a key name or value type that init writes differently from what those functions look up
// fails here.
TEST(StandinSetup, InitMakesTheDatabaseAndTheSettingsTheSynchronizerReads) {
    StandinSession session;
    std::string out = session.ok({"init", "--db", session.database.string()});
    EXPECT_NE(out.find(session.database.string()), std::string::npos);

    // No password is passed, so this also shows that a plain init makes a database that opens
    // without one.
    db::Connection connection;
    connection.setConnectionText(standin::connectionText(session.database, std::nullopt));
    connection.open();
    EXPECT_EQ(catalogueSize(connection), 46);
    for (const char* table :
         {"calendar", "tasks", "contacts", "ContactsFields", "notes", "attachments"}) {
        // A fresh table is empty, so only the opening counts: the query throws if the table or its
        // name is missing.
        db::Query query(connection);
        query.setText(std::string("SELECT * FROM ") + table);
        EXPECT_NO_THROW(query.open()) << table;
    }

    win::Registry registry(win::Registry::defaultFolder());
    std::string program = FindOrganizerProgram(registry);
    EXPECT_EQ(program, session.program.string());
    OrganizerSettings settings = LocateOrganizerSettings(program);
    // The reads below all go through the registry, the one place init writes to, so the test stops
    // here if the settings would be sought in an ini file.
    ASSERT_TRUE(settings.useRegistry);
    EXPECT_EQ(FindDatabase(registry, settings.useRegistry, settings.iniPath), session.database);

    // Every preference must be there in registry mode, or a synchronization cannot start.
    ReminderDefaults defaults = LoadReminderDefaults(registry);
    // 15 and 0 are the ReminderValue and ReminderPeriod that init writes under the Calendar
    // preferences.
    EXPECT_EQ(defaults.calendarReminderAmount, 15);
    EXPECT_EQ(defaults.calendarReminderUnit, 0);
    EXPECT_TRUE(defaults.calendarSoundOn);
    EXPECT_EQ(fs::path(defaults.calendarSoundFile), session.program.parent_path() / "calendar.wav");
    EXPECT_TRUE(defaults.tasksSoundOn);
    EXPECT_EQ(fs::path(defaults.tasksSoundFile), session.program.parent_path() / "tasks.wav");
    EXPECT_EQ(defaults.contactsReminderAmount, 0);
    EXPECT_TRUE(defaults.contactsSoundOn);
    // The time is a fraction of a day: 1/3 of 24 hours is 8:00. Init stores it as the eight bytes
    // of a double, so a wrong byte order would show up here as a wildly different number.
    EXPECT_DOUBLE_EQ(ReadBirthdayReminderTime(registry, true, settings.iniPath), 1.0 / 3.0);
    EXPECT_EQ(ReadTaskSoundFile(registry, true, settings.iniPath), defaults.tasksSoundFile);

    auto mainForm = registry.openKey(win::RootKey::CurrentUser,
                                     std::string(kOrganizerKey) + "\\MainForm", false);
    ASSERT_TRUE(mainForm);
    EXPECT_EQ(mainForm->readInteger("ColorScheme"), 2);
    EXPECT_EQ(mainForm->readInteger("Interface"), 0);
}

TEST(StandinSetup, InitNeverReplacesADatabaseAndLeavesNothingHalfMade) {
    StandinSession session;
    session.ok({"init", "--db", session.database.string()});
    // The added task makes the file differ from a freshly made database, so a second init that
    // started over could not leave the same bytes.
    session.add("tasks", {"Title=keep me"});
    std::string before = session.databaseBytes();

    CommandResult again = session.run({"init", "--db", session.database.string()});
    EXPECT_EQ(again.status, 1);
    EXPECT_NE(again.err.find("exists already"), std::string::npos) << again.err;
    EXPECT_EQ(session.databaseBytes(), before);

    // A password that cannot be read stops init before anything is made.
    fs::path other = session.folder / "other" / "second.qdb";
    // No input is given, so reading the password fails. runInit does that before it creates the
    // folder or the database.
    CommandResult noPassword = session.run({"init", "--db", other.string(), "--password-stdin"});
    EXPECT_EQ(noPassword.status, 1);
    EXPECT_FALSE(fs::exists(other));

    // createDatabase works in a dot file beside the target, and the iterator lists dot files too,
    // so a forgotten partial file or its journal fails this loop.
    for (const auto& entry : fs::directory_iterator(session.database.parent_path())) {
        EXPECT_EQ(entry.path(), session.database) << "left behind: " << entry.path();
    }
    // A missing --db is a mistake in the command line, hence status 2 and not 1.
    EXPECT_EQ(session.run({"init"}).status, 2);
}

TEST(StandinSetup, AProtectedDatabaseOpensOnlyWithItsPassword) {
    StandinSession session;
    // The semicolon, quotes and space would cut short or alter the password if the connection text
    // took them as its own syntax.
    const std::string password = "s3cret;\"pa ss\"";
    session.ok({"init", "--db", session.database.string(), "--password-stdin"}, password + "\n");
    // An unencrypted SQLite file begins with these 15 characters and a zero byte, so finding them
    // would mean that the content is readable.
    EXPECT_NE(session.databaseBytes().substr(0, 15), "SQLite format 3");

    db::Connection connection;
    connection.setConnectionText(standin::connectionText(session.database, std::nullopt));
    // A try block is used instead of EXPECT_THROW because the error's code has to be checked as
    // well as its type.
    try {
        connection.open();
        ADD_FAILURE() << "the database opened without its password";
    } catch (const db::DatabaseError& error) {
        EXPECT_EQ(error.jetError(), db::kJetInvalidPassword);
    }

    CommandResult without = session.run({"tasks", "add", "Title=locked out"});
    EXPECT_EQ(without.status, 1);
    EXPECT_NE(without.err.find("--password-stdin"), std::string::npos) << without.err;

    CommandResult wrong =
        session.run({"--password-stdin", "tasks", "add", "Title=locked out"}, "guess\n");
    EXPECT_EQ(wrong.status, 1);
    EXPECT_NE(wrong.err.find("password does not open"), std::string::npos) << wrong.err;
    // What was typed as a password must not be repeated in the error message, even when it is
    // wrong.
    EXPECT_EQ(wrong.err.find("guess"), std::string::npos);

    // `add` prints just the new ID, which is what lets stoll read it. The option stands after the
    // command here and before it in the next call, and both places must work.
    std::int64_t id = std::stoll(
        session.ok({"tasks", "add", "Title=let in", "--password-stdin"}, password + "\n"));
    // The line ends in \r\n this time: a carriage return kept as part of the password would fail
    // to open the database.
    std::string listed = session.ok({"--password-stdin", "tasks", "list"}, password + "\r\n");
    EXPECT_EQ(listed, std::to_string(id) + "\tlet in\n");
}

}  // namespace
