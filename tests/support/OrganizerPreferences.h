#pragma once
// The organizer's reminder and sound preferences in a test registry, as the organizer keeps
// them: every value that the program reads before a run, so that a run gets past them.

#include <bit>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/win/Registry.h"

inline void writeOrganizerPreferences(win::Registry& registry) {
    const std::string preferences = "\\Software\\Brackenfold\\QuilleryPro\\Options\\Preferences\\";
    auto key = [&](const std::string& name) {
        return *registry.openKey(win::RootKey::CurrentUser, preferences + name, true);
    };
    win::RegistryKey calendar = key("Calendar");
    calendar.writeInteger("ReminderValue", 15);
    calendar.writeInteger("ReminderPeriod", 0);
    calendar.writeInteger("Sound", 1);
    calendar.writeString("SoundFile", "calendar.wav");
    win::RegistryKey tasks = key("Tasks");
    tasks.writeInteger("Sound", 1);
    tasks.writeString("SoundFile", "tasks.wav");
    win::RegistryKey contacts = key("Contacts");
    contacts.writeInteger("ReminderValue", 0);
    contacts.writeInteger("ReminderPeriod", 0);
    contacts.writeInteger("Sound", 0);
    contacts.writeString("SoundFile", "contacts.wav");
    // Birthday reminders ring at nine o'clock: 0.375 of a day, as 8 little-endian bytes.
    const auto nineOClock = std::bit_cast<std::uint64_t>(0.375);
    std::vector<std::uint8_t> bytes;
    for (int i = 0; i < 8; ++i) {
        bytes.push_back(static_cast<std::uint8_t>(nineOClock >> (8 * i)));
    }
    contacts.writeBinary("ReminderTime", bytes);
}
