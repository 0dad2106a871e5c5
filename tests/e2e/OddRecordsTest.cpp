// One odd record never stops the others: a record holding a value the other side cannot take
// fails alone, with one line naming it and why; the other records and the later kinds travel,
// the last line counts it, and every later run (and a dry run) treats it the same way.

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "KindDrivers.h"
#include "StoreSeed.h"
#include "SyncWorld.h"

namespace e2e {
namespace {

using Lines = std::vector<std::string>;

bool holds(const std::map<std::int32_t, std::string>& labels, const std::string& label) {
    for (const auto& [oid, text] : labels) {
        if (text == label) {
            return true;
        }
    }
    return false;
}

struct OddOrganizerRecord {
    std::string kind;  // as the command line names it
    // Makes the record with `id` odd.
    std::function<void(SyncWorld&, std::int64_t)> spoil;
};

// Organizer records with a value the handheld cannot hold: each fails alone, every run.
TEST(OddRecordsTest, AnOrganizerRecordTheHandheldCannotHoldFailsAloneEveryRun) {
    const std::vector<OddOrganizerRecord> cases{
        {"tasks",
         [](SyncWorld& world, std::int64_t id) {
             world.execute("update tasks set End_Date = ?1 where ID = ?2", {at(5000, 1, 1), id});
         }},
        {"tasks",
         [](SyncWorld& world, std::int64_t id) {
             world.execute("update tasks set End_Date = ?1 where ID = ?2", {at(99, 12, 31), id});
         }},
        {"calendar",
         [](SyncWorld& world, std::int64_t id) {
             world.execute("update calendar set B_Date = ?1, End_Date = ?2 where ID = ?3",
                           {at(4600, 5, 1, 9), at(4600, 5, 1, 10), id});
         }},
        {"contacts",
         [](SyncWorld& world, std::int64_t id) {
             world.execute("update contacts set Birthday = ?1 where ID = ?2", {at(50, 1, 1), id});
         }},
    };
    for (const OddOrganizerRecord& odd : cases) {
        SCOPED_TRACE(odd.kind);
        SyncWorld world;
        auto kind = driverNamed(odd.kind);
        const std::int64_t id = kind->addToOrganizer(world, "Odd");
        odd.spoil(world, id);
        kind->addToOrganizer(world, "Fine");
        // A kind whose stage comes after every other.
        contactsDriver()->addToOrganizer(world, "Later");

        for (int run = 0; run < 2; ++run) {
            const ChildResult result = world.sync({"--direction", "1"});
            EXPECT_EQ(result.exitStatus, 1) << world.lastRunText();
            const Lines lines = result.outLines();
            ASSERT_FALSE(lines.empty());
            EXPECT_EQ(lines.back(), "1 item was not synchronized") << result.out;
            EXPECT_NE(result.out.find("Could not synchronize " + kind->logName() + " record " +
                                      std::to_string(id) + " \""),
                      std::string::npos)
                << result.out;
            EXPECT_TRUE(holds(kind->deviceLabels(world), "Fine"));
            EXPECT_FALSE(holds(kind->deviceLabels(world), "Odd"));
            EXPECT_TRUE(holds(contactsDriver()->deviceLabels(world), "Later"));
        }
        // A dry run treats it as the run does.
        const ChildResult preview = world.sync({"--direction", "1", "--dry-run"});
        EXPECT_EQ(preview.exitStatus, 1) << world.lastRunText();
        // The log's last line comes before the counts, which count nothing for it.
        EXPECT_NE(preview.out.find("\n1 item was not synchronized\n"), std::string::npos)
            << preview.out;
        EXPECT_NE(preview.out.find(kind->logName() + ": to Quillery 0 added, 0 replaced, 0 "
                                                     "deleted; to Pocket PC 0 added"),
                  std::string::npos)
            << preview.out;
    }
}

// A weekly series on no day of the week with an exception: the handheld holds it, the desktop
// cannot follow it. It fails alone, the other appointments and the later kinds travel, and
// with the delete option nothing of the kind is deleted.
TEST(OddRecordsTest, AHandheldSeriesOnNoDayFailsAloneAndTheKindDeletesNothing) {
    SyncWorld world;
    auto calendar = calendarDriver();
    const std::int32_t oid = seedStoreItem(poom::kFolderCalendar, [](poom::PimItem& appointment) {
        appointment.SetText("Subject", "Never");
        appointment.SetDate("Start", at(2009, 3, 2, 9));
        appointment.SetDate("End", at(2009, 3, 2, 10));
        poom::RecurrencePattern& pattern = *appointment.GetRecurrencePattern();
        pattern.SetNumber("RecurrenceType", 1);
        pattern.SetNumber("Interval", 1);
        pattern.SetNumber("DayOfWeekMask", 0);
        pattern.SetDate("PatternStartDate", at(2009, 3, 2));
        pattern.SetDate("StartTime", at(2009, 3, 2, 9));
        pattern.SetDate("EndTime", at(2009, 3, 2, 10));
        pattern.SetFlag("NoEndDate", true);
        appointment.AddRecurrenceException(at(2009, 3, 9))->Delete();
    });
    calendar->addToDevice(world, "Fine");
    const std::int64_t onlyHere = calendar->addToOrganizer(world, "Only here");
    contactsDriver()->addToDevice(world, "Later");

    for (const char* direction : {"0", "2"}) {
        SCOPED_TRACE(direction);
        const ChildResult result = world.sync({"--direction", direction, "--delete"});
        EXPECT_EQ(result.exitStatus, 1) << world.lastRunText();
        const Lines lines = result.outLines();
        ASSERT_FALSE(lines.empty());
        EXPECT_EQ(lines.back(), "1 item was not synchronized") << result.out;
        EXPECT_NE(result.out.find("Appointments item " + std::to_string(oid)), std::string::npos)
            << result.out;
        const OrganizerLabels labels = calendar->organizerLabels(world);
        EXPECT_TRUE(labels.contains(onlyHere));
        EXPECT_EQ(labels.size(), 2u);  // "Fine" came, "Never" did not, "Only here" stayed
        EXPECT_TRUE(contactsDriver()->organizerLabels(world).size() == 1u);
        EXPECT_TRUE(holds(calendar->deviceLabels(world), "Never"));
    }
}

}  // namespace
}  // namespace e2e
