/*
 * Loads reminder and sound preferences from a registry in a temporary folder or from an ini file
 * beside the program, and checks which source wins. Once the ini file exists its values and
 * built-in defaults apply and the registry preferences are ignored. Without it the registry must
 * hold nearly complete preferences of the right types, or loading throws. The single-value readers
 * for the birthday time and the task sound file are tested separately, since they take the mode as
 * an argument and treat gaps differently from the full load.
 */
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <limits>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "TempFolder.h"
#include "organizerdb/OrganizerLocation.h"
#include "organizerdb/ReminderDefaults.h"
#include "platform/win/Registry.h"

namespace {

namespace fs = std::filesystem;
using win::RegistryKey;
using win::RegistryValue;
using win::RootKey;

const std::string kPreferences = std::string(kOrganizerKey) + "\\Options\\Preferences\\";
const std::string kCalendarKey = kPreferences + "Calendar";
const std::string kTasksKey = kPreferences + "Tasks";
const std::string kContactsKey = kPreferences + "Contacts";

// Lays the double out lowest byte first, whatever the byte order of the machine. 0.75 has the bits
// 3FE8000000000000, so the result is six zero bytes followed by E8 and 3F.
std::vector<std::uint8_t> doubleBytes(double value) {
    auto bits = std::bit_cast<std::uint64_t>(value);
    std::vector<std::uint8_t> bytes;
    for (int i = 0; i < 8; ++i) {
        bytes.push_back(static_cast<std::uint8_t>(bits >> (8 * i)));
    }
    return bytes;
}

class ReminderDefaultsTest : public ::testing::Test {
protected:
    // The File value leads LoadReminderDefaults to the program folder and so to the ini path. No
    // ini file is written here, so a test stays in registry mode until it calls writeIni.
    ReminderDefaultsTest() {
        fs::create_directory(programFolder());
        key(std::string(kOrganizerKey))
            .writeString("File", (programFolder() / "quillery").string());
    }

    fs::path programFolder() const { return temp_ / "Quillery Pro"; }
    fs::path iniPath() const { return programFolder() / "quillery.ini"; }
    std::string inFolder(const char* name) const { return (programFolder() / name).string(); }

    // Creates the key when it is absent, so merely calling this changes what keyExists reports.
    RegistryKey key(const std::string& path) {
        std::optional<RegistryKey> key = registry_.openKey(RootKey::CurrentUser, path, true);
        EXPECT_TRUE(key.has_value());
        return std::move(*key);
    }

    void writeIni(const std::string& text) { std::ofstream(iniPath()) << text; }

    // Every preference of the registry, none of them a default of the profile file.
    void writeRegistryPreferences() {
        RegistryKey calendar = key(kCalendarKey);
        calendar.writeInteger("ReminderValue", 30);
        calendar.writeInteger("ReminderPeriod", 2);
        calendar.writeInteger("Sound", 0);
        calendar.writeString("SoundFile", "/usr/share/sounds/bell.wav");
        RegistryKey tasks = key(kTasksKey);
        // Any value other than 0 means on, which 7 checks beyond the usual 1. The Tasks key
        // deliberately gets no SoundFile, the one gap that loading accepts.
        tasks.writeInteger("Sound", 7);
        RegistryKey contacts = key(kContactsKey);
        contacts.writeInteger("ReminderValue", 3);
        contacts.writeInteger("ReminderPeriod", 1);
        contacts.writeInteger("Sound", 1);
        contacts.writeString("SoundFile", "/home/me/birthday.wav");
        // Has no counterpart in registryPreferences, where the birthday time does not appear.
        contacts.writeBinary("ReminderTime", doubleBytes(0.75));
    }

    // Must be kept in step with writeRegistryPreferences, whose values it repeats as the loaded
    // result.
    static ReminderDefaults registryPreferences() {
        ReminderDefaults expected;
        expected.calendarReminderAmount = 30;
        expected.calendarReminderUnit = 2;
        expected.calendarSoundOn = false;
        expected.calendarSoundFile = "/usr/share/sounds/bell.wav";
        expected.tasksSoundOn = true;
        // A missing task sound file stays empty in registry mode, while file mode fills in
        // tasks.wav from the program folder.
        expected.tasksSoundFile = "";
        expected.contactsReminderAmount = 3;
        expected.contactsReminderUnit = 1;
        expected.contactsSoundOn = true;
        expected.contactsSoundFile = "/home/me/birthday.wav";
        return expected;
    }

    TempFolder temp_;
    // Stored inside temp_, so the order of these two members matters.
    win::Registry registry_{temp_ / "registry"};
};

TEST_F(ReminderDefaultsTest, ProfileFileWithoutPreferencesGivesTheOrganizersDefaults) {
    // The section is unrelated to reminders; the file only has to exist to select file mode.
    writeIni("[Databases]\nDefaultDatabase=Main\n");
    ReminderDefaults expected;
    expected.calendarReminderAmount = 15;
    expected.calendarReminderUnit = 0;
    expected.calendarSoundOn = true;
    expected.calendarSoundFile = inFolder("calendar.wav");
    expected.tasksSoundOn = true;
    expected.tasksSoundFile = inFolder("tasks.wav");
    expected.contactsReminderAmount = 0;
    expected.contactsReminderUnit = 0;
    expected.contactsSoundOn = true;
    expected.contactsSoundFile = inFolder("contacts.wav");
    EXPECT_EQ(LoadReminderDefaults(registry_), expected);
    // Loading in file mode leaves the registry alone, whereas registry mode creates this key.
    EXPECT_FALSE(registry_.keyExists(RootKey::CurrentUser, kCalendarKey));
}

TEST_F(ReminderDefaultsTest, ProfileFileValuesWinOverTheRegistry) {
    // Fills the registry with differing values, so one that slips through is recognisable: the
    // amount must be 15 and not 30, and the calendar sound on although the registry says 0.
    writeRegistryPreferences();
    writeIni(
        "[Options\\Preferences\\Calendar]\n"
        "ReminderValue=abc\n"
        "ReminderPeriod=3\n"
        "SoundFile=/snd/cal.wav\n"
        "[Options\\Preferences\\Tasks]\n"
        "Sound=0\n"
        "[options\\preferences\\contacts]\n"
        "ReminderValue=45\n"
        "Sound=2\n");
    ReminderDefaults loaded = LoadReminderDefaults(registry_);
    EXPECT_EQ(loaded.calendarReminderAmount, 15) << "not a number gives the default";
    EXPECT_EQ(loaded.calendarReminderUnit, 3);
    EXPECT_TRUE(loaded.calendarSoundOn);
    EXPECT_EQ(loaded.calendarSoundFile, "/snd/cal.wav");
    EXPECT_FALSE(loaded.tasksSoundOn);
    EXPECT_EQ(loaded.tasksSoundFile, inFolder("tasks.wav"));
    // Read from a section written in lower case, so section names are matched without regard to
    // case.
    EXPECT_EQ(loaded.contactsReminderAmount, 45);
    EXPECT_TRUE(loaded.contactsSoundOn);
    EXPECT_EQ(loaded.contactsSoundFile, inFolder("contacts.wav"));
}

TEST_F(ReminderDefaultsTest, RegistryValuesOfEveryTypeAreRead) {
    writeRegistryPreferences();
    EXPECT_EQ(LoadReminderDefaults(registry_), registryPreferences());
}

TEST_F(ReminderDefaultsTest, EmptyRegistryCreatesTheKeyAndFailsOnTheFirstInteger) {
    // Removes the File value written by the constructor as well. With no program path there is no
    // ini file to find, and loading goes to the registry.
    registry_.deleteKey(RootKey::CurrentUser, kOrganizerKey);
    // Written out instead of EXPECT_THROW because the message is checked too: it must name the
    // value on which loading stopped.
    try {
        LoadReminderDefaults(registry_);
        FAIL() << "loading succeeded without preferences";
    } catch (const win::RegistryError& error) {
        EXPECT_NE(std::string(error.what()).find("ReminderValue"), std::string::npos)
            << error.what();
    }
    // Opened without the create flag, so finding the key proves that the failed load made it.
    std::optional<RegistryKey> calendar =
        registry_.openKey(RootKey::CurrentUser, kCalendarKey, false);
    ASSERT_TRUE(calendar.has_value());
    EXPECT_TRUE(calendar->valueNames().empty());
    // The organizer key is back only as the parent of the calendar key and must hold no values of
    // its own.
    EXPECT_TRUE(registry_.openKey(RootKey::CurrentUser, kOrganizerKey, false)->valueNames().empty())
        << "nothing is written into the organizer's key";
}

TEST_F(ReminderDefaultsTest, MissingOrMistypedRegistryValueIsAnError) {
    // Each case spoils one value of complete preferences: replaced, or removed when none.
    struct Case {
        // Refers to the key constants at the top, which outlive the table.
        const std::string& key;
        const char* name;
        std::optional<RegistryValue> value;
    };
    const std::vector<std::uint8_t> oneByte{1};
    // The wrong types include text that looks like the right number, such as "2" and "3". The two
    // removed values show that a gap counts as an error for a sound switch and a reminder period.
    const Case cases[] = {
        {kCalendarKey, "ReminderPeriod", RegistryValue::fromString("2")},
        {kCalendarKey, "SoundFile", RegistryValue::fromDWord(1)},
        {kTasksKey, "Sound", RegistryValue::fromBinary(oneByte)},
        {kTasksKey, "Sound", std::nullopt},
        {kContactsKey, "ReminderPeriod", std::nullopt},
        {kContactsKey, "ReminderValue", RegistryValue::fromString("3")},
    };
    for (const Case& c : cases) {
        // Writes the complete set first, so the one spoiled value is the only possible cause of
        // the exception.
        writeRegistryPreferences();
        if (c.value) {
            key(c.key).writeValue(c.name, *c.value);
        } else {
            key(c.key).deleteValue(c.name);
        }
        EXPECT_THROW(LoadReminderDefaults(registry_), win::RegistryError) << c.key << " " << c.name;
        // Drops the whole branch, so the next case starts from nothing but what is written at the
        // top of the loop.
        registry_.deleteKey(RootKey::CurrentUser, kPreferences);
    }
}

TEST_F(ReminderDefaultsTest, BirthdayReminderTimeFromProfileFile) {
    writeIni("");
    // An absent time gives one third, and so does text that is not a number, as "nine" shows
    // below.
    EXPECT_DOUBLE_EQ(ReadBirthdayReminderTime(registry_, false, iniPath()), 1.0 / 3.0);
    writeIni("[Options\\Preferences\\Contacts]\nReminderTime=0.375\n");
    EXPECT_DOUBLE_EQ(ReadBirthdayReminderTime(registry_, false, iniPath()), 0.375);
    writeIni("[Options\\Preferences\\Contacts]\nReminderTime=nine\n");
    EXPECT_DOUBLE_EQ(ReadBirthdayReminderTime(registry_, false, iniPath()), 1.0 / 3.0);
}

TEST_F(ReminderDefaultsTest, BirthdayReminderTimeFromRegistryNeedsEightBytes) {
    EXPECT_THROW(ReadBirthdayReminderTime(registry_, true, iniPath()), win::RegistryError)
        << "missing key";
    // This reader leaves a missing key missing, unlike LoadReminderDefaults, which creates the
    // calendar key before it fails.
    EXPECT_FALSE(registry_.keyExists(RootKey::CurrentUser, kContactsKey));

    RegistryKey contacts = key(kContactsKey);
    EXPECT_THROW(ReadBirthdayReminderTime(registry_, true, iniPath()), win::RegistryError)
        << "missing value";

    contacts.writeBinary("ReminderTime", doubleBytes(0.5625));
    EXPECT_DOUBLE_EQ(ReadBirthdayReminderTime(registry_, true, iniPath()), 0.5625);

    const std::vector<std::uint8_t> nineBytes(9, 0);
    const std::vector<std::uint8_t> fourBytes(4, 0);
    struct Case {
        const char* what;
        RegistryValue value;
    };
    // The first two have the right type but the wrong length, and the next two the wrong type. The
    // last two are eight bytes long and still refused, because the decoded number must be finite.
    const Case cases[] = {
        {"four bytes", RegistryValue::fromBinary(fourBytes)},
        {"nine bytes", RegistryValue::fromBinary(nineBytes)},
        {"a DWORD", RegistryValue::fromDWord(8)},
        {"a text", RegistryValue::fromString("0.5")},
        {"not a number",
         RegistryValue::fromBinary(doubleBytes(std::numeric_limits<double>::quiet_NaN()))},
        {"infinite",
         RegistryValue::fromBinary(doubleBytes(std::numeric_limits<double>::infinity()))},
    };
    for (const Case& c : cases) {
        // Overwrites the same value in each round, its type included, so the good time written
        // above no longer plays a part.
        contacts.writeValue("ReminderTime", c.value);
        EXPECT_THROW(ReadBirthdayReminderTime(registry_, true, iniPath()), win::RegistryError)
            << c.what;
    }
}

TEST_F(ReminderDefaultsTest, TaskSoundFileDefaultsToEmpty) {
    // A missing key gives an empty name and is not created, so the absence of a task sound is no
    // error. A value of the wrong type still throws.
    EXPECT_EQ(ReadTaskSoundFile(registry_, true, iniPath()), "");
    EXPECT_FALSE(registry_.keyExists(RootKey::CurrentUser, kTasksKey));
    key(kTasksKey).writeString("SoundFile", "/snd/task.wav");
    EXPECT_EQ(ReadTaskSoundFile(registry_, true, iniPath()), "/snd/task.wav");
    key(kTasksKey).writeInteger("SoundFile", 1);
    EXPECT_THROW(ReadTaskSoundFile(registry_, true, iniPath()), win::RegistryError);

    // In file mode this reader returns an empty name as its default, while LoadReminderDefaults
    // would give the tasks.wav path for the same empty file.
    writeIni("");
    EXPECT_EQ(ReadTaskSoundFile(registry_, false, iniPath()), "") << "not tasks.wav here";
    writeIni("[Options\\Preferences\\Tasks]\nSoundFile=/snd/ini.wav\n");
    EXPECT_EQ(ReadTaskSoundFile(registry_, false, iniPath()), "/snd/ini.wav");
}

}  // namespace
