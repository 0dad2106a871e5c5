#pragma once
// Notes in exchange documents: the "note" element written from and read into a note
// record. The record holds its body as RTF; the document carries the handheld's ink-note
// bytes as hexadecimal text, and the ink converter turns one into the other.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "cebridge/xml/XMLMgr.h"
#include "convert/Records.h"
#include "platform/richink/InkConverter.h"

// The title as the handheld gets it: without the ten characters * & ? + - " ' \ : ; that
// it loses on the way. Notes are also paired by their cleaned titles.
std::string cleanNoteTitle(std::string_view title);

// Whether the handheld can hold a note of this cleaned title as a file in its notes
// folder: not empty, no '/', no control character and none of < > |.
bool isStorableNoteTitle(std::string_view cleanedTitle);

// Appends "Oid", "Subject" with `name` (the cleaned title when none is given) and, when the
// converted body is not empty, "NoteContent". False, the element left unfinished, when the
// note has a body that the converter cannot convert: a note sent without it would empty the
// handheld's note.
bool writeNoteDocument(CXMLMgr& xml, const xNoteData& note, XMLNode element,
                       richink::InkConverter& converter,
                       std::optional<std::string_view> name = std::nullopt);

// Fills `note` from the children of `element`; other names are ignored. False when a
// "NoteContent" does not convert to a body: the note's text is unknown, not empty. An
// "Oid" that does not parse raises common::ConversionError.
bool readNoteDocument(CXMLMgr& xml, XMLNode element, xNoteData& note,
                      richink::InkConverter& converter);
