/*
 * Checks the path from raw command-line words to the settings of one run. parseArguments turns a
 * word list, without the program's name, into an Arguments value, and applyTo lays the options
 * given over a saved SyncOptions and returns the result. A word list that breaks a rule ends in a
 * UsageError, and where the wording matters its full text is compared. The tests share no state,
 * so their order does not matter.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cli/Arguments.h"

namespace {

TEST(Arguments, EachOptionReplacesOneSavedValue) {
    SyncOptions saved;
    // Turned on so that --no-delete has something to turn off; notesPath is set so that an option
    // not given can be seen to leave its value alone.
    saved.deleteRecords = true;
    saved.notesPath = "\\Saved\\";

    Arguments arguments = parseArguments({"/pass=s3cret", "sync", "--kinds", "tasks,contacts",
                                          "--direction", "2", "--no-delete", "--dry-run"});
    EXPECT_EQ(arguments.passwordArgument, "/pass=s3cret");
    EXPECT_TRUE(arguments.dryRun);
    SyncOptions run = arguments.applyTo(saved);
    // The kinds list decides all four flags: tasks and contacts, which it names, come out on, and
    // the two it leaves out come out off.
    EXPECT_FALSE(run.syncNotes);
    EXPECT_TRUE(run.syncTasks);
    EXPECT_FALSE(run.syncCalendar);
    EXPECT_TRUE(run.syncContacts);
    EXPECT_EQ(run.direction, SyncDirection::Both);
    EXPECT_FALSE(run.deleteRecords);
    EXPECT_EQ(run.notesPath, "\\Saved\\");

    // With no options the result equals the saved settings, so applyTo may change only what the
    // command line gave.
    EXPECT_EQ(parseArguments({"sync"}).applyTo(saved), saved);
    EXPECT_EQ(parseArguments({"sync", "--notes-folder", "\\N\\"}).applyTo(saved).notesPath,
              "\\N\\");
}

TEST(Arguments, MistakesAreUsageErrors) {
    const std::vector<std::vector<std::string>> mistakes = {
        {},
        {"synchronize"},
        {"sync", "--direction", "3"},
        {"sync", "--direction"},
        {"sync", "--kinds", "notes,mail"},
        {"sync", "--kinds", ""},
        {"sync", "--verbose"},
        // The password is taken only as the program's first argument.
        {"sync", "/pass=x"},
    };
    for (const auto& arguments : mistakes) {
        // Calling back() on an empty vector is undefined, so the case with no words prints a fixed
        // text instead.
        EXPECT_THROW(parseArguments(arguments), UsageError)
            << (arguments.empty() ? "(none)" : arguments.back());
    }
}

// Each word chooses its own kind and only that one; an unknown word lists the known ones.
TEST(Arguments, EachKindWordChoosesItsKind) {
    const struct {
        const char* word;
        // A pointer to member lets one table both choose the word and find the flag to check.
        bool SyncOptions::*flag;
    } words[] = {
        {"notes", &SyncOptions::syncNotes},
        {"tasks", &SyncOptions::syncTasks},
        {"calendar", &SyncOptions::syncCalendar},
        {"contacts", &SyncOptions::syncContacts},
    };
    for (const auto& chosen : words) {
        SyncOptions run = parseArguments({"sync", "--kinds", chosen.word}).applyTo(SyncOptions{});
        // All four flags are checked for each word: with "tasks" the comparison is true in the
        // tasks row alone, so the other three flags must be off.
        for (const auto& other : words) {
            EXPECT_EQ(run.*other.flag, other.flag == chosen.flag)
                << chosen.word << " " << other.word;
        }
    }
    try {
        parseArguments({"sync", "--kinds", "Notes"});
        // Reached when nothing was thrown; without it a word that was accepted would pass
        // unnoticed.
        ADD_FAILURE() << "a word in another case was taken";
    } catch (const UsageError& error) {
        EXPECT_STREQ(error.what(), "unknown kind 'Notes' (use notes, tasks, calendar, contacts)");
    }
}

// The plan is shown only for a dry run, in one form at a time, whatever the flags' order.
TEST(Arguments, ListAndJsonGoWithADryRun) {
    Arguments listed = parseArguments({"sync", "--list", "--dry-run"});
    EXPECT_TRUE(listed.dryRun);
    EXPECT_TRUE(listed.list);
    EXPECT_FALSE(listed.json);
    Arguments json = parseArguments({"sync", "--dry-run", "--json"});
    EXPECT_TRUE(json.json);
    EXPECT_FALSE(json.list);
    EXPECT_FALSE(parseArguments({"sync", "--dry-run"}).list);

    const struct {
        std::vector<std::string> arguments;
        const char* message;
    } refused[] = {
        {{"sync", "--list"}, "--list goes with --dry-run"},
        {{"sync", "--json", "--kinds", "tasks"}, "--json goes with --dry-run"},
        {{"sync", "--dry-run", "--list", "--json"},
         "--list and --json show the same plan; choose one"},
    };
    for (const auto& c : refused) {
        try {
            parseArguments(c.arguments);
            ADD_FAILURE() << "taken: " << testing::PrintToString(c.arguments);
        } catch (const UsageError& error) {
            // All three refusals throw the same type, so the text is what tells which rule was
            // applied.
            EXPECT_STREQ(error.what(), c.message);
        }
    }
    // --help answers before the other flags are checked.
    EXPECT_TRUE(parseArguments({"sync", "--json", "--help"}).help);
}

TEST(Arguments, HelpWarnsAboutThePasswordArgument) {
    EXPECT_TRUE(parseArguments({"--help"}).help);
    EXPECT_TRUE(parseArguments({"sync", "--help"}).help);
    EXPECT_NE(usageText().find("process list"), std::string::npos);
    // The line break and the two spaces tie the search to the option's own entry, so a mention of
    // it inside another sentence does not count.
    EXPECT_NE(usageText().find("\n  --list "), std::string::npos);
    EXPECT_NE(usageText().find("\n  --json "), std::string::npos);
}

}  // namespace
