#pragma once
// The little-endian binary forms of the formats of our own (RVF documents, ink notes):
// integers of 8, 16 and 32 bits, 32-bit counts, and byte strings with or without a 32-bit
// length before them. Every read checks the bytes that remain first, so that a damaged or
// hostile buffer gives false: never a read past its end, never an allocation of the size a
// length merely claims.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace common {

class ByteWriter {
public:
    void u8(std::uint8_t value) { bytes_.push_back(value); }
    void u16(std::uint16_t value);
    void u32(std::uint32_t value);
    // A size as a 32-bit count. A size beyond it is the caller's fault, not damage: it
    // throws std::length_error.
    void count(std::size_t value);
    void raw(std::string_view bytes) { bytes_.insert(bytes_.end(), bytes.begin(), bytes.end()); }
    void raw(std::span<const std::uint8_t> bytes) {
        bytes_.insert(bytes_.end(), bytes.begin(), bytes.end());
    }
    // The 32-bit length, then the bytes.
    void sized(std::string_view bytes);
    void sized(std::span<const std::uint8_t> bytes);

    std::vector<std::uint8_t> take() { return std::move(bytes_); }

private:
    std::vector<std::uint8_t> bytes_;
};

class ByteReader {
public:
    explicit ByteReader(std::span<const std::uint8_t> bytes) : bytes_(bytes) {}

    std::size_t remaining() const { return bytes_.size() - position_; }
    bool atEnd() const { return position_ == bytes_.size(); }
    // Whether all that is left is zero bytes (padding).
    bool onlyZerosLeft() const;

    bool u8(std::uint8_t& value);
    bool u16(std::uint16_t& value);
    bool u32(std::uint32_t& value);
    // A count of records of at least `minBytes` each, refused when the rest cannot hold
    // that many.
    bool count(std::uint32_t& value, std::size_t minBytes);
    // Exactly these bytes next (a magic number).
    bool expect(std::span<const std::uint8_t> bytes);
    // `length` bytes.
    bool raw(std::size_t length, std::string& value);
    // A 32-bit length, then that many bytes.
    bool sized(std::string& value);
    bool sized(std::vector<std::uint8_t>& value);

private:
    std::span<const std::uint8_t> take(std::size_t length);

    std::span<const std::uint8_t> bytes_;
    std::size_t position_ = 0;
};

}  // namespace common
