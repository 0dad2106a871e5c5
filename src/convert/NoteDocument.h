#pragma once
// Notes in exchange documents: the "note" element written from and read into a note
// record. The record holds its body as RTF; the document carries the handheld's ink-note
// bytes as hexadecimal text, and the ink converter turns one into the other.

#include <cstdint>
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

// Appends "Oid", "Subject" with the cleaned title and, when the converted body is not
// empty, "NoteContent".
void writeNoteDocument(CXMLMgr& xml, const xNoteData& note, XMLNode element,
                       richink::InkConverter& converter);

// Fills `note` from the children of `element`; other names are ignored. Always true. An
// "Oid" that does not parse raises common::ConversionError.
bool readNoteDocument(CXMLMgr& xml, XMLNode element, xNoteData& note,
                      richink::InkConverter& converter);
