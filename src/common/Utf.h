#pragma once
// Conversion between the program's 8-bit texts (UTF-8) and the UTF-16 of exchange
// documents and of the handheld. Both directions are total: malformed UTF-8 and lone
// surrogates become U+FFFD, so text from outside never stops a conversion.

#include <cstddef>
#include <string>
#include <string_view>

namespace common {

std::u16string utf8ToUtf16(std::string_view text);
std::string utf16ToUtf8(std::u16string_view text);

// The length of the well-formed UTF-8 character at the start of `text` (1 to 4), or 0 when
// it is empty or starts with a byte that is not one: a stray continuation byte, a lead byte
// cut short, an overlong form, a surrogate or a value above U+10FFFF. For those who step
// through text from outside a character at a time, a byte that is not one standing alone.
//     utf8CharacterLength("\xC3\xA9x") == 2      utf8CharacterLength("\xC3x") == 0
//     utf8CharacterLength("\xED\xA0\x80") == 0   (a surrogate)
std::size_t utf8CharacterLength(std::string_view text);

}  // namespace common
