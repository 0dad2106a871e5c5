/*
 * Moves the options between memory and the program's registry key. Loading and saving walk the
 * same flag list, built from the kind table and three fixed names, so a flag added there is both
 * read and written. The direction and the notes folder are handled separately.
 */
#include "sync/SyncOptions.h"

#include <array>
#include <cstddef>
#include <iterator>
#include <utility>

namespace {

win::RegistryKey programKey(win::Registry& registry) {
    std::optional<win::RegistryKey> key =
        registry.openKey(win::RootKey::CurrentUser, kProgramKey, true);
    if (!key) {
        throw win::RegistryError("cannot open the program's registry key");
    }
    return std::move(*key);
}

// The flags in the order the key lists them, with the option each one holds: the kinds' in
// the table's order, then the others.
using FlagValue = std::pair<std::string_view, bool SyncOptions::*>;
// The 3 stands for the flags appended after the loop: another one needs it raised, or `at` runs
// past the end of the array.
constexpr std::array<FlagValue, std::size(kKindTable) + 3> flagValues() {
    std::array<FlagValue, std::size(kKindTable) + 3> flags{};
    std::size_t at = 0;
    for (const KindEntry& entry : kKindTable) {
        flags[at++] = {entry.optionName, entry.chosen};
    }
    flags[at++] = {"DeleteRecords", &SyncOptions::deleteRecords};
    flags[at++] = {"CloseOrganizer", &SyncOptions::closeOrganizer};
    flags[at++] = {"RunOrganizer", &SyncOptions::runOrganizer};
    return flags;
}

}  // namespace

bool SyncOptions::anyKind() const {
    for (const KindEntry& entry : kKindTable) {
        if (this->*entry.chosen) {
            return true;
        }
    }
    return false;
}

SyncOptions LoadOptions(win::Registry& registry, SyncOptions current) {
    win::RegistryKey key = programKey(registry);
    for (const auto& [name, member] : flagValues()) {
        // A value that the key lacks leaves the member as the caller passed it, so an empty key
        // changes no flag.
        if (key.valueExists(name)) {
            current.*member = key.readInteger(name) != 0;
        }
    }
    if (key.valueExists("SyncDirection")) {
        std::int32_t direction = key.readInteger("SyncDirection");
        // Checked before the cast: a stored 3 or -1 keeps the direction that was passed in.
        if (direction >= 0 && direction <= 2) {
            current.direction = static_cast<SyncDirection>(direction);
        }
    }
    if (key.valueExists("NotesPath")) {
        current.notesPath = key.readString("NotesPath");
    }
    // Stands outside the check above, so an empty folder passed in by the caller is replaced too,
    // even when the key holds none.
    if (current.notesPath.empty()) {
        current.notesPath = kDefaultNotesPath;
    }
    return current;
}

void SaveOptions(win::Registry& registry, const SyncOptions& options) {
    win::RegistryKey key = programKey(registry);
    for (const auto& [name, member] : flagValues()) {
        key.writeInteger(name, options.*member ? 1 : 0);
    }
    key.writeInteger("SyncDirection", static_cast<std::int32_t>(options.direction));
    // An empty folder is stored empty; it turns into the default at the next load.
    key.writeString("NotesPath", options.notesPath);
}

void WriteIdentification(win::Registry& registry, const std::filesystem::path& programFile) {
    win::RegistryKey key = programKey(registry);
    key.writeString("Program", "QY Pocket PC Sync");
    key.writeString("Version", "4.0");
    key.writeString("File", programFile.string());
}
