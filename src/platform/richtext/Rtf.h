#pragma once
// RTF, the form in which note bodies travel between the organizer and the handheld. The
// subset read and written: \rtf1, \ansi, \ansicpg, \deff, the font and colour tables,
// \b \i \ul \ulnone \cf \fs \f \plain \par \pard \line \tab \ql \qc \qr, \uN with \ucN,
// \'hh in the document's code page, groups; \* and unknown destinations are skipped.

#include <string>
#include <string_view>

#include "platform/richtext/Document.h"

namespace richtext {

// The document as RTF that common word processors read. Text outside ASCII is written as
// \uN with an ASCII fallback.
std::string saveRtf(const Document& document);

// Adds the paragraphs of `rtf` to `document`, adding to its sheet the text and paragraph
// styles the RTF needs and the sheet lacks. False when the text is not RTF or is cut
// short; the document then holds what was read. Never crashes, loops or nests without
// bound on hostile input.
bool loadRtf(std::string_view rtf, Document& document);

}  // namespace richtext
