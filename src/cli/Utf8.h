#pragma once
// Stepping through UTF-8 text from outside, one character at a time, where a byte that
// does not start a well-formed character stands alone.

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace cli {

// The length of the well-formed UTF-8 character at the start of `text` (1 to 4), or 0 when
// it starts with a byte that is not one: a stray continuation byte, a lead byte cut short,
// an overlong form, a surrogate or a value above U+10FFFF.
//     characterLength("\xC3\xA9x") == 2      characterLength("\xC3x") == 0
//     characterLength("\xED\xA0\x80") == 0   (a surrogate)
inline std::size_t characterLength(std::string_view text) {
    if (text.empty()) {
        return 0;
    }
    auto lead = static_cast<unsigned char>(text[0]);
    if (lead < 0x80) {
        return 1;
    }
    std::size_t length = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC2 ? 2 : 0;
    if (length == 0 || lead > 0xF4 || text.size() < length) {
        return 0;
    }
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

}  // namespace cli
