#pragma once
// The kinds of data that take part in a synchronization, what the desktop knows of each in
// one table, and the directions a run can go. The numbers and names are stored or sent: a
// kind's record type is the `rec_type` of the mapping table, its option name a value of the
// program's registry key, its exports the names the handheld's library answers to, and a
// direction's number the saved `SyncDirection` option.

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "common/ExportNames.h"

// A kind's number is its record type as well (the table checks that they agree); kinds
// sort in this order wherever they are keys.
enum class RecordKind { Contacts = 0, Tasks = 1, Appointments = 2, Notes = 3 };

// The order in which a run takes the kinds.
inline constexpr std::array<RecordKind, 4> kStageOrder{
    RecordKind::Notes, RecordKind::Tasks, RecordKind::Appointments, RecordKind::Contacts};

enum class SyncDirection { ToOrganizer = 0, ToDevice = 1, Both = 2 };

// The label of a direction as the window shows it.
constexpr std::string_view directionLabel(SyncDirection direction) {
    switch (direction) {
        case SyncDirection::ToOrganizer:
            return "Pocket PC => Quillery";
        case SyncDirection::ToDevice:
            return "Quillery => Pocket PC";
        case SyncDirection::Both:
            return "Both";
    }
    return {};
}

// Which kinds a run takes, one flag per kind, all on at first. The program's options are
// built on it (SyncOptions), and each kind's entry names its flag.
struct ChosenKinds {
    bool syncCalendar = true;
    bool syncTasks = true;
    bool syncContacts = true;
    bool syncNotes = true;

    friend bool operator==(const ChosenKinds&, const ChosenKinds&) = default;
};

// Names a call that a kind does not have.
inline constexpr std::u16string_view kNoExport{};

// The exports of the handheld's library that list, read, write and delete one kind's items.
// Built with every name given, so that an entry cannot leave one out.
struct KindExports {
    constexpr KindExports(std::u16string_view listCall, std::u16string_view readCall,
                          std::u16string_view readManyCall, std::u16string_view writeCall,
                          std::u16string_view writeManyCall, std::u16string_view removeCall)
        : list(listCall),
          read(readCall),
          readMany(readManyCall),
          write(writeCall),
          writeMany(writeManyCall),
          remove(removeCall) {}

    std::u16string_view list;       // the OIDs of every item
    std::u16string_view read;       // one item by its OID
    std::u16string_view readMany;   // many items by their OIDs, in one call
    std::u16string_view write;      // one record
    std::u16string_view writeMany;  // many records in one call; kNoExport where there is none
    std::u16string_view remove;     // one item by its OID
};

// Everything that tells one kind from another outside its records and documents. Built with
// every field given, so that an entry cannot leave one out.
struct KindEntry {
    constexpr KindEntry(RecordKind itsKind, std::string_view itsLabel, std::int32_t itsRecordType,
                        std::string_view itsWord, std::string_view itsOptionName,
                        bool ChosenKinds::*itsFlag, bool itsUnlistedEndsRun, KindExports itsExports)
        : kind(itsKind),
          label(itsLabel),
          recordType(itsRecordType),
          word(itsWord),
          optionName(itsOptionName),
          chosen(itsFlag),
          unlistedEndsRun(itsUnlistedEndsRun),
          exports(itsExports) {}

    RecordKind kind;
    std::string_view label;       // the log's word: "Loading Tasks from device..."
    std::int32_t recordType;      // `rec_type` of the mapping table
    std::string_view word;        // the command line's word: "--kinds notes,calendar"
    std::string_view optionName;  // the value of its flag in the program's registry key
    bool ChosenKinds::*chosen;    // its flag in the options
    // Whether a handheld that cannot list the kind's items ends the whole run, rather than
    // the kind's stage alone.
    bool unlistedEndsRun;
    KindExports exports;
};

// Every kind, in the order in which the window shows them and the program's key lists
// their flags.
// clang-format off
inline constexpr KindEntry kKindTable[] = {
    //  kind                    label           type  word        option name
    {RecordKind::Appointments, "Appointments", 2,    "calendar", "SyncCalendar",
     &ChosenKinds::syncCalendar, false,
     {exportname::ReadAppOidsList, exportname::ReadAppByOid, exportname::ReadAppsByOids,
      exportname::WriteApp, exportname::WriteApps, exportname::DeleteAppByOid}},
    {RecordKind::Tasks,        "Tasks",        1,    "tasks",    "SyncTasks",
     &ChosenKinds::syncTasks, true,
     {exportname::ReadTaskOidsList, exportname::ReadTaskByOid, exportname::ReadTasksByOids,
      exportname::WriteTask, exportname::WriteTasks, exportname::DeleteTaskByOid}},
    {RecordKind::Contacts,     "Contacts",     0,    "contacts", "SyncContacts",
     &ChosenKinds::syncContacts, false,
     {exportname::ReadContactOidsList, exportname::ReadContactByOid, exportname::ReadContactsByOids,
      exportname::WriteContact, exportname::WriteContacts, exportname::DeleteContactByOid}},
    {RecordKind::Notes,        "Notes",        3,    "notes",    "SyncNotes",
     &ChosenKinds::syncNotes, false,
     {exportname::ReadNotesOidList, exportname::ReadNoteByOid, exportname::ReadNotesByOids,
      exportname::WriteNote, kNoExport, exportname::DeleteNoteByOid}},
};
// clang-format on

// The entry of a kind.
constexpr const KindEntry& kindEntry(RecordKind kind) {
    for (const KindEntry& entry : kKindTable) {
        if (entry.kind == kind) {
            return entry;
        }
    }
    return kKindTable[0];  // not reached: the checks below find every kind
}

// The entry whose command-line word is `word` (case-sensitive); null for any other text.
constexpr const KindEntry* kindOfWord(std::string_view word) {
    for (const KindEntry& entry : kKindTable) {
        if (entry.word == word) {
            return &entry;
        }
    }
    return nullptr;
}

// The word for a kind in the progress log: "Loading Tasks from device...".
constexpr std::string_view kindLabel(RecordKind kind) {
    return kindEntry(kind).label;
}

namespace kinds_check {

// Every kind of the run has an entry of its own, found by its kind, whose record type is
// the kind's number and which has every export but a batch write.
constexpr bool everyKindHasItsEntry() {
    if (std::size(kKindTable) != kStageOrder.size()) {
        return false;
    }
    for (RecordKind kind : kStageOrder) {
        const KindEntry& entry = kindEntry(kind);
        const KindExports& calls = entry.exports;
        if (entry.kind != kind || entry.recordType != static_cast<std::int32_t>(kind) ||
            calls.list.empty() || calls.read.empty() || calls.readMany.empty() ||
            calls.write.empty() || calls.remove.empty()) {
            return false;
        }
    }
    return true;
}

// No two kinds share a label, a word, an option name, a flag or an export.
constexpr bool namesAreUnique() {
    for (std::size_t i = 0; i < std::size(kKindTable); ++i) {
        for (std::size_t j = i + 1; j < std::size(kKindTable); ++j) {
            const KindEntry& a = kKindTable[i];
            const KindEntry& b = kKindTable[j];
            if (a.kind == b.kind || a.label == b.label || a.word == b.word ||
                a.optionName == b.optionName || a.chosen == b.chosen ||
                a.exports.list == b.exports.list || a.exports.read == b.exports.read ||
                a.exports.readMany == b.exports.readMany || a.exports.write == b.exports.write ||
                (!a.exports.writeMany.empty() && a.exports.writeMany == b.exports.writeMany) ||
                a.exports.remove == b.exports.remove) {
                return false;
            }
        }
    }
    return true;
}

static_assert(everyKindHasItsEntry(), "every kind needs one entry with all its exports");
static_assert(namesAreUnique(), "two kinds share a name");

}  // namespace kinds_check
