#pragma once
// RTF, the form in which note bodies travel between the organizer and the handheld.
//
// Read: the visible text of what word processors write, as they show it. Characters come
// from \uN (with \ucN fallbacks skipped), \'hh and 8-bit bytes in the code page in force
// (the font's \fcharset or \cpg, else the document's \ansicpg), and the control words
// that stand for characters (\rquote, \emdash, \bullet, ...). Paragraphs with their
// alignment; runs with font, size, bold, italic, underline and colour. Table cells are
// separated by a tab and each row is a paragraph; list labels (\listtext, \pntext) are
// kept; hidden text (\v) is left out; a footnote or a text box is shown where its
// reference or anchor is, on lines of its own; a field shows its result; pictures are kept
// as opaque items. Destinations
// that hold no document text, and those marked \* that the reader does not know, are
// skipped. A \line right after the empty group {\*\crlf} is the "\r\n" of a run, not a
// line break, so that a text's CR LF line ends come back as they went.
//
// Written: a font table, a colour table and for each paragraph \pard with its alignment
// and runs each with its full formatting, in ASCII. A line end inside a run is a \line,
// with the {\*\crlf} mark before it when it was "\r\n".

#include <cstddef>
#include <string>
#include <string_view>

#include "platform/richtext/Document.h"

namespace richtext {

// The document as RTF that common word processors read. Text outside ASCII is written as
// \uN with an ASCII fallback. Pictures and controls are left out.
std::string saveRtf(const Document& document);

// What reading an RTF text met. The document holds everything that was read in any case.
struct RtfReadResult {
    bool isRtf = false;                // the text starts as RTF does; when false nothing was read
    bool complete = false;             // the outermost group closed: nothing was cut off
    std::size_t tooDeepGroups = 0;     // groups nested too deep, skipped with their text
    std::size_t undecodableBytes = 0;  // bytes that are no character of their code page

    // Read whole and understood.
    bool clean() const { return complete && tooDeepGroups == 0 && undecodableBytes == 0; }
    // What went wrong, as a sentence for the user; empty when clean.
    std::string problem() const;
};

// Adds the paragraphs of `rtf` to `document`, adding to its sheet the text and paragraph
// styles the RTF needs and the sheet lacks. Never crashes, loops or nests without bound on
// hostile input.
RtfReadResult readRtf(std::string_view rtf, Document& document);

// readRtf(...).complete: false when the text is not RTF or is cut short; the document then
// holds what was read.
bool loadRtf(std::string_view rtf, Document& document);

}  // namespace richtext
