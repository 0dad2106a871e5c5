#pragma once
// The kinds of data that take part in a synchronization, and the directions it can run.
// The numbers are stored: a kind's number is the `rec_type` of the mapping table, and a
// direction's number is the saved `SyncDirection` option.

#include <array>
#include <string_view>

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

// The word for a kind in the progress log: "Loading Tasks from device...".
constexpr std::string_view kindLabel(RecordKind kind) {
    switch (kind) {
        case RecordKind::Contacts:
            return "Contacts";
        case RecordKind::Tasks:
            return "Tasks";
        case RecordKind::Appointments:
            return "Appointments";
        case RecordKind::Notes:
            return "Notes";
    }
    return {};
}
