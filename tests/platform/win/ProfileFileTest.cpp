/*
 * Checks how an INI-style profile file is read and edited, by putting exact bytes into a temporary
 * folder, running one operation and comparing either the returned values or the bytes left on
 * disk. The reading tests pin down names, quotes, comments, duplicates and numeric parsing; the
 * writing tests pin down which lines may change and when a write must be refused. A ProfileFile
 * answers reads from a snapshot, so several tests open a second object on the same path to see
 * what really reached the disk. One test kills a writing child process to show that a replacement
 * is all or nothing.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <sstream>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "TempFolder.h"
#include "common/AtomicFile.h"
#include "platform/win/ProfileFile.h"

namespace win {
namespace {

namespace fs = std::filesystem;
using ::testing::ElementsAre;
using ::testing::HasSubstr;

class ProfileFileTest : public ::testing::Test {
protected:
    fs::path file(const std::string& name = "test.ini") const { return folder_ / name; }

    // Binary mode keeps CR LF and signature bytes exactly as given. The stream is a temporary that
    // closes at the end of the statement, so the bytes are in the file before a ProfileFile opens
    // it.
    static void put(const fs::path& path, const std::string& bytes) {
        std::ofstream(path, std::ios::binary) << bytes;
    }
    // Returns the raw bytes, so that a changed line ending or a missing final one shows up in a
    // comparison. A file that cannot be opened gives an empty string.
    static std::string get(const fs::path& path) {
        std::ifstream in(path, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }

    TempFolder temp_{"profile"};
    // Initialized from temp_, so it has to stay declared after it.
    fs::path folder_ = temp_.path();
};

// Nearly every line here exercises one parsing rule, and the table in the next test states the
// outcome. The second "main" and the second "[databases]" differ from the first only in case,
// which makes them duplicates.
constexpr const char* kSettings =
    "; Quillery settings\n"
    "orphan=before any section\n"
    "[Databases]\n"
    "DefaultDatabase = Main\n"
    "Main=\"/data/quillery.qdb\"\n"
    "Single='quoted'\n"
    "Inner=\"a\"b\n"
    "  Spaced\t=   value with  inner  spaces   \n"
    "Empty=\n"
    "Bare\n"
    "# hash=comment\n"
    ";semicolon=comment\n"
    "main=second occurrence\n"
    "[ MainForm ]\n"
    "ColorScheme=3\n"
    "[databases]\n"
    "Late=in a second section of the same name\n";

TEST_F(ProfileFileTest, ReadsValuesAsThePlatformDoes) {
    put(file(), kSettings);
    ProfileFile profile(file());
    ASSERT_TRUE(profile.exists());

    struct Case {
        const char* section;
        const char* key;
        const char* expected;
    };
    // The fallback "<default>" separates a value that is empty from one that is absent: "Empty="
    // gives "", while "Bare" gives the fallback.
    const Case cases[] = {
        {"Databases", "DefaultDatabase", "Main"},
        {"DATABASES", "defaultdatabase", "Main"},
        {"Databases", "Main", "/data/quillery.qdb"},  // first key wins, quotes go
        {"Databases", "Single", "quoted"},
        {"Databases", "Inner", "\"a\"b"},  // quotes that do not enclose the value stay
        {"Databases", "Spaced", "value with  inner  spaces"},
        {"Databases", "Empty", ""},
        {"Databases", "Bare", "<default>"},  // a key without "=" has no value
        {"Databases", "# hash", "<default>"},
        {"Databases", ";semicolon", "<default>"},
        {"Databases", "Late", "<default>"},  // only the first section of a name is read
        {"MainForm", "ColorScheme", "3"},
        {"Missing", "Main", "<default>"},
        {"", "orphan", "<default>"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(profile.readString(c.section, c.key, "<default>"), c.expected)
            << c.section << "/" << c.key;
    }

    // A name is listed once, in its first spelling and in file order, so "[ MainForm ]" appears
    // trimmed and the later "[databases]" adds nothing. "orphan" stands before any header and
    // belongs to no section.
    EXPECT_THAT(profile.sectionNames(), ElementsAre("Databases", "MainForm"));
    EXPECT_THAT(profile.keyNames("databases"), ElementsAre("DefaultDatabase", "Main", "Single",
                                                           "Inner", "Spaced", "Empty", "Bare"));
    EXPECT_TRUE(profile.sectionExists("mainform"));
    EXPECT_FALSE(profile.sectionExists("Missing"));
    // Existence and value are separate questions: "Bare" counts as an existing key and is listed
    // by keyNames, although readString returns the fallback for it.
    EXPECT_TRUE(profile.valueExists("Databases", "BARE"));
    EXPECT_TRUE(profile.valueExists("Databases", "Empty"));
    EXPECT_FALSE(profile.valueExists("Databases", "Late"));
    EXPECT_TRUE(profile.keyNames("Missing").empty());
}

// The two readers judge the same text independently. "2147483648" is one above the 32-bit maximum,
// so the integer falls back to 7 while the float is still read; "1e2" is 100.0 as a float but no
// integer; "1e999" exceeds the range of a double and falls back in both. Quotes are removed before
// parsing, so "\"8\"" is 8.
TEST_F(ProfileFileTest, ReadsNumbersOnlyWhenTheWholeValueIsOne) {
    struct Case {
        const char* value;
        std::int32_t integer;  // default 7
        double number;         // default 0.5
    };
    const Case cases[] = {
        {"42", 42, 42.0},
        {"-3", -3, -3.0},
        {"+5", 5, 5.0},
        {"\"8\"", 8, 8.0},
        {"0.3333", 7, 0.3333},
        {"1e2", 7, 100.0},
        {"2147483647", 2147483647, 2147483647.0},
        {"2147483648", 7, 2147483648.0},
        {"12abc", 7, 0.5},
        {"0x10", 7, 0.5},
        {"3,5", 7, 0.5},
        {"--1", 7, 0.5},
        {"+-1", 7, 0.5},
        {"+", 7, 0.5},
        {"nan", 7, 0.5},
        {"inf", 7, 0.5},
        {"1e999", 7, 0.5},
        {"", 7, 0.5},
    };
    // Each case gets a key made from its index, so k0 holds 42 and k7 holds 2147483648. The "bare"
    // key has no "=" and is used for the checks after the loop.
    std::string text = "[n]\nbare\n";
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        text += "k" + std::to_string(i) + "=" + cases[i].value + "\n";
    }
    put(file(), text);
    ProfileFile profile(file());

    for (std::size_t i = 0; i < std::size(cases); ++i) {
        std::string key = "k" + std::to_string(i);
        EXPECT_EQ(profile.readInteger("n", key, 7), cases[i].integer) << cases[i].value;
        EXPECT_DOUBLE_EQ(profile.readFloat("n", key, 0.5), cases[i].number) << cases[i].value;
    }
    // A key without a value and a key that is not there both give the default, just as unparsable
    // text does.
    EXPECT_EQ(profile.readInteger("n", "bare", 7), 7);
    EXPECT_EQ(profile.readInteger("n", "missing", 7), 7);
    EXPECT_DOUBLE_EQ(profile.readFloat("n", "bare", 0.5), 0.5);
}

TEST_F(ProfileFileTest, FilesItCannotReadBehaveAsEmpty) {
    fs::create_directories(file("folder.ini"));
    // The length is passed explicitly because the literal contains zero bytes; without it the
    // string would end after three bytes, at the first zero. The first two bytes are the UTF-16
    // little-endian byte order mark.
    put(file("utf16.ini"), std::string("\xFF\xFE[\0a\0]\0", 8));

    for (const char* name : {"missing.ini", "folder.ini", "utf16.ini"}) {
        ProfileFile profile(file(name));
        EXPECT_TRUE(profile.sectionNames().empty()) << name;
        EXPECT_EQ(profile.readString("a", "k", "d"), "d") << name;
    }
    EXPECT_FALSE(ProfileFile(file("missing.ini")).exists());
    EXPECT_FALSE(ProfileFile(file("folder.ini")).exists());
}

// Compares whole files byte for byte, so a reformatted neighbour line fails the test as surely as
// a wrong value.
TEST_F(ProfileFileTest, WriteChangesOnlyTheLinesItMust) {
    struct Case {
        const char* name;
        std::string before;  // "-" for no file
        const char* section;
        const char* key;
        const char* value;
        std::string after;
    };
    // Added lines follow the line ending already in use, and a new file gets CR LF. Replacing a
    // value rewrites its whole line: "AB_WORKTEL = Work ; x" becomes "AB_WORKTEL=Business", since
    // "; x" after a value is part of it and not a comment. A new section is set off by a blank
    // line, after an unfinished last line has been completed.
    const Case cases[] = {
        {"replace keeps CRLF, comments and the key's spelling",
         "; map\r\n[ab_fields]\r\nAB_WORKTEL = Work ; x\r\n\r\n[Other]\r\nx=1\r\n", "AB_FIELDS",
         "ab_worktel", "Business",
         "; map\r\n[ab_fields]\r\nAB_WORKTEL=Business\r\n\r\n[Other]\r\nx=1\r\n"},
        {"new key after the section's last key line", "[a]\nk1=1\n; trailing\n\n[b]\nz=9\n", "a",
         "k2", "2", "[a]\nk1=1\nk2=2\n; trailing\n\n[b]\nz=9\n"},
        {"new key in an empty section", "[a]\n[b]\n", "a", "k", "v", "[a]\nk=v\n[b]\n"},
        {"new section after a last line without line end", "[a]\nk=1", "c", "x", "y",
         "[a]\nk=1\n\n[c]\nx=y\n"},
        {"new file", "-", "s", "k", "v", "[s]\r\nk=v\r\n"},
        {"empty value", "[a]\r\n", "a", "AB_HOMETEL", "", "[a]\r\nAB_HOMETEL=\r\n"},
        {"key without value gets one", "[a]\nBare\n", "a", "bare", "x", "[a]\nBare=x\n"},
        {"first of two sections of a name", "[a]\nk=1\n[b]\n[A]\nm=1\n", "A", "n", "2",
         "[a]\nk=1\nn=2\n[b]\n[A]\nm=1\n"},
        {"UTF-8 signature and unknown lines kept", "\xEF\xBB\xBFjunk\n[a]\nk=1\n?? ??\n", "a", "k",
         "\xC3\xA9", "\xEF\xBB\xBFjunk\n[a]\nk=\xC3\xA9\n?? ??\n"},
    };
    for (const Case& c : cases) {
        // Removing the previous case's file makes "-" really mean that no file exists when the
        // write begins.
        fs::remove(file());
        if (c.before != "-") {
            put(file(), c.before);
        }
        ProfileFile profile(file());
        profile.writeString(c.section, c.key, c.value);
        EXPECT_EQ(get(file()), c.after) << c.name;
        EXPECT_TRUE(profile.exists()) << c.name;
        // Read through the object that wrote, which shows that a write also updates its own
        // snapshot.
        EXPECT_EQ(profile.readString(c.section, c.key, "<default>"), c.value) << c.name;
    }
}

// A section reaches from its header to the next header, so the comment "; c" goes away with the
// section above it. Both spellings of the name are removed, while "[ab_fields]" stays although its
// name is similar.
TEST_F(ProfileFileTest, EraseSectionRemovesEverySectionOfTheName) {
    put(file(),
        "; top\r\n[ab_fields]\r\nAB_X\r\n[ab_included_fields]\r\nAB_X=\r\n; c\r\n"
        "[Keep]\r\nb=2\r\n[AB_Included_Fields]\r\nAB_Y=\r\n");
    ProfileFile profile(file());
    profile.eraseSection("AB_INCLUDED_FIELDS");
    EXPECT_EQ(get(file()), "; top\r\n[ab_fields]\r\nAB_X\r\n[Keep]\r\nb=2\r\n");
    EXPECT_FALSE(profile.sectionExists("ab_included_fields"));

    // The field selection is saved as erase-then-write; the order of the writes is kept.
    profile.writeString("ab_included_fields", "AB_WORKTEL", "");
    profile.writeString("ab_included_fields", "AB_EMAIL", "");
    // Uses a new object so that the key order comes from the file and not from the writer's
    // memory.
    EXPECT_THAT(ProfileFile(file()).keyNames("ab_included_fields"),
                ElementsAre("AB_WORKTEL", "AB_EMAIL"));
}

TEST_F(ProfileFileTest, ReplaceSectionWritesTheWholeSectionInOneStep) {
    put(file(), "[ab_fields]\nAB_X\n[ab_included_fields]\nAB_OLD=\n[Keep]\nb=2\n");
    ProfileFile profile(file());
    // The old section is removed from the middle and the new one is added at the end, after
    // "[Keep]", spelled as the caller spelled it.
    profile.replaceSection("AB_Included_Fields", {{"AB_WORKTEL", ""}, {"AB_EMAIL", ""}});
    EXPECT_EQ(get(file()),
              "[ab_fields]\nAB_X\n[Keep]\nb=2\n\n[AB_Included_Fields]\nAB_WORKTEL=\nAB_EMAIL=\n");

    // One bad key refuses the whole replacement before anything is written.
    const std::string before = get(file());
    // The valid "AB_NEW" comes before the bad key, so a writer that checked entries one at a time
    // while saving would already have changed the file.
    EXPECT_THROW(profile.replaceSection("ab_included_fields", {{"AB_NEW", ""}, {"bad=key", ""}}),
                 std::invalid_argument);
    EXPECT_EQ(get(file()), before);

    // An empty list removes the section completely; no bare header remains.
    profile.replaceSection("ab_included_fields", {});
    EXPECT_FALSE(ProfileFile(file()).sectionExists("ab_included_fields"));
    EXPECT_TRUE(ProfileFile(file()).sectionExists("Keep"));
}

TEST_F(ProfileFileTest, ASelectionWriterKilledAtAnyMomentLeavesOneWholeSelection) {
    // Two selections of many fields each, written in turn by a child that is killed at a
    // random moment: the file then holds one of them whole, never a mix or a part.
    std::vector<std::pair<std::string, std::string>> first;
    std::vector<std::pair<std::string, std::string>> second;
    for (int i = 0; i < 200; ++i) {
        first.emplace_back("AB_FIRST_" + std::to_string(i), "");
        second.emplace_back("AB_SECOND_" + std::to_string(i), "");
    }
    auto names = [](const std::vector<std::pair<std::string, std::string>>& entries) {
        std::vector<std::string> keys;
        for (const auto& entry : entries) {
            keys.push_back(entry.first);
        }
        return keys;
    };
    put(file(), "[ab_fields]\nAB_X\n");
    // Gives the file a whole selection before the first round, so a child killed before its first
    // write still leaves one to find.
    ProfileFile(file()).replaceSection("ab_included_fields", first);

    // A fixed seed repeats the same series of delays on each run with the same standard library.
    std::mt19937 random(20261216);
    for (int round = 0; round < 25; ++round) {
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            ProfileFile writer(file());
            // The loop has no exit: the child runs until SIGKILL, which cannot be caught, so no
            // cleanup of its own can tidy up a half-finished write.
            for (int i = 0;; ++i) {
                writer.replaceSection("ab_included_fields", i % 2 == 0 ? second : first);
            }
        }
        ::usleep(std::uniform_int_distribution<useconds_t>(0, 20000)(random));
        ::kill(child, SIGKILL);
        ::waitpid(child, nullptr, 0);

        // The child has been waited for at this point, so nothing can still be writing while the
        // result is read.
        const ProfileFile after(file());
        const std::vector<std::string> kept = after.keyNames("ab_included_fields");
        EXPECT_TRUE(kept == names(first) || kept == names(second)) << "round " << round;
        EXPECT_EQ(after.keyNames("ab_fields"), std::vector<std::string>{"AB_X"});
    }
}

TEST_F(ProfileFileTest, EraseOfAMissingSectionLeavesTheFileAlone) {
    ProfileFile missing(file("missing.ini"));
    missing.eraseSection("a");
    EXPECT_FALSE(fs::exists(file("missing.ini")));
    EXPECT_FALSE(missing.exists());

    // The missing final line end is deliberate: it would be likely to change if erasing nothing
    // still rewrote the file.
    put(file(), "[b]\nk=1");
    ProfileFile present(file());
    present.eraseSection("a");
    EXPECT_EQ(get(file()), "[b]\nk=1");
}

TEST_F(ProfileFileTest, WriteStartsFromTheFileOnDiskNotTheSnapshot) {
    put(file(), "[a]\n");
    ProfileFile first(file());
    ProfileFile second(file());

    first.writeString("a", "one", "1");
    // The argument is built before put opens and truncates the file, so the old content is read in
    // time. Neither object knows about this added line.
    put(file(), get(file()) + "; added by someone else\n");
    second.writeString("a", "two", "2");

    // The snapshot of "second" held only "[a]", yet its write keeps "one" and the comment, and
    // places "two" after the last key line.
    EXPECT_EQ(get(file()), "[a]\none=1\ntwo=2\n; added by someone else\n");
    EXPECT_EQ(second.readString("a", "one", ""), "1");  // the snapshot was refreshed
    // Another object's write does not reach this snapshot; only an object's own write refreshes it
    // here.
    EXPECT_EQ(first.readString("a", "two", "<stale>"), "<stale>");
}

TEST_F(ProfileFileTest, RefusedWritesThrowAndLoseNothing) {
    const std::string original = "[a]\nk=1\n";
    put(file(), original);
    ProfileFile profile(file());

    struct Case {
        const char* section;
        const char* key;
        const char* value;
    };
    // These texts could not be read back as written: "]" would close the header early, outer
    // spaces are trimmed on reading, ";" and "#" start comments, "[" starts a header, "=" ends the
    // key, and a line break would begin another line.
    const Case badNames[] = {
        {"", "k", "v"},    {"a]b", "k", "v"}, {" a", "k", "v"},  {"a\nb", "k", "v"},
        {"a", "", "v"},    {"a", "k=x", "v"}, {"a", "k ", "v"},  {"a", ";k", "v"},
        {"a", "#k", "v"},  {"a", "[k]", "v"}, {"a", "k\r", "v"}, {"a", "k", "x\ny"},
        {"a", "k", "x\r"},
    };
    for (const Case& c : badNames) {
        EXPECT_THROW(profile.writeString(c.section, c.key, c.value), std::invalid_argument)
            << c.section << "/" << c.key << "/" << c.value;
    }
    EXPECT_EQ(get(file()), original);

    put(file("utf16.ini"), std::string("\xFF\xFE[\0a\0]\0", 8));
    ProfileFile utf16(file("utf16.ini"));
    // Reading treats this file as empty, but writing must not, or the content it could not
    // understand would be replaced. The error type differs from the one for bad names.
    EXPECT_THROW(utf16.writeString("a", "k", "v"), common::FileError);
    EXPECT_EQ(get(file("utf16.ini")), std::string("\xFF\xFE[\0a\0]\0", 8));

    // A regular file in the place of a parent folder makes the path impossible to create, whatever
    // the permissions of the user running the test.
    put(file("blocker"), "a file where a folder should be");
    ProfileFile unwritable(file("blocker") / "ab_fields.map");
    try {
        unwritable.writeString("a", "k", "v");
        ADD_FAILURE() << "the write did not fail";
    } catch (const common::FileError& error) {
        EXPECT_THAT(error.what(), HasSubstr((file("blocker") / "ab_fields.map").string()));
    }
    // After a failed write the snapshot must not hold the value that never reached the disk.
    EXPECT_FALSE(unwritable.exists());
    EXPECT_EQ(unwritable.readString("a", "k", "d"), "d");
}

}  // namespace
}  // namespace win
