#pragma once
// Note records as the notes tests make them: a body of one Arial paragraph, and a record
// with a body or none.

#include <cstdint>
#include <optional>
#include <string>
#include <utility>

#include "convert/Records.h"

inline std::string rtf(const std::string& body) {
    return "{\\rtf1\\ansi{\\fonttbl{\\f0 Arial;}}\\f0 " + body + "\\par}";
}

inline xNoteData makeNote(std::int32_t oid, std::int32_t recId, std::string title,
                          std::optional<std::string> content) {
    xNoteData note;
    note.oid = oid;
    note.recId = recId;
    note.title = std::move(title);
    if (content) {
        setBuffer(note.content, note.contentLength, *content);
    }
    return note;
}
