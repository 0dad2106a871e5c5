#pragma once
// The program's own options: which kinds take part, the direction, the delete option, the
// handheld's notes folder and what to do with a running organizer. They are kept in the
// program's registry key; the window binds them to its controls and the command line
// overrides them for one run.

#include <filesystem>
#include <string>
#include <string_view>

#include "convert/Kinds.h"
#include "platform/win/Registry.h"

// The program's key under HKEY_CURRENT_USER.
inline constexpr std::string_view kProgramKey = "\\Software\\Brackenfold\\QY PocketPC Sync";
inline constexpr std::string_view kDefaultNotesPath = "\\My documents\\";

// The values as the window starts with them: every kind (ChosenKinds) and the rest here.
struct SyncOptions : ChosenKinds {
    SyncDirection direction = SyncDirection::ToOrganizer;
    std::string notesPath{kDefaultNotesPath};
    bool deleteRecords = false;
    bool closeOrganizer = true;
    bool runOrganizer = true;

    bool includes(RecordKind kind) const { return this->*kindEntry(kind).chosen; }
    bool anyKind() const;

    friend bool operator==(const SyncOptions&, const SyncOptions&) = default;
};

// `current` with every option that the key holds put in its place: a flag is on for any
// non-zero number, a direction outside 0 to 2 is ignored, and an empty notes folder becomes
// the default one. The key is created when missing. A value of another type than the option's
// raises win::RegistryError.
SyncOptions LoadOptions(win::Registry& registry, SyncOptions current = {});

// Writes all nine options, flags as 1 or 0, the notes folder as it is.
void SaveOptions(win::Registry& registry, const SyncOptions& options);

// Writes the program's name, version and the path of its program file into its key, so that
// the organizer can find and start it.
void WriteIdentification(win::Registry& registry, const std::filesystem::path& programFile);
