#pragma once
// What a run does to each item, one action per item that moves or that the run leaves alone
// for a reason a person should hear. A dry run gathers the actions it decides; a real run
// the actions it carried out. Items already paired and unchanged, or equal to their pair,
// are only counted (StageCounts), never listed.
//
//     RunPlan plan;
//     engine.dryRun(counts, &plan);
//     for (const PlannedAction& action : plan.actions) ... // "Tasks replace on Quillery ..."

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "convert/Kinds.h"

enum class ActionType {
    Add,      // a new item on the side `to`
    Replace,  // the side's item written over with the other side's values
    Delete,   // the side's item deleted (the delete option)
    Pair,     // two equal items that had no pair get one; nothing is written to either side
    Prune,    // a pair whose item is gone from one side or both is forgotten
    Leave,    // the item is not synchronized in this run; `reason` says why
};

// The side an action acts on. A pair is kept in the organizer's file: Organizer. A prune names
// the side whose item is gone (Handheld when both are). A leave names the side the action
// would have written (a write refused or failed, an item the two-way rule keeps out of the
// organizer), or, for an item set aside before anything was decided about it (not read, a
// value the other side cannot take, a comparison that failed), the side it was read from.
enum class ActionSide { Organizer, Handheld };

// One value that a replacement changes, by the name a person knows it by (the organizer's
// column or contact field name), as text.
struct FieldChange {
    std::string name;
    std::string before;
    std::string after;

    friend bool operator==(const FieldChange&, const FieldChange&) = default;
};

struct PlannedAction {
    RecordKind kind = RecordKind::Tasks;
    ActionType type = ActionType::Leave;
    ActionSide to = ActionSide::Organizer;
    std::int32_t organizerId = 0;  // the organizer row's id; 0 for a row not yet written
    std::int32_t handheldOid = 0;  // the handheld item's OID; 0 for an item not yet written
    std::string title;             // subject, name or note title
    std::vector<FieldChange> fields;  // Replace only: the values that change
    std::string reason;               // Leave only, and Delete: why

    friend bool operator==(const PlannedAction&, const PlannedAction&) = default;
};

struct RunPlan {
    std::vector<PlannedAction> actions;
};

// The words of the plan as the list and the JSON document spell them: "add", "replace",
// "delete", "pair", "prune", "leave"; "quillery", "handheld".
constexpr std::string_view actionWord(ActionType type) {
    switch (type) {
        case ActionType::Add:
            return "add";
        case ActionType::Replace:
            return "replace";
        case ActionType::Delete:
            return "delete";
        case ActionType::Pair:
            return "pair";
        case ActionType::Prune:
            return "prune";
        case ActionType::Leave:
            return "leave";
    }
    return {};
}

constexpr std::string_view sideWord(ActionSide side) {
    return side == ActionSide::Organizer ? "quillery" : "handheld";
}
