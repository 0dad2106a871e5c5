#pragma once
// A description written from notes text that came from the handheld. The handheld holds
// notes as plain text, so a formatted description (paragraphs, bold, colours, fonts) comes
// back as its words alone: when the row's description still reads as that very text it is
// left as it is, formatting and all, and only a changed text replaces it. An empty text
// clears the description (NULL), as an emptied note on the handheld must.
//
//   row holds bold "Tea" (RVF), text "Tea"   -> the column is not touched
//   row holds bold "Tea" (RVF), text "Milk"  -> one plain paragraph "Milk"
//   row holds bold "Tea" (RVF), text ""      -> NULL
//
// `query` is on the row being written (after edit or append); `rowExists` is false for an
// appended row, whose description is always written.

#include <string_view>

#include "organizerdb/RichTextConverter.h"
#include "platform/db/Query.h"

inline void writeDescriptionText(db::Query& query, std::string_view column, bool rowExists,
                                 std::string_view text, RichTextConverter& converter) {
    if (rowExists && converter.DescriptionToText(query.bytes(column)) == text) {
        return;
    }
    query.set(column, text.empty() ? db::Value{} : db::Value{converter.TextToDescription(text)});
}
