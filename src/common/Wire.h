#pragma once
// The forms in which values cross between the desktop and the handheld.
//
// A text (an exchange document, an OID text, a folder path) travels as UTF-16
// little-endian followed by one zero character, and its byte count includes that zero:
// 2 x characters + 2. A received buffer is outside input: it may lack the terminator or
// have an odd length, and decoding never reads past its byte count.
//
// An OID is the handheld's 32-bit object identifier. In documents it is signed decimal
// text (identifiers of 2^31 and above are negative); a write function answers with it as
// exactly four little-endian bytes.

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace common {

using Oid = std::int32_t;

std::vector<std::uint8_t> encodeWireText(std::u16string_view text);
// The text up to the first zero character, or up to the end of the buffer when there is
// none; an odd last byte is ignored.
std::u16string decodeWireText(std::span<const std::uint8_t> bytes);

// The object identifier as the handheld's store or file system gives it, seen as an OID.
constexpr Oid oidFromObjectId(std::uint32_t objectId) {
    return static_cast<Oid>(objectId);
}
std::u16string formatOid(Oid oid);

std::array<std::uint8_t, 4> encodeWriteReply(Oid oid);
// The OID in the first four bytes of a write reply; none when the reply is shorter, which
// no well-behaved handheld sends, so that the caller treats it as a failed write.
std::optional<Oid> decodeWriteReply(std::span<const std::uint8_t> reply);

}  // namespace common
