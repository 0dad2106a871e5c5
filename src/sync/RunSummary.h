#pragma once
// What a real run moved, one line per kind that moved something, in the order of the stages,
// for the log's end:
//
//     "Contacts: 12 added to Quillery, 3 replaced on the Pocket PC"
//
// Only the non-zero counts, in the order added, replaced, deleted in Quillery, then the same
// on the Pocket PC. Actions that write no item (a pair, a prune, a leave) are not counted; a
// plan that moved nothing gives no line.

#include <string>
#include <vector>

#include "sync/RunPlan.h"

std::vector<std::string> summaryLines(const RunPlan& plan);
