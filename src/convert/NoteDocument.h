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

// The name the handheld's note of this cleaned title gets when it is the `number`th (from 1)
// of the notes whose names clash, the handheld's file names being blind to case:
// "Ideas", then "Ideas (2)", "Ideas (3)", ...
std::string numberedNoteName(std::string_view cleanedTitle, int number);

// Whether `name`, a handheld note's subject, is a name that a note titled `title` is given:
// its cleaned title, or that numbered for a clash. Case counts.
//   isNoteNameOf("IDEAS (2)", "IDEAS") == true;  isNoteNameOf("ideas (2)", "IDEAS") == false
bool isNoteNameOf(std::string_view name, std::string_view title);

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
