// The demo's world, made by scripts/demo-world from the programs of this build, and the
// two-way synchronization the demo runs on it.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include "ChildProgram.h"
#include "TempFolder.h"
#include "common/AtomicFile.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Runs the demo-world script in child processes and judges the result by what the two record
// programs print. The fixture gives each test one world path, and makeWorld() has to fill it
// before organizer() or handheld() can list anything; both start a fresh program per call with the
// same environment. One test checks the made world and the refusal to replace a foreign folder.
// The other serves the handheld from a background process, synchronizes, stops the server and
// compares the titles before and after.
const std::string kBuild = DESKBRIDGE_BUILD_DIR;
const std::string kScript = std::string(DESKBRIDGE_SOURCE_DIR) + "/scripts/demo-world";
const std::string kCedevice = kBuild + "/src/platform/device/cedevice/cedevice";
const std::string kStandin = kBuild + "/tools/quillery-standin/quillery-standin";
const std::string kCli = kBuild + "/src/cli/deskbridge-cli";

const std::vector<std::string> kKinds = {"notes", "tasks", "calendar", "contacts"};

// The titles a `list` command printed, one "ID<TAB>title" line each.
std::multiset<std::string> titlesIn(const std::string& listing) {
    // A multiset keeps repeated titles, so a record that a synchronization doubled shows up as a
    // count of 2.
    std::multiset<std::string> titles;
    std::istringstream lines(listing);
    for (std::string line; std::getline(lines, line);) {
        // "7\tYoga class" gives "Yoga class". A line without a tab is kept whole, because npos + 1
        // wraps to 0.
        titles.insert(line.substr(line.find('\t') + 1));
    }
    return titles;
}

class DemoWorldTest : public ::testing::Test {
protected:
    // The world as the programs find it once its env file is sourced.
    Environment environment() const {
        // The second test builds the same socket address for --listen, so the two have to change
        // together.
        return {{"DESKBRIDGE_REGISTRY", (world / "registry").string()},
                {"DESKBRIDGE_DEVICE", "unix:" + (world / "run" / "device.sock").string()},
                {"CEDEVICE_ROOT", (world / "handheld").string()},
                {"XDG_RUNTIME_DIR", (folder / "xdg").string()}};
    }

    std::pair<int, std::string> makeWorld() {
        return ChildProgram("/bin/bash", {kScript, "--build", kBuild, world.string()}).finish();
    }

    // A failing command is reported but does not end the test. Standard error shares the pipe, so
    // a warning line would be counted as a title too.
    std::multiset<std::string> organizer(const std::string& kind) {
        auto [status, out] = ChildProgram(kStandin, {kind, "list"}, environment()).finish();
        EXPECT_EQ(status, 0) << out;
        return titlesIn(out);
    }
    std::multiset<std::string> handheld(const std::string& kind) {
        auto [status, out] = ChildProgram(kCedevice, {kind, "list"}, environment()).finish();
        EXPECT_EQ(status, 0) << out;
        return titlesIn(out);
    }

    // Has to stay above world, whose initializer uses it; members are initialized in the order
    // they are declared.
    TempFolder folder{"demo-world"};
    fs::path world = folder / "world";
};

TEST_F(DemoWorldTest, TheWorldHoldsBothSidesAndIsMadeAfreshEachTime) {
    auto [status, out] = makeWorld();
    ASSERT_EQ(status, 0) << out;
    // A marker the script does not make itself; it can vanish only if the second run clears the
    // folder.
    std::ofstream(world / "left over") << "from the first run\n";
    std::tie(status, out) = makeWorld();
    ASSERT_EQ(status, 0) << out;
    EXPECT_FALSE(fs::exists(world / "left over"));

    std::string env;
    ASSERT_TRUE(common::readWholeFile(world / "env", env));
    EXPECT_NE(env.find("DESKBRIDGE_REGISTRY=" + (world / "registry").string()), std::string::npos)
        << env;

    for (const std::string& kind : kKinds) {
        EXPECT_EQ(organizer(kind).size(), 12u) << kind;
    }
    std::map<std::string, std::size_t> handheldCounts = {
        {"notes", 3}, {"tasks", 5}, {"calendar", 4}, {"contacts", 4}};
    for (const auto& [kind, count] : handheldCounts) {
        EXPECT_EQ(handheld(kind).size(), count) << kind;
    }

    // A folder that is not a demo world is never removed.
    fs::path other = folder / "not a world";
    // The path has spaces and reaches the script as a single argument, since no shell splits it.
    fs::create_directories(other);
    std::ofstream(other / "precious") << "keep\n";
    auto refused = ChildProgram("/bin/bash", {kScript, "--build", kBuild, other.string()}).finish();
    EXPECT_EQ(refused.first, 1) << refused.second;
    EXPECT_TRUE(fs::exists(other / "precious"));
}

TEST_F(DemoWorldTest, ATwoWaySynchronizationLeavesBothSidesHoldingEverything) {
    auto [status, out] = makeWorld();
    ASSERT_EQ(status, 0) << out;
    // The XDG runtime directory is meant for its owner alone, so the other permission bits are
    // dropped before a program uses it.
    fs::create_directories(folder / "xdg");
    fs::permissions(folder / "xdg", fs::perms::owner_all);
    std::map<std::string, std::multiset<std::string>> before;
    for (const std::string& kind : kKinds) {
        before[kind + " organizer"] = organizer(kind);
        before[kind + " handheld"] = handheld(kind);
    }

    {
        const std::string address = "unix:" + (world / "run" / "device.sock").string();
        // Lives in this block so that a failed ASSERT, which returns early, still kills and reaps
        // the server.
        ChildProgram cradle(kCedevice, {"serve", "--listen", address}, environment());
        std::string said;
        // Gives the server at least 10 seconds (500 rounds of 20 ms). The text is gathered across
        // reads because a message may arrive in pieces.
        for (int wait = 0; wait < 500 && said.find("listening on") == std::string::npos; ++wait) {
            said += cradle.output();
            std::this_thread::sleep_for(20ms);
        }
        ASSERT_NE(said.find("listening on " + address), std::string::npos) << said;
        auto [syncStatus, log] =
            ChildProgram(kCli, {"sync", "--direction", "2"}, environment()).finish();
        ASSERT_EQ(syncStatus, 0) << log;
        EXPECT_NE(log.find("Done"), std::string::npos) << log;
        cradle.signal(SIGTERM);
        // Passes only for a normal exit with status 0: a server still running yields no value, and
        // one ended by the signal itself yields -1.
        EXPECT_EQ(cradle.exitStatus(10s), 0);
    }

    // Whatever one side had, the other has now; what both had equal stays single.
    for (const std::string& kind : kKinds) {
        SCOPED_TRACE(kind);
        std::multiset<std::string> organizerAfter = organizer(kind);
        std::multiset<std::string> handheldAfter = handheld(kind);
        EXPECT_EQ(organizerAfter.size(), handheldAfter.size());
        // Strictly greater on both sides, so records must have travelled in each direction.
        EXPECT_GT(organizerAfter.size(), before[kind + " organizer"].size());
        EXPECT_GT(handheldAfter.size(), before[kind + " handheld"].size());
        // std::includes needs sorted ranges, which multisets are, and respects repeats: a title
        // held twice before must be there twice after.
        EXPECT_TRUE(std::includes(organizerAfter.begin(), organizerAfter.end(),
                                  before[kind + " organizer"].begin(),
                                  before[kind + " organizer"].end()));
    }
    EXPECT_EQ(organizer("calendar").count("Yoga class"), 1u);
    EXPECT_EQ(handheld("tasks").count("Back up the laptop"), 1u);

    // The weekly class arrived with its cancelled and its moved evening.
    auto [listStatus, list] = ChildProgram(kStandin, {"calendar", "list"}, environment()).finish();
    ASSERT_EQ(listStatus, 0);
    // Cuts the ID out of the listing: "1\tA\n7\tYoga class" is cut to "1\tA\n7", then to what
    // follows the last line end, "7".
    std::string yoga = list.substr(0, list.find("\tYoga class"));
    yoga = yoga.substr(yoga.find_last_of('\n') + 1);
    auto [showStatus, shown] =
        ChildProgram(kStandin, {"calendar", "show", yoga}, environment()).finish();
    ASSERT_EQ(showStatus, 0) << shown;
    EXPECT_NE(shown.find("Exception.1.Deleted=Y"), std::string::npos) << shown;
    EXPECT_NE(shown.find("Exception.2.Title=Yoga class (late)"), std::string::npos) << shown;
}

}  // namespace
