/*
 * Carries notes between `q_notes` and note records, turning each row's description into RTF on the
 * way out and RTF into a description on the way back. Loading, writing and deleting share that one
 * query and each puts its own statement on it, so a load or delete in the middle of a run of saves
 * would take away the rows being written. A writer therefore calls `OpenForWriting` once, then
 * hands the query it gets to `SaveNoteRow` for each record.
 */
#include "organizerdb/NotesStore.h"

#include <algorithm>
#include <cctype>

#include "convert/NoteDocument.h"
#include "organizerdb/IdList.h"
#include "organizerdb/KindStatements.h"
#include "organizerdb/RowStamp.h"
#include "organizerdb/StoreQueries.h"

namespace {

constexpr RecordKind kKind = RecordKind::Notes;

}  // namespace

NotesStore::NotesStore(OrganizerDatabase& database, RichTextConverter& converter)
    : database_(database), converter_(converter) {}

RecordList<xNoteData> NotesStore::LoadOrganizerNotes(LoadProgress progress) {
    db::Query& query = database_.q_notes;
    reopen(query, std::string(kindStatements(kKind).load));
    query.first();
    const std::size_t count = query.recordCount();
    RecordList<xNoteData> notes;
    notes.reserve(count);
    progress.start();
    for (std::size_t i = 0; i < count; ++i) {
        notes.push_back(ReadNoteRow(query));
        // Stamped before `next` moves on, so the stamp belongs to the row just copied and can
        // later show whether that row has changed.
        notes.back()->asRead = rowStampOf(query);
        query.next();
        progress.after(i, count);
    }
    return notes;
}

std::unique_ptr<xNoteData> NotesStore::ReadNoteRow(const db::Query& query) {
    if (!query.isOpen())
        return nullptr;
    auto note = std::make_unique<xNoteData>();
    note->title = query.text("title");
    const db::Bytes description = query.bytes("description");
    if (!description.empty()) {
        setBuffer(note->content, note->contentLength, converter_.DescriptionToRtf(description));
    }
    note->recId = static_cast<std::int32_t>(query.integer("id"));
    return note;
}

std::int32_t NotesStore::SaveNoteRow(xNoteData& note, db::Query& query) {
    if (!query.isOpen())
        return 0;
    query.first();
    // An id that matches no row of the query leads to a new row, not to a failure.
    const bool rowExists = query.locate("id", std::int64_t{note.recId});
    if (rowExists) {
        query.edit();
    } else {
        query.append();
    }
    query.set("type", std::string("1"));
    query.set("hasattachment", std::string("N"));
    query.set("title", note.title);
    // Has to run between `edit` or `append` and `post`: it compares with the description the row
    // still holds, and may set a new one.
    writeBody(note, query, rowExists);
    query.post();
    // The id is never set here, so an appended row's id can only be read back after `post`; an
    // edited row gives the id it was found by.
    note.recId = static_cast<std::int32_t>(query.integer("id"));
    return note.recId;
}

void NotesStore::writeBody(const xNoteData& note, db::Query& query, bool rowExists) {
    // The handheld sends no content for an empty note file: the body was emptied there.
    if (!note.content) {
        query.set("description", db::Value{});
        return;
    }
    // The handheld's notes hold no fonts, colours or pictures: a body whose text came back
    // unchanged (the note travelled for its title) keeps the organizer's formatting, and its
    // line ends, which the comparison does not tell apart.
    const std::string_view rtf = bufferText(note.content);
    // A new row has no description to compare with, so `rowExists` is tested first and its body is
    // always set. For an existing row, a bold "milk" that comes back as plain "milk" compares
    // equal and stays bold.
    if (rowExists &&
        converter_.DescriptionToNoteText(query.bytes("description")) == converter_.RtfToText(rtf)) {
        return;
    }
    query.set("description", converter_.RtfToDescription(rtf));
}

std::optional<ReadStamp> NotesStore::CurrentStamp(std::int32_t id) {
    // A query of its own, so that asking for a stamp does not move or close `q_notes` while
    // records are being written through it.
    db::Query row(database_.ADOConnection1);
    if (!openLoadedRow(row, kKind, id))
        return std::nullopt;
    return rowStampOf(row);
}

db::Query& NotesStore::OpenForWriting() {
    db::Query& query = database_.q_notes;
    reopen(query, std::string(kindStatements(kKind).write));
    return query;
}

void NotesStore::DeleteNoteRows(std::span<const std::int32_t> ids) {
    if (ids.empty())
        return;
    db::Query& query = database_.q_notes;
    const std::string list = idList(ids);
    execute(query, withIds(kindStatements(kKind).deleteRows, list));
    execute(query, deleteAttachmentsStatement(kKind, list));
    // The last text run was a delete statement; the load text replaces it so that a later open
    // reads notes.
    query.setText(std::string(kindStatements(kKind).load));
}
