// The engine as the window drives it: one object for the life of the program, several runs
// in a row, the window processing its messages (and so possibly a second command) in the
// middle of a run.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "InProcessEngine.h"
#include "KindDrivers.h"
#include "NeverAskedPrompt.h"
#include "SyncWorld.h"
#include "organizerdb/FieldMap.h"
#include "platform/win/Reporting.h"
#include "sync/SyncEngine.h"

// How a run ended, in failure messages.
inline void PrintTo(RunResult result, std::ostream* out) {
    switch (result) {
        case RunResult::Done:
            *out << "Done";
            return;
        case RunResult::Incomplete:
            *out << "Incomplete";
            return;
        case RunResult::Ended:
            *out << "Ended";
            return;
        case RunResult::AlreadyRunning:
            *out << "AlreadyRunning";
            return;
    }
}

namespace e2e {
namespace {

// The window's message loop during a run: the person presses "Synchronize" again.
class ImpatientPump final : public win::MessagePump {
public:
    void processMessages() override {
        ++calls;
        if (engine != nullptr && engine->busy() && !nested) {
            nested = engine->synchronize();
        }
    }

    SyncEngine* engine = nullptr;
    std::optional<RunResult> nested;
    int calls = 0;
};

TEST(EngineTest, RunsOneAfterAnotherButNeverOneWithinAnother) {
    const std::string password = "kept in memory";
    SyncWorld world(SyncWorld::Options{password});
    DeviceAddress address(world.deviceAddress());
    auto tasks = tasksDriver();
    std::vector<std::int32_t> oids;
    for (const char* label : {"One", "Two", "Three", "Four"}) {
        oids.push_back(tasks->addToDevice(world, label));
    }

    win::RecordingReporting recording;
    ImpatientPump pump;
    NeverAskedPrompt prompt;
    SyncEngine engine(world.registry(), LocateOrganizer(world.registry()), "/pass=" + password,
                      builtFieldMap(), prompt,
                      win::Reporter{recording, recording, pump, recording});
    pump.engine = &engine;
    engine.options.syncNotes = false;
    engine.options.syncCalendar = false;
    engine.options.syncContacts = false;
    engine.options.direction = SyncDirection::Both;

    world.closeOrganizer();
    EXPECT_EQ(engine.synchronize(), RunResult::Done);
    EXPECT_FALSE(engine.busy());
    EXPECT_EQ(pump.nested, RunResult::AlreadyRunning);
    EXPECT_EQ(recording.log, (std::vector<std::string>{
                                 "Connecting to device...", "Loading Tasks from device...",
                                 "Loading Tasks from Quillery...", "Writing Tasks to Quillery...",
                                 "Writing Tasks to Device...", "Disconnecting...",
                                 "Tasks: 4 added to Quillery", "Done"}));
    EXPECT_TRUE(recording.messages.empty());
    EXPECT_TRUE(recording.errors.empty());
    // Each loop moves the bar to k x 100 / n after record k of n, never to 100, and every
    // stage leaves it at 0.
    const std::vector<int> quarters{0, 25, 50, 75};
    for (int position : quarters) {
        EXPECT_NE(std::find(recording.barPositions.begin(), recording.barPositions.end(), position),
                  recording.barPositions.end())
            << position;
    }
    EXPECT_EQ(*std::max_element(recording.barPositions.begin(), recording.barPositions.end()), 75);
    EXPECT_EQ(recording.barPositions.back(), 0);
    EXPECT_EQ(tasks->organizerLabels(world).size(), 4u);

    // The next command of the same program: the database is opened again without a
    // password prompt, the handheld connected afresh, and the handheld's edit comes over.
    tasks->editOnDevice(world, oids[2], "Three, edited");
    world.closeOrganizer();
    pump.nested.reset();
    EXPECT_EQ(engine.synchronize(), RunResult::Done);
    EXPECT_EQ(pump.nested, RunResult::AlreadyRunning);
    EXPECT_EQ(recording.log.back(), "Done");
    EXPECT_EQ(recording.clears, 2);
    idOf(tasks->organizerLabels(world), "Three, edited");
    EXPECT_TRUE(recording.errors.empty());

    // The person changes the direction between commands: a run that only consults the
    // timestamps (nothing travels), then one more.
    tasks->editOnDevice(world, oids[0], "One, edited");
    engine.options.direction = SyncDirection::ToDevice;
    world.closeOrganizer();
    EXPECT_EQ(engine.synchronize(), RunResult::Done);
    engine.options.direction = SyncDirection::ToOrganizer;
    EXPECT_EQ(engine.synchronize(), RunResult::Done);
    EXPECT_TRUE(recording.errors.empty()) << testing::PrintToString(recording.errors);
    idOf(tasks->organizerLabels(world), "One, edited");
}

}  // namespace
}  // namespace e2e
