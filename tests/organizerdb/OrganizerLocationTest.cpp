/*
 * Checks how the organizer's program, settings file, database and colour scheme are located, using
 * a registry kept in a temporary folder. The lookups build on each other: the program path gives
 * the folder of the ini file, the presence of that file decides between file and registry mode,
 * and the mode decides where the database and colours are read. Missing entries fall back to
 * defaults in both modes. A registry value of the wrong type throws, while unusable text in the
 * ini file is tolerated.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <utility>

#include "TempFolder.h"
#include "organizerdb/OrganizerLocation.h"
#include "platform/win/Registry.h"

namespace {

namespace fs = std::filesystem;
using win::RootKey;

const std::string kDatabasesKey = std::string(kOrganizerKey) + "\\Databases";

class OrganizerLocationTest : public ::testing::Test {
protected:
    // The members are already built when this body runs, so temp_ can be used although it is
    // declared further down.
    OrganizerLocationTest() { fs::create_directory(programFolder()); }

    fs::path programFolder() const { return temp_ / "Quillery Pro"; }
    // Only the folder is created, not this file, so the lookups have to work from the path alone.
    fs::path programFile() const { return programFolder() / "quillery"; }
    fs::path iniPath() const { return programFolder() / "quillery.ini"; }

    // Opens the key and creates it when absent. Tests that expect a missing key must therefore
    // make their checks before calling this.
    win::RegistryKey key(const std::string& path) {
        std::optional<win::RegistryKey> key = registry_.openKey(RootKey::CurrentUser, path, true);
        EXPECT_TRUE(key.has_value());
        return std::move(*key);
    }

    // Replaces any earlier content. The temporary stream is closed at the end of the statement, so
    // the text is on disk before the next lookup.
    void writeIni(const std::string& text) { std::ofstream(iniPath()) << text; }

    TempFolder temp_;
    // Lives inside temp_, so temp_ must stay declared first: it is built earlier and removed
    // later.
    win::Registry registry_{temp_ / "registry"};
};

TEST_F(OrganizerLocationTest, ProgramPathComesFromTheOrganizerKey) {
    EXPECT_EQ(FindOrganizerProgram(registry_), "");
    EXPECT_FALSE(registry_.keyExists(RootKey::CurrentUser, kOrganizerKey)) << "reading creates";

    win::RegistryKey organizer = key(std::string(kOrganizerKey));
    EXPECT_EQ(FindOrganizerProgram(registry_), "");

    organizer.writeString("File", programFile().string());
    EXPECT_EQ(FindOrganizerProgram(registry_), programFile().string());

    organizer.writeInteger("File", 1);
    EXPECT_THROW(FindOrganizerProgram(registry_), win::RegistryError);
}

TEST_F(OrganizerLocationTest, SettingsFileBesideTheProgramChoosesFileMode) {
    OrganizerSettings settings = LocateOrganizerSettings(programFile());
    EXPECT_EQ(settings.iniPath, iniPath());
    EXPECT_TRUE(settings.useRegistry);

    fs::create_directory(iniPath());
    EXPECT_TRUE(LocateOrganizerSettings(programFile()).useRegistry) << "a folder is no file";
    // The folder has to go before writeIni can create a file of the same name.
    fs::remove(iniPath());

    // An empty file is enough, because its existence and not its content selects file mode.
    writeIni("");
    settings = LocateOrganizerSettings(programFile());
    EXPECT_EQ(settings.iniPath, iniPath());
    EXPECT_FALSE(settings.useRegistry);

    EXPECT_TRUE(LocateOrganizerSettings("").useRegistry);
    EXPECT_TRUE(LocateOrganizerSettings("quillery").useRegistry);
}

TEST_F(OrganizerLocationTest, RegistryModeFollowsDefaultDatabaseToANamedValue) {
    const fs::path fallback = programFolder() / "quillery.qdb";
    EXPECT_EQ(FindDatabase(registry_, true, iniPath()), fallback) << "no Databases key";
    EXPECT_FALSE(registry_.keyExists(RootKey::CurrentUser, kDatabasesKey));

    win::RegistryKey databases = key(kDatabasesKey);
    EXPECT_EQ(FindDatabase(registry_, true, iniPath()), fallback) << "no DefaultDatabase";

    // DefaultDatabase holds the name of another value, and that value holds the path. "Work"
    // without a value called Work still gives the fallback.
    databases.writeString("DefaultDatabase", "Work");
    EXPECT_EQ(FindDatabase(registry_, true, iniPath()), fallback) << "the named value missing";

    // A second database that is not the default, to show that the name is followed and not just
    // any path taken.
    databases.writeString("Home", "/srv/other/home.qdb");
    databases.writeString("Work", "/srv/data/office files.db");
    EXPECT_EQ(FindDatabase(registry_, true, iniPath()), "/srv/data/office files.db");

    databases.writeInteger("Work", 3);
    EXPECT_THROW(FindDatabase(registry_, true, iniPath()), win::RegistryError);
}

TEST_F(OrganizerLocationTest, FileModeFollowsDefaultDatabaseInItsSection) {
    // The registry holds a complete, different answer, so a lookup that strays there in file mode
    // returns the wrong path.
    key(kDatabasesKey).writeString("DefaultDatabase", "Work");
    key(kDatabasesKey).writeString("Work", "/from/the/registry.qdb");
    const fs::path fallback = programFolder() / "quillery.qdb";

    struct Case {
        const char* ini;
        fs::path expected;
    };
    // The second entry shows that section and key names ignore case, that blanks around the equals
    // sign are dropped and that enclosing quotes are removed.
    const Case cases[] = {
        {"[Databases]\nDefaultDatabase=Work\nWork=/srv/data/work.qdb\n", "/srv/data/work.qdb"},
        {"[databases]\ndefaultdatabase = Work\nWORK = \"/srv/a b.qdb\"\n", "/srv/a b.qdb"},
        {"[Databases]\nDefaultDatabase=Work\nHome=/srv/home.qdb\n", fallback},
        {"[Databases]\nDefaultDatabase=\n", fallback},
        {"[MainForm]\nColorScheme=1\n", fallback},
        {"", fallback},
    };
    for (const Case& c : cases) {
        writeIni(c.ini);
        EXPECT_EQ(FindDatabase(registry_, false, iniPath()), c.expected) << c.ini;
    }
}

TEST_F(OrganizerLocationTest, ColourSchemeComesFromTheChosenSourceWithItsDefaults) {
    // The order is ColorScheme, then Interface. Each falls back on its own: setting only Interface
    // to 1 gives {2, 1}.
    const OrganizerColourScheme defaults{2, 0};
    EXPECT_EQ(ReadColorScheme(registry_, true, iniPath()), defaults) << "no MainForm key";

    win::RegistryKey mainForm = key(std::string(kOrganizerKey) + "\\MainForm");
    mainForm.writeInteger("Interface", 1);
    EXPECT_EQ(ReadColorScheme(registry_, true, iniPath()), (OrganizerColourScheme{2, 1}));
    mainForm.writeInteger("ColorScheme", 8);
    EXPECT_EQ(ReadColorScheme(registry_, true, iniPath()), (OrganizerColourScheme{8, 1}));

    // File mode ignores the registry, and a value that is not a number keeps its default.
    writeIni("[MainForm]\nColorScheme=6\nInterface=wide\n");
    EXPECT_EQ(ReadColorScheme(registry_, false, iniPath()), (OrganizerColourScheme{6, 0}));
    writeIni("");
    EXPECT_EQ(ReadColorScheme(registry_, false, iniPath()), defaults);

    // Text is refused even though "8" reads as a number; the registry type must match.
    mainForm.writeString("ColorScheme", "8");
    EXPECT_THROW(ReadColorScheme(registry_, true, iniPath()), win::RegistryError);
}

TEST(JoinPathTest, PutsExactlyOneSeparatorBetweenFolderAndName) {
    struct Case {
        const char* folder;
        const char* expected;
    };
    // Trailing separators shrink to one, the root keeps its own, and an empty folder gives a bare
    // relative name instead of one under the root.
    const Case cases[] = {
        {"/opt/quillery", "/opt/quillery/quillery.ini"},
        {"/opt/quillery/", "/opt/quillery/quillery.ini"},
        {"/opt/quillery//", "/opt/quillery/quillery.ini"},
        {"/", "/quillery.ini"},
        {"", "quillery.ini"},
    };
    for (const Case& c : cases) {
        // Compares strings because path equality works element by element and would not notice a
        // doubled separator.
        EXPECT_EQ(JoinPath(c.folder, "quillery.ini").string(), c.expected) << c.folder;
    }
}

}  // namespace
