// A note body's line ends, LF or CR LF, come through the handheld's note format, RTF and the
// organizer's description as they were, either way and back; and a body whose two sides
// differ only in the form of their line ends (as pairs stored while CR LF still travelled as
// LF do) counts as unchanged, so a further run moves nothing.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "DryRunCounts.h"
#include "KindDrivers.h"
#include "SyncWorld.h"
#include "common/Utf.h"
#include "organizerdb/RichTextConverter.h"
#include "platform/device/FileSystem.h"

namespace e2e {
namespace {

struct Body {
    std::string name;  // goes into the note's title
    std::string text;
};

const std::vector<Body>& bodies() {
    static const std::vector<Body> table{
        {"lf", "first\nsecond"},
        {"crlf", "first\r\nsecond"},
        {"mixed", "first\nsecond\r\nthird\nfourth"},
        {"trailing crlf", "first\r\nsecond\r\n"},
        {"blank lines", "first\r\n\r\n\r\nsecond\n\nthird"},
    };
    return table;
}

std::string visible(std::string text) {
    std::string shown;
    for (char c : text) {
        shown += c == '\r'   ? std::string("\\r")
                 : c == '\n' ? std::string("\\n")
                             : std::string(1, c);
    }
    return shown;
}

std::u16string handheldPath(const std::string& title) {
    return u"\\My Documents\\" + common::utf8ToUtf16(title) + u".pwi";
}

std::string handheldText(const std::string& title) {
    return visible(deviceNoteText(handheldPath(title)));
}

std::string organizerText(SyncWorld& world, const std::string& title) {
    auto query = world.select("select Description from notes where Title = ?1", {title});
    if (query->eof()) {
        return "(no organizer note '" + title + "')";
    }
    RichTextConverter converter;
    return visible(converter.DescriptionToText(query->bytes("Description")));
}

void addToOrganizer(SyncWorld& world, const std::string& title, const std::string& text) {
    RichTextConverter converter;
    const std::vector<std::uint8_t> description = converter.TextToDescription(text);
    world.insert("notes", {{"Type", "1"},
                           {"HasAttachment", "N"},
                           {"Title", title},
                           {"Description", db::Bytes(description.begin(), description.end())},
                           {"Modified", common::localNow() - 1.0}});
}

// In every direction, a dry run counts nothing to move.
void expectNothingMoves(SyncWorld& world) {
    for (const char* direction : {"0", "1", "2"}) {
        ChildResult dry = world.sync({"--kinds", "notes", "--direction", direction, "--dry-run"});
        ASSERT_EQ(dry.exitStatus, 0) << world.lastRunText();
        const DryRunCounts counts = dryRunCounts(dry.out);
        EXPECT_EQ(counts.lines.size(), 1u) << world.lastRunText();
        EXPECT_TRUE(counts.moving.empty()) << "--direction " << direction << " would move "
                                           << (counts.moving.empty() ? "" : counts.moving[0]);
    }
}

TEST(NoteLineEndsTest, BodiesKeepTheirLineEndsBothWaysAndBack) {
    SyncWorld world;
    for (const Body& body : bodies()) {
        addToOrganizer(world, "Desk " + body.name, body.text);
        writeDeviceNote(handheldPath("Hand " + body.name), body.text);
    }
    ChildResult both = world.sync({"--kinds", "notes", "--direction", "2"});
    ASSERT_EQ(both.exitStatus, 0) << world.lastRunText();
    for (const Body& body : bodies()) {
        SCOPED_TRACE(body.name);
        EXPECT_EQ(handheldText("Desk " + body.name), visible(body.text));
        EXPECT_EQ(organizerText(world, "Hand " + body.name), visible(body.text));
        // Each side's own copy is left as it was.
        EXPECT_EQ(handheldText("Hand " + body.name), visible(body.text));
        EXPECT_EQ(organizerText(world, "Desk " + body.name), visible(body.text));
    }
    expectNothingMoves(world);

    // Each side loses the notes it was sent and takes them back from the other, which has
    // them only as they came: the bodies went there and back.
    world.execute(
        "delete from sync_data where rec_type = 3 and qy_rec_id in "
        "(select ID from notes where Title like 'Desk %')");
    world.execute("delete from notes where Title like 'Desk %'");
    for (const Body& body : bodies()) {
        ASSERT_EQ(device::deleteFile(handheldPath("Hand " + body.name)), 0u);
    }
    world.execute(
        "delete from sync_data where rec_type = 3 and qy_rec_id in "
        "(select ID from notes where Title like 'Hand %')");
    ChildResult back = world.sync({"--kinds", "notes", "--direction", "2"});
    ASSERT_EQ(back.exitStatus, 0) << world.lastRunText();
    for (const Body& body : bodies()) {
        SCOPED_TRACE(body.name);
        EXPECT_EQ(organizerText(world, "Desk " + body.name), visible(body.text));
        EXPECT_EQ(handheldText("Hand " + body.name), visible(body.text));
    }
    expectNothingMoves(world);
}

// Pairs whose bodies differ only in CR LF against LF, as the earlier program left them:
// they are equal, neither side is written, and nothing moves afterwards.
TEST(NoteLineEndsTest, BodiesDifferingOnlyInLineEndsAreTheSameNote) {
    SyncWorld world;
    struct Sides {
        std::string title;
        std::string organizer;
        std::string handheld;
    };
    const std::vector<Sides> notes{
        {"Handheld crlf", "first\nsecond\n\nthird", "first\r\nsecond\r\n\r\nthird"},
        {"Organizer crlf", "first\r\nsecond\r\n", "first\nsecond\n"},
        {"Both mixed", "a\r\nb\nc", "a\nb\r\nc"},
    };
    for (const Sides& note : notes) {
        addToOrganizer(world, note.title, note.organizer);
        writeDeviceNote(handheldPath(note.title), note.handheld);
    }
    for (const char* direction : {"2", "0", "1"}) {
        ChildResult run = world.sync({"--kinds", "notes", "--direction", direction});
        ASSERT_EQ(run.exitStatus, 0) << world.lastRunText();
    }
    EXPECT_EQ(world.pairs(3).size(), notes.size());
    EXPECT_EQ(world.count("select count(*) as n from notes"),
              static_cast<std::int64_t>(notes.size()));
    for (const Sides& note : notes) {
        SCOPED_TRACE(note.title);
        EXPECT_EQ(organizerText(world, note.title), visible(note.organizer));
        EXPECT_EQ(handheldText(note.title), visible(note.handheld));
    }
    expectNothingMoves(world);
}

}  // namespace
}  // namespace e2e
