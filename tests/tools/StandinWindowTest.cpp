// The stand-in organizer as the program the synchronizer starts and asks to close.

#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "ChildProgram.h"
#include "StandinSession.h"
#include "TempFolder.h"
#include "platform/win/WindowMessages.h"

namespace {

using namespace std::chrono_literals;

// FindWindow, PostMessage and windowSocketPath all identify the window by this text, so it must
// equal the title the program opens its window under.
constexpr const char* kTitle = "PopupMenuControlsFrm (Quillery Pro)";

// The stand-in organizer as the synchronizer starts it.
class StandinProcess : public ChildProgram {
public:
    explicit StandinProcess(std::vector<std::string> arguments)
        : ChildProgram(QUILLERY_STANDIN_PROGRAM, std::move(arguments)) {}
};

// The process starts in parallel with the test, so this looks every 10 ms and gives up after 10
// seconds. The steady clock keeps the limit right if the system time changes.
bool windowAppears() {
    auto deadline = std::chrono::steady_clock::now() + 10s;
    while (std::chrono::steady_clock::now() < deadline) {
        if (win::FindWindow(kTitle)) {
            return true;
        }
        std::this_thread::sleep_for(10ms);
    }
    return false;
}

class StandinWindowTest : public ::testing::Test {
protected:
    // Declared before runtimeFolder, which needs its path. Members are destroyed in reverse, so
    // the folder outlives the environment setting that names it.
    TempFolder runtime{"standin-window"};
    ScopedEnvironment runtimeFolder{"XDG_RUNTIME_DIR", runtime.path().string()};
};

TEST_F(StandinWindowTest, StartedWithoutArgumentsItStaysOpenUntilAskedToClose) {
    StandinProcess organizer({});
    ASSERT_TRUE(windowAppears());

    // 8033 is delivered but is not the closing message. No exit status after 200 ms means that the
    // process still runs.
    ASSERT_TRUE(win::PostMessage(kTitle, 8033, 0, 0));
    EXPECT_EQ(organizer.exitStatus(200ms), std::nullopt) << "another message closed it";

    ASSERT_TRUE(win::PostMessage(kTitle, 8044, 0, 0));
    EXPECT_EQ(organizer.exitStatus(10s), 0);
    EXPECT_FALSE(win::FindWindow(kTitle));
    EXPECT_FALSE(std::filesystem::exists(win::windowSocketPath(kTitle)));
    EXPECT_NE(organizer.output().find("closes"), std::string::npos);
}

TEST_F(StandinWindowTest, AStopSignalClosesTheWindowCleanly) {
    StandinProcess organizer({"run"});
    ASSERT_TRUE(windowAppears());
    organizer.signal(SIGTERM);
    EXPECT_EQ(organizer.exitStatus(10s), 0);
    EXPECT_FALSE(std::filesystem::exists(win::windowSocketPath(kTitle)));
}

TEST_F(StandinWindowTest, ASecondStartLeavesTheRunningOrganizerAlone) {
    StandinProcess first({"run"});
    // The second process may start only once the first has its window, or either of them could
    // become the running one.
    ASSERT_TRUE(windowAppears());
    StandinProcess second({"run"});
    EXPECT_EQ(second.exitStatus(10s), 0);
    EXPECT_NE(second.output().find("running already"), std::string::npos);

    // The first must survive the second's exit and still answer the closing message.
    EXPECT_EQ(first.exitStatus(50ms), std::nullopt);
    ASSERT_TRUE(win::PostMessage(kTitle, 8044, 0, 0));
    EXPECT_EQ(first.exitStatus(10s), 0);
}

}  // namespace
