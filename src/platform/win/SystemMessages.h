#pragma once
// The system's message table: the English texts that the platform gives for Win32 error codes
// and COM statuses, without their trailing line end. An HRESULT that wraps a Win32 code
// (facility 7, 0x8007xxxx) has the text of that code.
//
// The program shows these texts in a caller's fixed buffer. Two cases are left open there,
// and both are decided so that the line still tells the person what happened: a code
// without a text reads "Unknown error 0xXXXXXXXX", which can be looked up, rather than an
// empty line; a text longer than the buffer is cut at a character boundary to fit, rather
// than dropped whole.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace win {

// The text for `code`; none for a code the table does not know.
std::optional<std::string> systemMessageText(std::uint32_t code);

// The line the program shows for a status: its text, or "Unknown error 0xXXXXXXXX" (eight
// upper-case hex digits), as it fits a buffer of `bufferCharacters` characters (terminator
// included).
std::string FormatMessage(std::uint32_t code, std::size_t bufferCharacters);

// The longest head of `text` that fits a buffer of `bufferCharacters` UTF-16 units
// (terminator included) without splitting a character.
std::string fitToBuffer(std::string_view text, std::size_t bufferCharacters);

}  // namespace win
