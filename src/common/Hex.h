#pragma once
// The hexadecimal form in which note files travel inside exchange documents: two
// lower-case digits per byte, high digit first, no separators.
//
// Decoding is deliberately literal rather than forgiving: both sides have always decoded
// this way, so a text that one side wrote is read back identically by the other. A pair
// holding anything but '0'-'9' or 'a'-'f' (upper-case digits included) is the byte 0,
// and an odd last character is dropped. The text is counted in UTF-16 units, as it is
// held in the document.

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace common {

std::u16string EncodeHex(std::span<const std::uint8_t> bytes);
std::vector<std::uint8_t> DecodeHex(std::u16string_view text);

}  // namespace common
