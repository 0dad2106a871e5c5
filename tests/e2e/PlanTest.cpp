// The plan of a run: what a dry run says it would do, item by item, is what the real run
// that follows does; and a real run's log counts what it moved, per kind, before its last line.

#include <gtest/gtest.h>

#include <algorithm>
#include <ostream>
#include <string>
#include <tuple>
#include <vector>

#include "InProcessEngine.h"
#include "KindDrivers.h"
#include "SyncWorld.h"
#include "platform/device/FileSystem.h"
#include "sync/RunPlan.h"
#include "sync/SyncEngine.h"

// Builds small worlds with tasks or notes on both sides, runs the engine in process and checks
// three things: the planned actions, the result code and the end of the log. Each test first asks
// for a dry run and then a real run from the same state, handing each its own RunPlan, and the two
// action lists must be equal. The dry run has to come first, since the real run uses up the
// differences it lists. The helpers reduce a plan to the parts a test can know beforehand and sort
// it, while the printing functions make a failed comparison readable.
inline void PrintTo(const PlannedAction& action, std::ostream* out) {
    *out << kindLabel(action.kind) << " " << actionWord(action.type) << " " << sideWord(action.to)
         << " " << action.organizerId << "/" << action.handheldOid << " \"" << action.title << "\"";
    for (const FieldChange& field : action.fields) {
        *out << " [" << field.name << ": " << field.before << " -> " << field.after << "]";
    }
    if (!action.reason.empty()) {
        *out << " (" << action.reason << ")";
    }
}

namespace e2e {
namespace {

// What a test expects of an action: ids and reasons vary with the world.
struct Expected {
    ActionType type;
    ActionSide to;
    std::string title;
    // Takes part in equality but not in the ordering below, so a wrong before or after value still
    // fails a test.
    std::vector<FieldChange> fields;

    friend bool operator==(const Expected&, const Expected&) = default;
    // Orders by type, side and title only. Two actions equal in all three but with different
    // fields could end up in either order after std::sort, so a test needs distinct titles within
    // one type and side.
    friend bool operator<(const Expected& a, const Expected& b) {
        return std::tie(a.type, a.to, a.title) < std::tie(b.type, b.to, b.title);
    }
    // A friend found through its argument's namespace, so googletest prints words here instead of
    // the raw bytes of the struct.
    friend void PrintTo(const Expected& e, std::ostream* out) {
        *out << actionWord(e.type) << " " << sideWord(e.to) << " \"" << e.title << "\"";
        for (const FieldChange& field : e.fields) {
            *out << " [" << field.name << ": " << field.before << " -> " << field.after << "]";
        }
    }
};

// The plan's actions as expected, sorted; every leave and delete says why.
std::vector<Expected> expectedOf(const RunPlan& plan) {
    std::vector<Expected> actions;
    for (const PlannedAction& action : plan.actions) {
        // Limits this helper to runs set up by tasksOnly; the notes test compares its plan
        // directly.
        EXPECT_EQ(action.kind, RecordKind::Tasks);
        // The reason is dropped from Expected, so this is the one place where its presence is
        // checked for these two types.
        if (action.type == ActionType::Leave || action.type == ActionType::Delete) {
            EXPECT_FALSE(action.reason.empty()) << testing::PrintToString(action);
        }
        actions.push_back({action.type, action.to, action.title, action.fields});
    }
    std::sort(actions.begin(), actions.end());
    return actions;
}

// Takes its argument by value, so a braced list or a const member can be passed and the caller's
// copy keeps its order.
std::vector<Expected> sorted(std::vector<Expected> actions) {
    std::sort(actions.begin(), actions.end());
    return actions;
}

// Sets every option the task tests depend on. They stay in the engine, so the dry run and the real
// runs after it share the same settings.
void tasksOnly(SyncEngine& engine, SyncDirection direction, bool deleteRecords = false) {
    engine.options.syncNotes = false;
    engine.options.syncCalendar = false;
    engine.options.syncContacts = false;
    engine.options.syncTasks = true;
    engine.options.direction = direction;
    engine.options.deleteRecords = deleteRecords;
}

// The log's last two lines.
std::vector<std::string> lastTwo(const std::vector<std::string>& log) {
    // A log of fewer than two lines is returned whole, because end() - 2 would then point before
    // its beginning.
    return log.size() < 2 ? log : std::vector<std::string>(log.end() - 2, log.end());
}

// Both ways at once: an add and a replacement each way, a pair found by equivalence, a pair
// whose organizer record is gone, an edit on both sides, a record that cannot travel.
TEST(PlanTest, TheDryRunListsWhatTheRealRunThenDoes) {
    SyncWorld world;
    auto tasks = tasksDriver();
    const std::int32_t fromHandheld = tasks->addToDevice(world, "Edited on the handheld");
    tasks->addToDevice(world, "Edited in Quillery");
    const std::int32_t fromBoth = tasks->addToDevice(world, "Edited on both");
    tasks->addToDevice(world, "Deleted in Quillery");
    InProcessEngine run(world);
    tasksOnly(run.engine, SyncDirection::Both);
    world.closeOrganizer();
    // Stops the test on failure, since the lookups and edits below need the pairs this run stores.
    ASSERT_EQ(run.engine.synchronize(), RunResult::Done)
        << testing::PrintToString(run.recording.log);

    // Taken before the edits, so records can still be found by their first titles after these have
    // changed.
    const OrganizerLabels paired = tasks->organizerLabels(world);
    tasks->editOnDevice(world, fromHandheld, "Edited on the handheld, again");
    const std::int64_t inQuillery = idOf(paired, "Edited in Quillery");
    tasks->editInOrganizer(world, inQuillery, "Edited in Quillery, again");
    world.touch("tasks", inQuillery);
    tasks->editOnDevice(world, fromBoth, "Edited on both, handheld");
    const std::int64_t onBoth = idOf(paired, "Edited on both");
    tasks->editInOrganizer(world, onBoth, "Edited on both, Quillery");
    world.touch("tasks", onBoth);
    // Removes the organizer's row by a statement that leaves the pair table alone. The plan
    // therefore holds two actions for this title: a Prune for the orphaned pair and an Add that
    // brings the handheld's item back.
    world.execute("delete from tasks where ID = ?1", {idOf(paired, "Deleted in Quillery")});
    tasks->addToDevice(world, "New on the handheld");
    tasks->addToOrganizer(world, "New in Quillery");
    // Made on both sides after the first run, so no pair exists yet. The equal contents give one
    // Pair action instead of an Add each way.
    tasks->addToDevice(world, "Twin");
    tasks->addToOrganizer(world, "Twin");
    const std::int64_t odd = tasks->addToOrganizer(world, "Odd");
    // An end date in the year 5000 is what keeps this record from travelling.
    world.execute("update tasks set End_Date = ?1 where ID = ?2", {at(5000, 1, 1), odd});
    world.closeOrganizer();

    DryRunCounts counts;
    RunPlan dry;
    // Incomplete comes from "Odd" alone. The plan has three Leave actions, but the two items kept
    // out by an organizer edit are not counted in the "1 item" of the log.
    EXPECT_EQ(run.engine.dryRun(counts, &dry), RunResult::Incomplete);
    const auto organizer = ActionSide::Organizer;
    const auto handheld = ActionSide::Handheld;
    // In a field change, the before value is the text on the side being written: "Edited on both"
    // shows the handheld's edited subject giving way to the organizer's.
    EXPECT_EQ(expectedOf(dry),
              sorted({
                  {ActionType::Prune, organizer, "Deleted in Quillery", {}},
                  {ActionType::Add, organizer, "Deleted in Quillery", {}},
                  {ActionType::Add, organizer, "New on the handheld", {}},
                  {ActionType::Replace,
                   organizer,
                   "Edited on the handheld, again",
                   {{"Subject", "Edited on the handheld", "Edited on the handheld, again"}}},
                  {ActionType::Add, handheld, "New in Quillery", {}},
                  {ActionType::Replace,
                   handheld,
                   "Edited in Quillery, again",
                   {{"Subject", "Edited in Quillery", "Edited in Quillery, again"}}},
                  // The organizer's edit wins over the handheld's item, edited or not: the
                  // rule cannot tell, and says why it keeps each one out.
                  {ActionType::Leave, organizer, "Edited in Quillery", {}},
                  {ActionType::Leave, organizer, "Edited on both, handheld", {}},
                  {ActionType::Replace,
                   handheld,
                   "Edited on both, Quillery",
                   {{"Subject", "Edited on both, handheld", "Edited on both, Quillery"}}},
                  {ActionType::Pair, organizer, "Twin", {}},
                  {ActionType::Leave, organizer, "Odd", {}},
              }));
    // A dry run logs its counts elsewhere, never a summary line.
    EXPECT_EQ(lastTwo(run.recording.log),
              (std::vector<std::string>{"Disconnecting...", "1 item was not synchronized"}));

    RunPlan done;
    EXPECT_EQ(run.engine.synchronize(&done), RunResult::Incomplete);
    // Compares the actions themselves in plan order, without the sorting and dropping done by
    // expectedOf.
    EXPECT_EQ(done.actions, dry.actions);
    // The two additions to Quillery are "Deleted in Quillery" and "New on the handheld"; the two
    // replacements on the Pocket PC are the organizer's edits. Prune, Pair and Leave add nothing
    // to these counts.
    EXPECT_EQ(lastTwo(run.recording.log),
              (std::vector<std::string>{"Tasks: 2 added to Quillery, 1 replaced in Quillery, "
                                        "1 added to the Pocket PC, 2 replaced on the Pocket PC",
                                        "1 item was not synchronized"}));
    idOf(tasks->organizerLabels(world), "Edited on the handheld, again");
    oidOf(tasks->deviceLabels(world), "Edited in Quillery, again");
}

// The delete option each way, and a run after it that moves nothing and says nothing of it.
TEST(PlanTest, DeletesAreListedAndARunThatMovesNothingAddsNoLine) {
    struct Case {
        SyncDirection direction;
        std::vector<Expected> actions;
        std::string summary;
    };
    // The two cases mirror each other: the source side's lone item is added to the target, and the
    // target's lone item is deleted.
    const std::vector<Case> cases{
        {SyncDirection::ToOrganizer,
         {{ActionType::Add, ActionSide::Organizer, "Only on the handheld", {}},
          {ActionType::Delete, ActionSide::Organizer, "Only in Quillery", {}}},
         "Tasks: 1 added to Quillery, 1 deleted from Quillery"},
        {SyncDirection::ToDevice,
         {{ActionType::Add, ActionSide::Handheld, "Only in Quillery", {}},
          {ActionType::Delete, ActionSide::Handheld, "Only on the handheld", {}}},
         "Tasks: 1 added to the Pocket PC, 1 deleted from the Pocket PC"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.summary);
        // A new world for each case, so what one direction adds and deletes cannot reach the next.
        SyncWorld world;
        auto tasks = tasksDriver();
        tasks->addToDevice(world, "Only on the handheld");
        tasks->addToOrganizer(world, "Only in Quillery");
        world.closeOrganizer();
        InProcessEngine run(world);
        tasksOnly(run.engine, c.direction, true);

        DryRunCounts counts;
        RunPlan dry;
        EXPECT_EQ(run.engine.dryRun(counts, &dry), RunResult::Done);
        EXPECT_EQ(expectedOf(dry), sorted(c.actions));
        RunPlan done;
        EXPECT_EQ(run.engine.synchronize(&done), RunResult::Done);
        EXPECT_EQ(done.actions, dry.actions);
        EXPECT_EQ(lastTwo(run.recording.log), (std::vector<std::string>{c.summary, "Done"}));

        // The same plan object is passed again, still filled by the run before. Expecting it empty
        // also checks that the engine does not append to old actions.
        EXPECT_EQ(run.engine.synchronize(&done), RunResult::Done);
        EXPECT_EQ(done.actions, std::vector<PlannedAction>{});
        EXPECT_EQ(lastTwo(run.recording.log),
                  (std::vector<std::string>{"Disconnecting...", "Done"}));
    }
}

// An item the handheld cannot give is left, named by the record it is paired with; that record
// is decided nothing about, so it has no action of its own.
TEST(PlanTest, AnItemThatCannotBeReadIsLeftByItsPairedRecordsName) {
    SyncWorld world;
    auto notes = notesDriver();
    const std::int32_t oid = notes->addToDevice(world, "Plan");
    InProcessEngine run(world);
    // Notes are left at the engine's own setting, which must be on for "Plan" to be found in the
    // organizer below.
    run.engine.options.syncTasks = false;
    run.engine.options.syncCalendar = false;
    run.engine.options.syncContacts = false;
    run.engine.options.direction = SyncDirection::Both;
    ASSERT_EQ(run.engine.synchronize(), RunResult::Done)
        << testing::PrintToString(run.recording.log);
    const std::int64_t id = idOf(notes->organizerLabels(world), "Plan");
    {
        // The inner scope ends this object's life before the engine reads the note.
        device::File file;
        // Overwrites the paired note under its own path, so the item remains in place and only its
        // contents become unreadable.
        ASSERT_EQ(device::createAlways(u"\\My Documents\\Plan.pwi", file), 0u);
        const std::string rtf = "{\\rtf1 not the handheld's format}";
        ASSERT_EQ(file.write(std::vector<std::uint8_t>(rtf.begin(), rtf.end())), 0u);
    }
    world.closeOrganizer();

    DryRunCounts counts;
    RunPlan dry;
    EXPECT_EQ(run.engine.dryRun(counts, &dry), RunResult::Incomplete);
    // Filled in completely, ids and reason included, because this plan is compared without
    // expectedOf.
    PlannedAction unread;
    unread.kind = RecordKind::Notes;
    unread.type = ActionType::Leave;
    unread.to = ActionSide::Handheld;
    unread.organizerId = static_cast<std::int32_t>(id);
    unread.handheldOid = oid;
    unread.title = "Plan";
    unread.reason = "could not be read from the Pocket PC";
    // Exactly one action is allowed: a second would mean the paired record was handled as if its
    // item were gone.
    EXPECT_EQ(dry.actions, std::vector<PlannedAction>{unread});

    RunPlan done;
    EXPECT_EQ(run.engine.synchronize(&done), RunResult::Incomplete);
    EXPECT_EQ(done.actions, dry.actions);
    // Leaving an item moves nothing, so no summary line precedes the last one.
    EXPECT_EQ(lastTwo(run.recording.log),
              (std::vector<std::string>{"Disconnecting...", "1 item was not synchronized"}));
}

}  // namespace
}  // namespace e2e
