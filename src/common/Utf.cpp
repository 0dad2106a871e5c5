/*
 * Converts between UTF-8 and UTF-16 and measures single UTF-8 characters, without keeping state.
 * Going to UTF-16, valid text is converted directly and other text is first repaired into a second
 * string, since the converting call throws on malformed input. Going back, surrogates are paired
 * or replaced by hand before each character is appended.
 */
#include "common/Utf.h"

#include <utf8.h>

#include <cstdint>
#include <iterator>

namespace common {
namespace {

constexpr char32_t kReplacement = 0xFFFD;

bool isHighSurrogate(char16_t unit) {
    return unit >= 0xD800 && unit <= 0xDBFF;
}
bool isLowSurrogate(char16_t unit) {
    return unit >= 0xDC00 && unit <= 0xDFFF;
}

}  // namespace

std::u16string utf8ToUtf16(std::string_view text) {
    std::u16string result;
    // UTF-16 never needs more units than UTF-8 needs bytes, so this is room enough for valid text.
    result.reserve(text.size());
    if (utf8::is_valid(text.begin(), text.end())) {
        utf8::utf8to16(text.begin(), text.end(), std::back_inserter(result));
        return result;
    }
    std::string repaired;
    repaired.reserve(text.size() + 8);
    utf8::replace_invalid(text.begin(), text.end(), std::back_inserter(repaired), kReplacement);
    utf8::utf8to16(repaired.begin(), repaired.end(), std::back_inserter(result));
    return result;
}

std::string utf16ToUtf8(std::u16string_view text) {
    std::string result;
    result.reserve(text.size());
    auto out = std::back_inserter(result);
    for (std::size_t i = 0; i < text.size(); ++i) {
        char16_t unit = text[i];
        char32_t codePoint = unit;
        if (isHighSurrogate(unit) && i + 1 < text.size() && isLowSurrogate(text[i + 1])) {
            // Each surrogate carries ten bits: D83D DE00 gives 0x10000 + 0xF400 + 0x200 = 0x1F600.
            codePoint = 0x10000 + ((static_cast<char32_t>(unit) - 0xD800) << 10) +
                        (static_cast<char32_t>(text[i + 1]) - 0xDC00);
            ++i;
        } else if (isHighSurrogate(unit) || isLowSurrogate(unit)) {
            codePoint = kReplacement;
        }
        // The unchecked append is sufficient because lone surrogates are already replaced and a
        // pair reaches at most 0x10FFFF.
        utf8::unchecked::append(codePoint, out);
    }
    return result;
}

std::size_t utf8CharacterLength(std::string_view text) {
    if (text.empty()) {
        return 0;
    }
    auto lead = static_cast<unsigned char>(text[0]);
    if (lead < 0x80) {
        return 1;
    }
    // Leads C0 and C1 could only start overlong two-byte forms, so they give 0 here and the later
    // overlong test needs just lengths 3 and 4.
    std::size_t length = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC2 ? 2 : 0;
    if (length == 0 || lead > 0xF4 || text.size() < length) {
        return 0;
    }
    // The mask keeps the lead's payload bits, five, four or three for lengths 2, 3 and 4: C3 A9
    // gives 3, then 3 << 6 | 0x29 = 0xE9.
    std::uint32_t value = lead & (0x7F >> length);
    for (std::size_t index = 1; index < length; ++index) {
        auto next = static_cast<unsigned char>(text[index]);
        if ((next & 0xC0) != 0x80) {
            return 0;
        }
        value = value << 6 | (next & 0x3F);
    }
    bool overlong = (length == 3 && value < 0x800) || (length == 4 && value < 0x10000);
    bool surrogate = value >= 0xD800 && value <= 0xDFFF;
    return overlong || surrogate || value > 0x10FFFF ? 0 : length;
}

}  // namespace common
