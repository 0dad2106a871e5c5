#pragma once
// The one trim rule of the conversions and the equivalence tests: a text loses its leading
// and trailing characters of code 32 or below (blanks, tabs, line ends and other controls).
// Bytes of 128 and up are never trimmed, so a UTF-8 sequence is never cut.
//
//   trimmed(" \tTea\r\n")  == "Tea"
//   trimmed("\x01")        == ""

#include <string_view>

namespace common {

constexpr bool isBlankOrControl(char character) {
    return static_cast<unsigned char>(character) <= ' ';
}

constexpr std::string_view trimmed(std::string_view text) {
    while (!text.empty() && isBlankOrControl(text.front())) {
        text.remove_prefix(1);
    }
    while (!text.empty() && isBlankOrControl(text.back())) {
        text.remove_suffix(1);
    }
    return text;
}

}  // namespace common
