// The notes store against a real organizer database file.

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "NoteRecords.h"
#include "OrganizerStoreFixture.h"
#include "organizerdb/NotesStore.h"
#include "organizerdb/RichTextConverter.h"
#include "platform/db/Query.h"

namespace {

using Columns = OrganizerColumns;

class NotesStoreTest : public OrganizerStoreFixture {
protected:
    NotesStoreTest() : OrganizerStoreFixture("notesstore") {}

    void SetUp() override {
        OrganizerStoreFixture::SetUp();
        store = std::make_unique<NotesStore>(*database, converter);
    }
    // Passes the body through the same converter the store is given, so the row holds a
    // description in the form the store expects. Without a body the column is left out of the
    // insert and stays null, which is not the same as an empty text.
    std::int64_t insertNote(const std::string& type, const std::string& title,
                            const std::optional<std::string>& body) {
        Columns columns = {{"Type", type}, {"Title", title}};
        if (body) {
            const auto description = converter.RtfToDescription(*body);
            columns.emplace_back("Description", db::Bytes(description.begin(), description.end()));
        }
        return insert("notes", columns);
    }

    // Uses EXPECT because ASSERT can only be used in functions that return nothing. A wrong count
    // is therefore recorded, and the test still goes on to read the query.
    std::unique_ptr<db::Query> noteRow(std::int64_t id) {
        auto query = select("select * from notes where ID = ?1", {id});
        EXPECT_EQ(query->recordCount(), 1u);
        return query;
    }

    // q_notes opened as the notes stage opens it before writing.
    db::Query& writingQuery() { return openForWriting(database->q_notes, RecordKind::Notes); }

    // Declared before store, so it is destroyed after it; the store is built with this converter.
    RichTextConverter converter;
    std::unique_ptr<NotesStore> store;
};

TEST_F(NotesStoreTest, LoadsTheNotesOfTypeOneWithTheirBodiesAsRtf) {
    // q_notes was opened before these rows existed; the loader opens it afresh.
    const std::int64_t first = insertNote("1", "Groceries", rtf("{\\b Milk} and eggs"));
    insertNote("2", "A folder", rtf("not a note"));
    const std::int64_t second = insertNote("1", "Empty", std::nullopt);

    RecordList<xNoteData> notes = store->LoadOrganizerNotes({reporting, reporting});
    // Two of the three rows come back, as the one of type 2 is left out. A wrong count must stop
    // the test before the list is indexed.
    ASSERT_EQ(notes.size(), 2u);
    EXPECT_EQ(notes[0]->recId, first);
    // The loader leaves oid at 0 because the handheld's id is not in the notes table; pairs are
    // kept in sync_data.
    EXPECT_EQ(notes[0]->oid, 0);
    EXPECT_EQ(notes[0]->title, "Groceries");
    ASSERT_TRUE(notes[0]->content);
    EXPECT_EQ(notes[0]->contentLength, static_cast<std::int32_t>(notes[0]->content->size()));
    // Compares the plain text, since the RTF may be laid out differently after conversion. The
    // search for the bold mark then shows that formatting came through as well.
    EXPECT_EQ(converter.RtfToText(bufferText(notes[0]->content)), "Milk and eggs");
    EXPECT_NE(bufferText(notes[0]->content).find("\\b"), std::string::npos);

    EXPECT_EQ(notes[1]->recId, second);
    EXPECT_FALSE(notes[1]->content);
    EXPECT_EQ(notes[1]->contentLength, 0);

    // With two notes the bar goes to 0 at the start, then to 0 of 2 and 1 of 2 in percent, and the
    // pump runs twice.
    EXPECT_EQ(reporting.barPositions, (std::vector<int>{0, 0, 50}));
    EXPECT_EQ(reporting.pumpCalls, 2);
}

TEST_F(NotesStoreTest, ReadingFromAClosedQueryGivesNoRecord) {
    db::Query closed(database->ADOConnection1);
    EXPECT_EQ(store->ReadNoteRow(closed), nullptr);
}

TEST_F(NotesStoreTest, ANewRowGetsOnlyTypeAttachmentFlagTitleAndBody) {
    xNoteData note = makeNote(77, 0, "It's \"quoted\"; -- too", rtf("Hello"));
    // A recId of 0 means the note has no row yet, so one is appended. The new id comes back twice,
    // as the result and in note.recId.
    const std::int32_t id = store->SaveNoteRow(note, writingQuery());
    EXPECT_GT(id, 0);
    EXPECT_EQ(note.recId, id);

    auto row = noteRow(id);
    EXPECT_EQ(row->text("Type"), "1");
    EXPECT_EQ(row->text("HasAttachment"), "N");
    EXPECT_EQ(row->text("Title"), "It's \"quoted\"; -- too");
    EXPECT_EQ(converter.DescriptionToText(row->bytes("Description")), "Hello");
    // Modified is among these columns: SaveNoteRow does not date the row it writes.
    for (const char* untouched : {"OwnerID", "SortNo", "Category", "Modified", "Deleted"}) {
        EXPECT_TRUE(row->isNull(untouched)) << untouched;
    }
}

TEST_F(NotesStoreTest, WritingOverARowKeepsItsOtherColumns) {
    const std::int64_t id = insert("notes", {{"Type", "1"},
                                             {"Title", "old"},
                                             {"HasAttachment", "Y"},
                                             {"SortNo", std::int64_t{3}},
                                             {"Category", db::Bytes{1, 2, 3}},
                                             {"Modified", 45000.25},
                                             {"Deleted", "N"}});
    // Here recId names an existing row, so that row is edited and its id returned.
    xNoteData note = makeNote(5, static_cast<std::int32_t>(id), "new", rtf("Body"));
    EXPECT_EQ(store->SaveNoteRow(note, writingQuery()), id);

    auto row = noteRow(id);
    EXPECT_EQ(row->text("Title"), "new");
    // The flag is one of the written columns, so it becomes N even where the row said Y.
    EXPECT_EQ(row->text("HasAttachment"), "N");
    EXPECT_EQ(converter.DescriptionToText(row->bytes("Description")), "Body");
    EXPECT_EQ(row->integer("SortNo"), 3);
    EXPECT_EQ(row->bytes("Category"), (db::Bytes{1, 2, 3}));
    // Exact comparison works here because 45000.25 has an exact binary form.
    EXPECT_EQ(row->real("Modified"), 45000.25);
    EXPECT_EQ(row->text("Deleted"), "N");
    EXPECT_EQ(select("select count(*) as n from notes")->integer("n"), 1);
}

// The handheld sends no content for a note it holds empty: the body was emptied there.
TEST_F(NotesStoreTest, ANoteWithoutContentEmptiesTheRowsBody) {
    const std::int64_t id = insertNote("1", "old body", rtf("Gone"));
    // No content leads to a null Description, the same state as a note inserted without a body.
    xNoteData note = makeNote(5, static_cast<std::int32_t>(id), "renamed", std::nullopt);
    store->SaveNoteRow(note, writingQuery());
    auto row = noteRow(id);
    EXPECT_EQ(row->text("Title"), "renamed");
    EXPECT_TRUE(row->isNull("Description"));
}

// A note that travelled for its title keeps the formatting the handheld cannot hold; a
// changed text replaces the body.
TEST_F(NotesStoreTest, ABodyWhoseTextIsUnchangedKeepsItsFormatting) {
    const std::string formatted =
        "{\\rtf1\\ansi{\\fonttbl{\\f0 Courier New;}}{\\colortbl;\\red255\\green0\\blue0;}"
        "\\f0\\cf1\\b Tea\\b0\\par Milk\\par}";
    const std::int64_t id = insertNote("1", "Shopping", formatted);
    const db::Bytes before = noteRow(id)->bytes("Description");
    xNoteData note =
        makeNote(5, static_cast<std::int32_t>(id), "Shopping list", rtf("Tea\\par Milk"));
    // Both premises are needed: the texts are equal, yet storing the handheld's version would give
    // different bytes. If the bytes were equal too, a needless rewrite would go unnoticed.
    ASSERT_EQ(converter.RtfToText(bufferText(note.content)), converter.DescriptionToText(before));
    ASSERT_NE(converter.RtfToDescription(bufferText(note.content)), before);

    store->SaveNoteRow(note, writingQuery());
    EXPECT_EQ(noteRow(id)->bytes("Description"), before);
    // Nor is a text whose lines end in CR LF where the row's end in paragraphs a change.
    note = makeNote(5, static_cast<std::int32_t>(id), "Shopping list",
                    rtf("Tea{\\*\\crlf}\\line Milk"));
    store->SaveNoteRow(note, writingQuery());
    EXPECT_EQ(noteRow(id)->bytes("Description"), before);

    // Now one word differs, so the body is replaced and its old font, colour and bold are given
    // up. The paragraph mark reads back as a line feed.
    note = makeNote(5, static_cast<std::int32_t>(id), "Shopping list", rtf("Tea\\par Sugar"));
    store->SaveNoteRow(note, writingQuery());
    EXPECT_EQ(converter.DescriptionToText(noteRow(id)->bytes("Description")), "Tea\nSugar");
}

TEST_F(NotesStoreTest, ARowOfAnotherTypeIsNotWrittenOver) {
    const std::int64_t folderRow = insertNote("2", "A folder", std::nullopt);
    xNoteData note = makeNote(5, static_cast<std::int32_t>(folderRow), "note", rtf("x"));
    // The note names a row of type 2, which is not among those that may be edited, so the save
    // must neither change that row nor return its id.
    const std::int32_t id = store->SaveNoteRow(note, writingQuery());
    EXPECT_NE(id, folderRow);
    EXPECT_EQ(noteRow(folderRow)->text("Title"), "A folder");
    EXPECT_EQ(noteRow(folderRow)->text("Type"), "2");
}

TEST_F(NotesStoreTest, AClosedQueryWritesNothing) {
    xNoteData note = makeNote(5, 0, "lost?", rtf("x"));
    db::Query closed(database->ADOConnection1);
    // The result 0 tells the caller that nothing was saved, and recId stays 0, so the note does
    // not look stored.
    EXPECT_EQ(store->SaveNoteRow(note, closed), 0);
    EXPECT_EQ(note.recId, 0);
    EXPECT_EQ(select("select count(*) as n from notes")->integer("n"), 0);
}

TEST_F(NotesStoreTest, AWrittenNoteLoadsBackWithTheSameText) {
    xNoteData note = makeNote(5, 0, "Round trip", rtf("{\\i first} line\\par second line"));
    store->SaveNoteRow(note, writingQuery());
    // Saving left q_notes in use for writing; the loader must still find the new row through it.
    RecordList<xNoteData> notes = store->LoadOrganizerNotes({reporting, reporting});
    ASSERT_EQ(notes.size(), 1u);
    EXPECT_EQ(notes[0]->title, "Round trip");
    EXPECT_EQ(converter.RtfToText(bufferText(notes[0]->content)),
              converter.RtfToText(bufferText(note.content)));
}

TEST_F(NotesStoreTest, DeletesTheListedNotesAndTheirAttachmentsOnly) {
    const std::int64_t gone = insertNote("1", "gone", std::nullopt);
    const std::int64_t kept = insertNote("1", "kept", std::nullopt);
    const std::int64_t otherType = insertNote("2", "folder", std::nullopt);
    // The third attachment has the same OwnerID as the first but another DatabaseID. Owner ids
    // repeat between tables, so a delete by OwnerID alone would take an attachment that is not
    // this note's.
    insert("attachments", {{"DatabaseID", std::int64_t{4}}, {"OwnerID", gone}});
    insert("attachments", {{"DatabaseID", std::int64_t{4}}, {"OwnerID", kept}});
    insert("attachments", {{"DatabaseID", std::int64_t{1}}, {"OwnerID", gone}});

    // The list also names the row of type 2, which must stay: an id alone is not enough to delete
    // it.
    const std::vector<std::int32_t> ids = {static_cast<std::int32_t>(gone),
                                           static_cast<std::int32_t>(otherType)};
    store->DeleteNoteRows(ids);
    // The delete leaves q_notes closed and holding the load statement, so a later load does not
    // run some other text left behind.
    EXPECT_FALSE(database->q_notes.isOpen());
    EXPECT_EQ(database->q_notes.text(), kindStatements(RecordKind::Notes).load.text());

    auto notes = select("select ID from notes order by ID");
    std::vector<std::int64_t> left;
    for (notes->first(); !notes->eof(); notes->next())
        left.push_back(notes->integer("ID"));
    EXPECT_EQ(left, (std::vector<std::int64_t>{kept, otherType}));

    auto attachments = select("select DatabaseID, OwnerID from attachments order by ID");
    std::vector<std::pair<std::int64_t, std::int64_t>> owners;
    for (attachments->first(); !attachments->eof(); attachments->next())
        owners.emplace_back(attachments->integer("DatabaseID"), attachments->integer("OwnerID"));
    // Only the attachment with DatabaseID 4 and the deleted note as owner is gone; the other two
    // keep their order of insertion.
    EXPECT_EQ(owners, (std::vector<std::pair<std::int64_t, std::int64_t>>{{4, kept}, {1, gone}}));
}

}  // namespace
