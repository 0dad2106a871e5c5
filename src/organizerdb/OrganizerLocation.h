#pragma once
// Finding the organizer on this machine: its program file, where it keeps its settings (its
// profile file quillery.ini beside the program, or the registry when there is no such file)
// and its database file. Everything here only reads the organizer's settings.

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

#include "platform/win/Registry.h"

// The organizer's own key under HKEY_CURRENT_USER; its settings keys lie below it.
inline constexpr std::string_view kOrganizerKey = "\\Software\\Brackenfold\\QuilleryPro";

// Where the organizer's settings are read from. The choice is made once and then serves the
// database path, the colour scheme and the reminder defaults alike.
struct OrganizerSettings {
    std::filesystem::path iniPath;  // quillery.ini in the folder of the program file
    bool useRegistry = true;        // true when no file exists at iniPath
};

// The string value "File" of the organizer's key: the path of its program file. Empty when
// the key or the value is missing; a value of another type raises win::RegistryError.
std::string FindOrganizerProgram(win::Registry& registry);

// The settings source for the organizer's program file. A program path that names no
// absolute folder has no settings file beside it: the working folder is not the organizer's.
OrganizerSettings LocateOrganizerSettings(const std::filesystem::path& programFile);

// The path of the organizer's database, never empty. The settings name the database by a
// key: "DefaultDatabase" holds the name of another value of the same key (or section), whose
// data is the path. When any of these is missing or empty, the path is quillery.qdb in the
// folder of `iniPath`. A registry value of another type raises win::RegistryError.
std::filesystem::path FindDatabase(win::Registry& registry, bool useRegistry,
                                   const std::filesystem::path& iniPath);

// The organizer's colour scheme and interface style, which the program's windows follow.
struct OrganizerColourScheme {
    std::int32_t scheme = 2;
    std::int32_t interfaceStyle = 0;

    friend bool operator==(const OrganizerColourScheme&, const OrganizerColourScheme&) = default;
};

// The integers "ColorScheme" and "Interface" of the organizer's MainForm key (registry) or
// [MainForm] section (profile file); each missing one keeps its default (2 and 0), as does a
// profile value that is not wholly an integer. A registry value of another type raises
// win::RegistryError.
OrganizerColourScheme ReadColorScheme(win::Registry& registry, bool useRegistry,
                                      const std::filesystem::path& iniPath);

// `folder` and `fileName` with exactly one separator between them.
std::filesystem::path JoinPath(const std::filesystem::path& folder, std::string_view fileName);
