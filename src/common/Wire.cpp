/*
 * Turns texts and object identifiers into little-endian bytes and back, using shifts so that the
 * host's byte order does not matter. A text holding a zero character comes back cut at that zero,
 * while an identifier survives the round trip whole.
 */
#include "common/Wire.h"

#include "common/Number.h"

namespace common {

std::vector<std::uint8_t> encodeWireText(std::u16string_view text) {
    std::vector<std::uint8_t> bytes;
    bytes.reserve(2 * text.size() + 2);
    for (char16_t unit : text) {
        bytes.push_back(static_cast<std::uint8_t>(unit & 0xFF));
        bytes.push_back(static_cast<std::uint8_t>(unit >> 8));
    }
    bytes.push_back(0);
    bytes.push_back(0);
    return bytes;
}

std::u16string decodeWireText(std::span<const std::uint8_t> bytes) {
    std::u16string text;
    text.reserve(bytes.size() / 2);
    // Testing i + 1 keeps both bytes of a unit inside the buffer; with 5 bytes, two units are
    // read.
    for (std::size_t i = 0; i + 1 < bytes.size(); i += 2) {
        auto unit = static_cast<char16_t>(bytes[i] | bytes[i + 1] << 8);
        if (unit == 0) {
            break;
        }
        text.push_back(unit);
    }
    return text;
}

std::u16string formatOid(Oid oid) {
    return formatInteger(oid);
}

std::array<std::uint8_t, 4> encodeWriteReply(Oid oid) {
    // Going through unsigned keeps the bit pattern of negative identifiers: -2 becomes FE FF FF
    // FF.
    auto value = static_cast<std::uint32_t>(oid);
    return {static_cast<std::uint8_t>(value), static_cast<std::uint8_t>(value >> 8),
            static_cast<std::uint8_t>(value >> 16), static_cast<std::uint8_t>(value >> 24)};
}

std::optional<Oid> decodeWriteReply(std::span<const std::uint8_t> reply) {
    if (reply.size() < 4) {
        return std::nullopt;
    }
    // Each byte is widened to unsigned before shifting, so a top byte of 0x80 or more never shifts
    // into a signed int's sign bit.
    std::uint32_t value =
        static_cast<std::uint32_t>(reply[0]) | static_cast<std::uint32_t>(reply[1]) << 8 |
        static_cast<std::uint32_t>(reply[2]) << 16 | static_cast<std::uint32_t>(reply[3]) << 24;
    return static_cast<Oid>(value);
}

}  // namespace common
