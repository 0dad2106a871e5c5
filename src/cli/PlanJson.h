#pragma once
// The document of `sync --dry-run --json`, for scripts: the counts of each kind that ran its
// stage, in the order of a run, and the planned actions in the plan's order. Every key is
// always present; the layout is one kind or one action per line.
//
//     {
//       "counts": {
//         "tasks": {"added_to_quillery": 0, "replaced_in_quillery": 1, "deleted_from_quillery": 0,
//                   "added_to_handheld": 0, "replaced_on_handheld": 0, "deleted_from_handheld": 0}
//       },
//       "actions": [
//         {"kind": "tasks", "action": "replace", "to": "quillery", "organizer_id": 12,
//          "handheld_oid": 7, "title": "Pay rent", "fields": [{"name": "Due date",
//          "before": "2026-12-01", "after": "2026-12-03"}], "reason": ""}
//       ]
//     }
//
// A kind is its --kinds word; "action" is actionWord, "to" is sideWord. An identifier that
// is 0 (a row or item not yet written) is null. "fields" is [] and "reason" is "" when the
// action has none. Texts are whole, not shortened; see cli/JsonString.h for how each is
// escaped.

#include <ostream>

#include "sync/RunPlan.h"
#include "sync/SyncEngine.h"

namespace cli {

// The document and its final line end.
void writePlanJson(std::ostream& out, const DryRunCounts& counts, const RunPlan& plan);

}  // namespace cli
