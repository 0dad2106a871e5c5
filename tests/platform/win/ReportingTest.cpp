/*
 * Drives the console and the recording implementation of reporting through one shared sequence of
 * calls and checks what each makes of it. The sequence sees only the Reporter bundle of log, bar,
 * pump and boxes, so both tests exercise the same path. Each test first appends a line directly on
 * the object, which shows what a later clear through the bundle does to earlier output. The
 * console test then compares two text streams, and the recording test compares per-channel lists
 * plus one list that keeps the order across channels.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sstream>

#include "platform/win/Reporting.h"

namespace win {
namespace {

using ::testing::ElementsAre;

// Reports the way a record loop of a run does, through the bundle only.
void reportTwoRecords(const Reporter& reporter) {
    reporter.log.clear();
    reporter.log.appendLine("Loading Tasks from device...");
    reporter.bar.setPosition(0);
    for (int k = 0; k < 2; ++k) {
        // Integer arithmetic gives 0 for k = 0 and 50 for k = 1, so with the reset before the loop
        // the bar receives 0, 0, 50 and never 100.
        reporter.bar.setPosition(k * 100 / 2);
        reporter.pump.processMessages();
    }
    reporter.boxes.showMessage("QY PPC Sync", "Cannot find Quillery", MessageIcon::Warning);
    reporter.boxes.showError("Disk full");
    reporter.log.appendLine("Done");
}

TEST(ReportingTest, ConsoleWritesLogLinesToOutAndBoxesToErr) {
    std::ostringstream out;
    std::ostringstream err;
    ConsoleReporting console("QY Pocket PC Sync", out, err);
    console.appendLine("earlier line");
    reportTwoRecords(console.reporter());
    // Holds both kinds of line end: "\r\n" must become one space, not two, and a lone "\n" one
    // space as well, so that a box takes a single line of err.
    console.showMessage("LError", "first line\r\nsecond\nthird", MessageIcon::Information);

    EXPECT_EQ(out.str(), "earlier line\nLoading Tasks from device...\nDone\n");
    EXPECT_EQ(err.str(),
              "[QY PPC Sync] Cannot find Quillery\n"
              "[QY Pocket PC Sync] Disk full\n"
              "[LError] first line second third\n");
}

TEST(ReportingTest, RecordingKeepsEachChannelAndTheirOrder) {
    RecordingReporting recording;
    recording.appendLine("from an earlier run");
    reportTwoRecords(recording.reporter());

    EXPECT_THAT(recording.log, ElementsAre("Loading Tasks from device...", "Done"));
    EXPECT_EQ(recording.clears, 1);
    EXPECT_THAT(recording.barPositions, ElementsAre(0, 0, 50));
    EXPECT_EQ(recording.pumpCalls, 2);
    EXPECT_THAT(
        recording.messages,
        ElementsAre(RecordedMessage{"QY PPC Sync", "Cannot find Quillery", MessageIcon::Warning}));
    EXPECT_THAT(recording.errors, ElementsAre("Disk full"));
    EXPECT_THAT(
        recording.events,
        ElementsAre("log from an earlier run", "clear", "log Loading Tasks from device...", "bar 0",
                    "bar 0", "pump", "bar 50", "pump", "box [QY PPC Sync] Cannot find Quillery",
                    "error Disk full", "log Done"));
}

}  // namespace
}  // namespace win
