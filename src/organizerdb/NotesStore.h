#pragma once
// The organizer's notes: reading the rows of `notes` into note records with their bodies as
// RTF, writing note records back, and deleting notes with their attachments.

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "convert/Records.h"
#include "organizerdb/LoadProgress.h"
#include "organizerdb/OrganizerDatabase.h"
#include "organizerdb/RichTextConverter.h"

class NotesStore {
public:
    NotesStore(OrganizerDatabase& database, RichTextConverter& converter);

    // Every organizer note, in the order of `q_notes`, which is opened afresh on them; each
    // record carries the stamp of its row (RowStamp.h).
    RecordList<xNoteData> LoadOrganizerNotes(LoadProgress progress);

    // The stamp of the note row of `id` as it is now, read as the loader reads it; none when
    // there is no such row among the rows the loader reads.
    std::optional<ReadStamp> CurrentStamp(std::int32_t id);

    // The record of the query's current row; null when the query is not open.
    std::unique_ptr<xNoteData> ReadNoteRow(const db::Query& query);

    // Writes `note` over the row whose id is `note.recId`, or into a new row when there is
    // none, and sets `note.recId` to the row's id, which it returns. A note without content
    // empties the row's body; a body whose text is unchanged keeps its formatting. `query`
    // must be open on the organizer's notes; a closed query writes nothing and gives 0.
    std::int32_t SaveNoteRow(xNoteData& note, db::Query& query);

    // Opens the store's query on the rows its writer writes over and answers it: the query a
    // stage writes its records through, opened once before the first of them.
    db::Query& OpenForWriting();

    // Deletes the notes with these ids and their attachments. Leaves `q_notes` closed on the
    // organizer's notes. An empty list deletes nothing.
    void DeleteNoteRows(std::span<const std::int32_t> ids);

private:
    // The row's description from the note's body: emptied when the note has none, left as
    // it is when its text is unchanged, else converted from the RTF.
    void writeBody(const xNoteData& note, db::Query& query, bool rowExists);

    OrganizerDatabase& database_;
    RichTextConverter& converter_;
};
