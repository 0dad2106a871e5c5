/*
 * Writes and reads little-endian integers and length-prefixed bytes. The wider writers are built
 * on u8 and u16; the readers check what remains and then advance through take(). A read that fails
 * may already have consumed its length or count, so a caller should give up on the buffer after
 * false.
 */
#include "common/ByteStream.h"

#include <algorithm>
#include <limits>
#include <stdexcept>

namespace common {

// Low byte first: 0x1234 is written as 34 12.
void ByteWriter::u16(std::uint16_t value) {
    u8(static_cast<std::uint8_t>(value));
    u8(static_cast<std::uint8_t>(value >> 8));
}

void ByteWriter::u32(std::uint32_t value) {
    u16(static_cast<std::uint16_t>(value));
    u16(static_cast<std::uint16_t>(value >> 16));
}

void ByteWriter::count(std::size_t value) {
    if (value > std::numeric_limits<std::uint32_t>::max()) {
        throw std::length_error("a table, text or body is too long for a 32-bit count");
    }
    u32(static_cast<std::uint32_t>(value));
}

void ByteWriter::sized(std::string_view bytes) {
    count(bytes.size());
    raw(bytes);
}

void ByteWriter::sized(std::span<const std::uint8_t> bytes) {
    count(bytes.size());
    raw(bytes);
}

// Also true when nothing is left.
bool ByteReader::onlyZerosLeft() const {
    return std::all_of(bytes_.begin() + static_cast<std::ptrdiff_t>(position_), bytes_.end(),
                       [](std::uint8_t b) { return b == 0; });
}

// Does no check itself: the caller must have made sure that `length` bytes remain.
std::span<const std::uint8_t> ByteReader::take(std::size_t length) {
    std::span<const std::uint8_t> taken = bytes_.subspan(position_, length);
    position_ += length;
    return taken;
}

bool ByteReader::u8(std::uint8_t& value) {
    if (remaining() < 1) {
        return false;
    }
    value = take(1)[0];
    return true;
}

bool ByteReader::u16(std::uint16_t& value) {
    if (remaining() < 2) {
        return false;
    }
    std::span<const std::uint8_t> b = take(2);
    value = static_cast<std::uint16_t>(b[0] | b[1] << 8);
    return true;
}

bool ByteReader::u32(std::uint32_t& value) {
    if (remaining() < 4) {
        return false;
    }
    std::span<const std::uint8_t> b = take(4);
    // Widened before shifting, because a top byte of 0x80 or more shifted by 24 would not fit a
    // signed int.
    value = static_cast<std::uint32_t>(b[0]) | static_cast<std::uint32_t>(b[1]) << 8 |
            static_cast<std::uint32_t>(b[2]) << 16 | static_cast<std::uint32_t>(b[3]) << 24;
    return true;
}

// Dividing avoids the overflow that multiplying value by minBytes could cause. With 10 bytes left
// after the count and minBytes 4, a count of 2 passes and 3 is refused. `minBytes` must not be
// zero.
bool ByteReader::count(std::uint32_t& value, std::size_t minBytes) {
    return u32(value) && value <= remaining() / minBytes;
}

// A mismatch consumes the bytes; too short a buffer leaves the position alone.
bool ByteReader::expect(std::span<const std::uint8_t> bytes) {
    if (remaining() < bytes.size() || !std::ranges::equal(take(bytes.size()), bytes)) {
        return false;
    }
    return true;
}

bool ByteReader::raw(std::size_t length, std::string& value) {
    if (remaining() < length) {
        return false;
    }
    std::span<const std::uint8_t> b = take(length);
    value.assign(b.begin(), b.end());
    return true;
}

bool ByteReader::sized(std::string& value) {
    std::uint32_t length = 0;
    return u32(length) && raw(length, value);
}

bool ByteReader::sized(std::vector<std::uint8_t>& value) {
    std::uint32_t length = 0;
    if (!u32(length) || remaining() < length) {
        return false;
    }
    std::span<const std::uint8_t> b = take(length);
    value.assign(b.begin(), b.end());
    return true;
}

}  // namespace common
