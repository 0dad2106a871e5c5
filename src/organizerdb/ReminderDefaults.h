#pragma once
// The organizer's own preferences for reminders and reminder sounds, so that rows the program
// adds look as if the organizer had made them. They come from its profile file quillery.ini
// beside its program file, or from the registry below its key when there is no such file.
// Nothing here writes a value.
//
// In the registry, integers and yes/no values must be DWORDs and a missing one is an error
// (win::RegistryError), while a missing text reads as empty. In the profile file every value
// has a default, also when its text is not a number.

#include <cstdint>
#include <filesystem>
#include <string>

#include "common/DateTime.h"
#include "platform/win/Registry.h"

// The preferences that new calendar, task and contact rows take.
struct ReminderDefaults {
    std::int32_t calendarReminderAmount = 0;  // Remind_Before
    std::int32_t calendarReminderUnit = 0;    // Remind_Before_Val, copied unchanged
    bool calendarSoundOn = false;
    std::string calendarSoundFile;
    bool tasksSoundOn = false;
    std::string tasksSoundFile;
    std::int32_t contactsReminderAmount = 0;
    std::int32_t contactsReminderUnit = 0;
    bool contactsSoundOn = false;
    std::string contactsSoundFile;

    friend bool operator==(const ReminderDefaults&, const ReminderDefaults&) = default;
};

// Reads the preferences afresh, choosing the source by the program path that the organizer's
// key names now. The organizer's key and, in registry mode, its preference keys are created
// when missing (empty). Throws win::RegistryError as described above.
ReminderDefaults LoadReminderDefaults(win::Registry& registry);

// The time of day, as a fraction of a day, at which a birthday reminder rings. From the
// registry: the 8-byte value "ReminderTime" (a little-endian double) of the contacts'
// preference key, which must exist; a missing key or value, another type or size, or a number
// that is not finite raises win::RegistryError. From the profile file: 08:00 by default.
common::DateTime ReadBirthdayReminderTime(win::Registry& registry, bool useRegistry,
                                          const std::filesystem::path& iniPath);

// The sound file of task reminders; empty when the setting or its registry key is missing.
std::string ReadTaskSoundFile(win::Registry& registry, bool useRegistry,
                              const std::filesystem::path& iniPath);
