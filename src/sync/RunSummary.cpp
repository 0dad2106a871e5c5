/*
 * Counts a plan's actions by kind, type and side and joins the counts that are not zero into one
 * line per kind, with kSummaryParts deciding which actions count and in what order.
 */
#include "sync/RunSummary.h"

#include <algorithm>
#include <array>
#include <string_view>

namespace {

// The words of a summary line, one per kind of action and side, in the line's order.
struct SummaryPart {
    ActionType type;
    ActionSide to;
    std::string_view words;
};
// An action whose type and side match no row here is left out of the summary, which is how pairs,
// prunes and leaves drop out.
constexpr std::array<SummaryPart, 6> kSummaryParts{{
    {ActionType::Add, ActionSide::Organizer, "added to Quillery"},
    {ActionType::Replace, ActionSide::Organizer, "replaced in Quillery"},
    {ActionType::Delete, ActionSide::Organizer, "deleted from Quillery"},
    {ActionType::Add, ActionSide::Handheld, "added to the Pocket PC"},
    {ActionType::Replace, ActionSide::Handheld, "replaced on the Pocket PC"},
    {ActionType::Delete, ActionSide::Handheld, "deleted from the Pocket PC"},
}};

}  // namespace

std::vector<std::string> summaryLines(const RunPlan& plan) {
    std::vector<std::string> lines;
    for (RecordKind kind : kStageOrder) {
        std::string line;
        for (const SummaryPart& part : kSummaryParts) {
            const auto count = std::ranges::count_if(plan.actions, [&](const PlannedAction& a) {
                return a.kind == kind && a.type == part.type && a.to == part.to;
            });
            if (count != 0) {
                // The first count that is not zero opens the line with the kind's label, later
                // ones with a comma, so an empty `line` also marks a kind with nothing to report.
                line += (line.empty() ? std::string(kindLabel(kind)) + ": " : std::string(", ")) +
                        std::to_string(count) + " " + std::string(part.words);
            }
        }
        if (!line.empty()) {
            lines.push_back(std::move(line));
        }
    }
    return lines;
}
