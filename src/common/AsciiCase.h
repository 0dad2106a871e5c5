#pragma once
// Names compared as the platform compares them: without regard to the case of the ASCII
// letters, every other character as it stands. Registry keys, profile sections, column names
// and the handheld's file names all follow this rule.

#include <algorithm>
#include <string>
#include <string_view>

namespace common {

template <typename Char>
constexpr Char foldCase(Char c) {
    return c >= Char('A') && c <= Char('Z') ? static_cast<Char>(c - Char('A') + Char('a')) : c;
}

template <typename Char>
constexpr bool equalsIgnoringCase(std::basic_string_view<Char> a, std::basic_string_view<Char> b) {
    return std::ranges::equal(a, b, [](Char x, Char y) { return foldCase(x) == foldCase(y); });
}
inline bool equalsIgnoringCase(std::string_view a, std::string_view b) {
    return equalsIgnoringCase<char>(a, b);
}
inline bool equalsIgnoringCase(std::u16string_view a, std::u16string_view b) {
    return equalsIgnoringCase<char16_t>(a, b);
}

inline std::string foldedCase(std::string_view text) {
    std::string result(text);
    std::ranges::transform(result, result.begin(), foldCase<char>);
    return result;
}

}  // namespace common
