#pragma once
// A text as a JSON string, quotes included. The result is always valid JSON, whatever the
// bytes: `"` and `\` are escaped, line breaks and tabs as \n \r \t, every other control
// character below U+0020 as \u00XX, well-formed UTF-8 is kept as it is (DEL and the C1
// controls too, which JSON allows), and each byte that is not part of a well-formed UTF-8
// character becomes U+FFFD.
//     jsonString("a\"b\\c\n")   == "\"a\\\"b\\\\c\\n\""
//     jsonString("\x01")        == "\"\\u0001\""
//     jsonString("caf\xC3\xA9") == "\"caf\xC3\xA9\""
//     jsonString("\xFFok")      == "\"\xEF\xBF\xBDok\""

#include <string>
#include <string_view>

namespace cli {

std::string jsonString(std::string_view text);

}  // namespace cli
