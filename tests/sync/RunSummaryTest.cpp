/*
 * Checks how a run plan is condensed into readable lines, one for each record kind that had
 * something written. Each table row gives a list of planned actions and the exact lines
 * summaryLines must return for them. Adds, replacements and deletions are counted separately for
 * each side, and the organizer's counts come before the handheld's.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "sync/RunSummary.h"

namespace {

// Sets just the three members these cases vary; the rest of the action keeps its defaults.
PlannedAction act(RecordKind kind, ActionType type, ActionSide to) {
    PlannedAction action;
    action.kind = kind;
    action.type = type;
    action.to = to;
    return action;
}

TEST(RunSummaryTest, OneLinePerKindThatMovedWithItsNonZeroCountsInOrder) {
    using enum ActionType;
    // The using-declaration above opens ActionType alone, so the sides get short local names to
    // keep the table readable.
    const ActionSide organizer = ActionSide::Organizer;
    const ActionSide handheld = ActionSide::Handheld;
    struct Case {
        std::vector<PlannedAction> actions;
        std::vector<std::string> lines;
    };
    const std::vector<Case> cases{
        {{}, {}},
        // Nothing written to either side: no line.
        {{act(RecordKind::Tasks, Pair, organizer), act(RecordKind::Tasks, Prune, handheld),
          act(RecordKind::Tasks, Leave, organizer)},
         {}},
        {{act(RecordKind::Contacts, Replace, handheld), act(RecordKind::Contacts, Add, organizer),
          act(RecordKind::Contacts, Replace, handheld), act(RecordKind::Contacts, Add, organizer)},
         {"Contacts: 2 added to Quillery, 2 replaced on the Pocket PC"}},
        // Every part, in its order, whatever the order of the actions.
        {{act(RecordKind::Notes, Delete, handheld), act(RecordKind::Notes, Replace, handheld),
          act(RecordKind::Notes, Add, handheld), act(RecordKind::Notes, Delete, organizer),
          act(RecordKind::Notes, Replace, organizer), act(RecordKind::Notes, Add, organizer)},
         {"Notes: 1 added to Quillery, 1 replaced in Quillery, 1 deleted from Quillery, 1 added "
          "to the Pocket PC, 1 replaced on the Pocket PC, 1 deleted from the Pocket PC"}},
        // Kinds in the order of the stages.
        {{act(RecordKind::Contacts, Delete, organizer),
          act(RecordKind::Appointments, Add, handheld), act(RecordKind::Tasks, Leave, handheld),
          act(RecordKind::Notes, Replace, organizer)},
         {"Notes: 1 replaced in Quillery", "Appointments: 1 added to the Pocket PC",
          "Contacts: 1 deleted from Quillery"}},
    };
    for (const Case& c : cases) {
        // Comparing whole vectors also catches an unwanted line: in the last row, Tasks has a
        // single Leave action and must add nothing between the other kinds.
        EXPECT_EQ(summaryLines(RunPlan{c.actions}), c.lines);
    }
}

}  // namespace
