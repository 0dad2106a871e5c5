/*
 * Reads reminder preferences from one of two sources, a profile file or registry keys, into the
 * same structure. LoadReminderDefaults finds out which source applies and hands over to one loader
 * per source. The two single-value readers are instead told the source by their caller and open
 * keys without creating them. The section constants serve both sources: as section names in the
 * file and, through preferencesKeyPath, as the tail of a key path. Failures in the registry branch
 * surface as exceptions, so a partly filled structure is never returned.
 */
#include "organizerdb/ReminderDefaults.h"

#include <bit>
#include <cmath>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

#include "organizerdb/OrganizerLocation.h"
#include "platform/win/ProfileFile.h"

namespace {

// Section names of the profile file; below the organizer's key they are key paths.
constexpr std::string_view kCalendar = "Options\\Preferences\\Calendar";
constexpr std::string_view kTasks = "Options\\Preferences\\Tasks";
constexpr std::string_view kContacts = "Options\\Preferences\\Contacts";

// 8 of 24 hours, as a fraction of a day.
constexpr double kEightOClock = 1.0 / 3.0;

std::string preferencesKeyPath(std::string_view section) {
    return std::string(kOrganizerKey) + "\\" + std::string(section);
}

// The final `true` asks for the key to be created when missing, so an empty result here means that
// even creating it failed.
win::RegistryKey openPreferences(win::Registry& registry, std::string_view section) {
    std::optional<win::RegistryKey> key =
        registry.openKey(win::RootKey::CurrentUser, preferencesKeyPath(section), true);
    if (!key) {
        throw win::RegistryError("Cannot create the key " + preferencesKeyPath(section));
    }
    // `*key` is an lvalue, so without the move the return would ask for a copy of the key.
    return std::move(*key);
}

// The profile file's value, or `defaultFile` in the profile file's folder.
std::string readSoundFile(const win::ProfileFile& profile, std::string_view section,
                          std::string_view defaultFile) {
    std::string fallback = JoinPath(profile.path().parent_path(), defaultFile).string();
    return profile.readString(section, "SoundFile", fallback);
}

// Any number but 0 means yes, and a missing value counts as 1, so sounds are on by default.
bool readYesNo(const win::ProfileFile& profile, std::string_view section) {
    return profile.readInteger(section, "Sound", 1) != 0;
}

// The defaults differ by section: a calendar reminder falls back to an amount of 15, a contact
// reminder to 0, both with unit 0. Tasks have only sound settings.
ReminderDefaults loadFromProfile(const std::filesystem::path& iniPath) {
    win::ProfileFile profile(iniPath);
    ReminderDefaults defaults;
    defaults.calendarReminderAmount = profile.readInteger(kCalendar, "ReminderValue", 15);
    defaults.calendarReminderUnit = profile.readInteger(kCalendar, "ReminderPeriod", 0);
    defaults.calendarSoundOn = readYesNo(profile, kCalendar);
    defaults.calendarSoundFile = readSoundFile(profile, kCalendar, "calendar.wav");
    defaults.tasksSoundOn = readYesNo(profile, kTasks);
    defaults.tasksSoundFile = readSoundFile(profile, kTasks, "tasks.wav");
    defaults.contactsReminderAmount = profile.readInteger(kContacts, "ReminderValue", 0);
    defaults.contactsReminderUnit = profile.readInteger(kContacts, "ReminderPeriod", 0);
    defaults.contactsSoundOn = readYesNo(profile, kContacts);
    defaults.contactsSoundFile = readSoundFile(profile, kContacts, "contacts.wav");
    return defaults;
}

// Each key is opened (and created) just before its values are read, so that a failure leaves
// the keys of later sections as they were.
ReminderDefaults loadFromRegistry(win::Registry& registry) {
    ReminderDefaults defaults;
    // A key that had to be created is empty, so its first readInteger throws. With no calendar
    // key, for example, that key is created, the load fails, and the tasks and contacts keys are
    // not touched.
    win::RegistryKey calendar = openPreferences(registry, kCalendar);
    defaults.calendarReminderAmount = calendar.readInteger("ReminderValue");
    defaults.calendarReminderUnit = calendar.readInteger("ReminderPeriod");
    defaults.calendarSoundOn = calendar.readInteger("Sound") != 0;
    defaults.calendarSoundFile = calendar.readString("SoundFile");

    win::RegistryKey tasks = openPreferences(registry, kTasks);
    defaults.tasksSoundOn = tasks.readInteger("Sound") != 0;
    defaults.tasksSoundFile = tasks.readString("SoundFile");

    win::RegistryKey contacts = openPreferences(registry, kContacts);
    defaults.contactsReminderAmount = contacts.readInteger("ReminderValue");
    defaults.contactsReminderUnit = contacts.readInteger("ReminderPeriod");
    defaults.contactsSoundOn = contacts.readInteger("Sound") != 0;
    defaults.contactsSoundFile = contacts.readString("SoundFile");
    return defaults;
}

double littleEndianDouble(const std::vector<std::uint8_t>& bytes) {
    std::uint64_t bits = 0;
    for (std::size_t i = 0; i < sizeof bits; ++i) {
        // Widened before the shift, because a byte promotes only to int, and shifting that by 32
        // or more is undefined.
        bits |= static_cast<std::uint64_t>(bytes[i]) << (8 * i);
    }
    return std::bit_cast<double>(bits);
}

}  // namespace

ReminderDefaults LoadReminderDefaults(win::Registry& registry) {
    std::optional<win::RegistryKey> organizer =
        registry.openKey(win::RootKey::CurrentUser, kOrganizerKey, true);
    if (!organizer) {
        throw win::RegistryError("Cannot create the key " + std::string(kOrganizerKey));
    }
    // A missing "File" value reads as empty text and is still passed on, so the choice of source
    // is made in one place.
    OrganizerSettings settings = LocateOrganizerSettings(organizer->readString("File"));
    return settings.useRegistry ? loadFromRegistry(registry) : loadFromProfile(settings.iniPath);
}

common::DateTime ReadBirthdayReminderTime(win::Registry& registry, bool useRegistry,
                                          const std::filesystem::path& iniPath) {
    if (!useRegistry) {
        return win::ProfileFile(iniPath).readFloat(kContacts, "ReminderTime", kEightOClock);
    }
    std::string path = preferencesKeyPath(kContacts);
    // Opened without creating: a missing key is reported below rather than left behind as an empty
    // one.
    std::optional<win::RegistryKey> key = registry.openKey(win::RootKey::CurrentUser, path, false);
    if (!key) {
        throw win::RegistryError("Missing key " + path);
    }
    std::vector<std::uint8_t> bytes = key->readBinary("ReminderTime");
    // Must come before the decoding, which indexes eight bytes without looking at the size.
    if (bytes.size() != sizeof(double)) {
        throw win::RegistryError("'ReminderTime' in " + path + " is not 8 bytes long");
    }
    double time = littleEndianDouble(bytes);
    // Eight arbitrary bytes can spell a NaN or an infinity, which would spoil any date arithmetic
    // done with the result.
    if (!std::isfinite(time)) {
        throw win::RegistryError("'ReminderTime' in " + path + " is not a time of day");
    }
    return time;
}

// Unlike the loader above, this does not fall back to "tasks.wav" beside the profile file, and a
// missing registry key gives empty text instead of an exception.
std::string ReadTaskSoundFile(win::Registry& registry, bool useRegistry,
                              const std::filesystem::path& iniPath) {
    if (!useRegistry) {
        return win::ProfileFile(iniPath).readString(kTasks, "SoundFile", "");
    }
    std::optional<win::RegistryKey> key =
        registry.openKey(win::RootKey::CurrentUser, preferencesKeyPath(kTasks), false);
    return key ? key->readString("SoundFile") : std::string();
}
