#pragma once
// Conversion between the program's 8-bit texts (UTF-8) and the UTF-16 of exchange
// documents and of the handheld. Both directions are total: malformed UTF-8 and lone
// surrogates become U+FFFD, so text from outside never stops a conversion.

#include <string>
#include <string_view>

namespace common {

std::u16string utf8ToUtf16(std::string_view text);
std::string utf16ToUtf8(std::u16string_view text);

}  // namespace common
