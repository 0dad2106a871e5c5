#pragma once
// The control words of RTF whose meaning is a fixed table: the characters that a word
// stands for, and the destinations whose text is not document text.

#include <optional>
#include <string_view>

namespace richtext {

// The character a control word stands for (\rquote is U+2019), or none.
std::optional<char16_t> specialCharacter(std::string_view word);

// Whether a group opened by this destination word holds no document text and is skipped
// whole: the style sheet, the document's information, headers, comments, field codes, list
// definitions, the alternatives for readers that lack a feature, and the like.
bool isSkippedDestination(std::string_view word);

// Whether a destination marked with \* ("skip unless you know it") is one this reader
// reads: footnotes, the picture container that newer writers put pictures in, and a
// shape's instructions, for the text of a text box.
bool isReadOptionalDestination(std::string_view word);

// The word of an empty optional destination, {\*\crlf}, put just before a \line that
// stands for a "\r\n" in the text: this reader makes that \line the two characters "\r\n"
// of the run, where a bare \line is a line break. Readers that do not know the word skip
// the group and see the \line alone.
inline constexpr std::string_view kCrLfMarker = "crlf";

}  // namespace richtext
