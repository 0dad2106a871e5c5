#include "sync/SyncOptions.h"

#include <array>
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

// The flags in the order the key lists them, with the option each one holds.
std::array<std::pair<std::string_view, bool SyncOptions::*>, 7> flagValues() {
    return {{{"SyncCalendar", &SyncOptions::syncCalendar},
             {"SyncTasks", &SyncOptions::syncTasks},
             {"SyncContacts", &SyncOptions::syncContacts},
             {"SyncNotes", &SyncOptions::syncNotes},
             {"DeleteRecords", &SyncOptions::deleteRecords},
             {"CloseOrganizer", &SyncOptions::closeOrganizer},
             {"RunOrganizer", &SyncOptions::runOrganizer}}};
}

}  // namespace

bool SyncOptions::includes(RecordKind kind) const {
    switch (kind) {
        case RecordKind::Contacts:
            return syncContacts;
        case RecordKind::Tasks:
            return syncTasks;
        case RecordKind::Appointments:
            return syncCalendar;
        case RecordKind::Notes:
            return syncNotes;
    }
    return false;
}

SyncOptions LoadOptions(win::Registry& registry, SyncOptions current) {
    win::RegistryKey key = programKey(registry);
    for (const auto& [name, member] : flagValues()) {
        if (key.valueExists(name)) {
            current.*member = key.readInteger(name) != 0;
        }
    }
    if (key.valueExists("SyncDirection")) {
        std::int32_t direction = key.readInteger("SyncDirection");
        if (direction >= 0 && direction <= 2) {
            current.direction = static_cast<SyncDirection>(direction);
        }
    }
    if (key.valueExists("NotesPath")) {
        current.notesPath = key.readString("NotesPath");
    }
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
    key.writeString("NotesPath", options.notesPath);
}

void WriteIdentification(win::Registry& registry, const std::filesystem::path& programFile) {
    win::RegistryKey key = programKey(registry);
    key.writeString("Program", "QY Pocket PC Sync");
    key.writeString("Version", "4.0");
    key.writeString("File", programFile.string());
}
