#pragma once
// One stage of a run: every item of one kind on both sides loaded, paired through the
// mapping table and the kind's equivalence test, written across as the direction and the
// timestamps of the pairs decide, deleted where the delete option says so, and every pair
// written recorded in the mapping table.
//
// Failures never pass for an empty side. A kind whose handheld list cannot be had writes and
// prunes nothing. An item whose read failed keeps its pairs, and its counterpart is neither
// deleted nor sent. A record the handheld did not store gets no pair. Each write is whole:
// a record written into the organizer and its pair in one level of a grouped transaction
// (db::RecordGroup, which says what a kill can cost); the pair of a record sent to the
// handheld right after the send, grouped the same way. Two items paired by equivalence that
// had no pair get one, so that a later edit on either side travels as an edit.

#include <cstddef>
#include <vector>

#include "convert/Kinds.h"
#include "devicelink/DeviceLink.h"
#include "organizerdb/MappingTable.h"
#include "platform/db/Connection.h"
#include "platform/win/Reporting.h"
#include "sync/RunPlan.h"
#include "sync/StageKind.h"

// How a stage ended: the Notes stage ends by itself when the handheld cannot give its notes,
// and the Tasks stage ends the whole run when it cannot give its tasks.
enum class StageOutcome { Completed, StageEnded, RunEnded };

// What a stage would move, counted instead of done.
struct StageCounts {
    std::size_t addedToOrganizer = 0;
    std::size_t replacedInOrganizer = 0;
    std::size_t deletedFromOrganizer = 0;
    std::size_t addedToDevice = 0;
    std::size_t replacedOnDevice = 0;
    std::size_t deletedFromDevice = 0;

    friend bool operator==(const StageCounts&, const StageCounts&) = default;
};

// What did not get synchronized in a run: the items whose call failed, and the kinds whose
// stage could not run at all.
struct RunFailures {
    std::size_t items = 0;
    std::vector<RecordKind> kinds;

    bool any() const { return items != 0 || !kinds.empty(); }
};

struct StageContext {
    SyncDirection direction = SyncDirection::ToOrganizer;
    bool deleteRecords = false;
    win::Reporter reporter;
    MappingTable& mapping;
    DeviceLink& link;
    db::Connection& connection;
    RunFailures& failures;
    // When set, the stage decides everything but writes nothing: it counts here instead.
    StageCounts* dryRun = nullptr;
    // When set, counts every call of the kind's equivalence test, in both passes.
    std::size_t* equivalenceTests = nullptr;
    // When set, gathers an action for each item the stage moves or leaves for a reason: in a
    // dry run what it would do, in a real run what it did. Whatever the run, an add, a
    // replacement, a delete or a pair carries the ids as decided before its write, so that a
    // dry run's plan equals the actions of the real run that follows it when nothing fails;
    // a write that fails is listed as a Leave with the failure's reason instead.
    RunPlan* plan = nullptr;
    // Whether a replacement in `plan` lists the values it changes; a plan kept only to count
    // what moved does without that cost.
    bool listFields = true;
};

template <typename Record>
StageOutcome runStage(StageKind<Record>& kind, StageContext& context);
