// Notes whose bodies are RTF as word processors write it, made on either side the way a
// person makes them, keep their visible text through the handheld's note format and back.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "KindDrivers.h"
#include "RtfFixtures.h"
#include "SyncWorld.h"
#include "common/Utf.h"
#include "organizerdb/RichTextConverter.h"

namespace e2e {
namespace {

// A note's title for a fixture: note titles lose hyphens on their way to the handheld.
std::string titleFor(const std::string& side, const std::string& fixture) {
    std::string title = side + " " + fixture;
    std::replace(title.begin(), title.end(), '-', ' ');
    return title;
}

std::string organizerText(SyncWorld& world, const std::string& title) {
    auto query = world.select("select Description from notes where Title = ?1", {title});
    if (query->eof()) {
        return "(no organizer note '" + title + "')";
    }
    RichTextConverter converter;
    return converter.DescriptionToText(query->bytes("Description"));
}

std::string handheldText(const std::string& title) {
    return deviceNoteText(u"\\My Documents\\" + common::utf8ToUtf16(title) + u".pwi");
}

TEST(RichNotesTest, NotesMadeFromWordProcessorRtfKeepTheirTextOnBothSides) {
    SyncWorld world;
    const std::vector<rtf_fixtures::Fixture> fixtures = rtf_fixtures::all();
    for (const auto& fixture : fixtures) {
        // The organizer's note as a person pastes the document in; the handheld's as its
        // own note editor would keep it.
        ChildResult organizer =
            runChild(QUILLERY_STANDIN_PROGRAM,
                     {"--db", world.databasePath().string(), "notes", "add",
                      "Title=" + titleFor("Desk", fixture.name), "Rtf=" + fixture.rtf},
                     world.environment(), std::nullopt);
        ASSERT_EQ(organizer.exitStatus, 0) << fixture.name << ": " << organizer.err;
        ChildResult handheld =
            runChild(CEDEVICE_PROGRAM,
                     {"--root", world.handheldRoot().string(), "notes", "add",
                      titleFor("Hand", fixture.name), "--rtf", fixture.path.string()},
                     world.environment(), std::nullopt);
        ASSERT_EQ(handheld.exitStatus, 0) << fixture.name << ": " << handheld.err;
        // Only the damaged document is reported, and its note is made all the same.
        EXPECT_EQ(handheld.err.empty(), fixture.name != rtf_fixtures::kDamaged) << handheld.err;
    }

    ChildResult both = world.sync({"--kinds", "notes", "--direction", "2"});
    ASSERT_EQ(both.exitStatus, 0) << world.lastRunText();
    for (const auto& fixture : fixtures) {
        SCOPED_TRACE(fixture.name);
        EXPECT_EQ(handheldText(titleFor("Desk", fixture.name)), fixture.expectedText);
        EXPECT_EQ(organizerText(world, titleFor("Hand", fixture.name)), fixture.expectedText);
    }

    // The organizer loses the notes it sent and takes them back from the handheld.
    world.execute(
        "delete from sync_data where rec_type = 3 and qy_rec_id in "
        "(select ID from notes where Title like 'Desk %')");
    world.execute("delete from notes where Title like 'Desk %'");
    ChildResult back = world.sync({"--kinds", "notes", "--direction", "0"});
    ASSERT_EQ(back.exitStatus, 0) << world.lastRunText();
    for (const auto& fixture : fixtures) {
        SCOPED_TRACE(fixture.name);
        EXPECT_EQ(organizerText(world, titleFor("Desk", fixture.name)), fixture.expectedText);
    }
}

}  // namespace
}  // namespace e2e
