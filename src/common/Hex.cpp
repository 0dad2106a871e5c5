/*
 * Converts bytes to hexadecimal text and back; neither direction can report a failure, so a caller
 * that must refuse malformed text has to check it first.
 */
#include "common/Hex.h"

namespace common {
namespace {

constexpr char16_t kDigits[] = u"0123456789abcdef";

// The value of a lower-case hexadecimal digit, or -1.
int digitValue(char16_t c) {
    if (c >= u'0' && c <= u'9') {
        return c - u'0';
    }
    if (c >= u'a' && c <= u'f') {
        return c - u'a' + 10;
    }
    return -1;
}

}  // namespace

std::u16string EncodeHex(std::span<const std::uint8_t> bytes) {
    std::u16string text;
    text.reserve(bytes.size() * 2);
    for (std::uint8_t byte : bytes) {
        text.push_back(kDigits[byte >> 4]);
        text.push_back(kDigits[byte & 0x0F]);
    }
    return text;
}

std::vector<std::uint8_t> DecodeHex(std::u16string_view text) {
    std::vector<std::uint8_t> bytes(text.size() / 2);
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        int high = digitValue(text[2 * i]);
        int low = digitValue(text[2 * i + 1]);
        // The shift is skipped unless both digits are valid: "1g" gives 0 rather than 0x10, and
        // the pairs after it keep their places.
        bytes[i] = (high < 0 || low < 0) ? 0 : static_cast<std::uint8_t>(high << 4 | low);
    }
    return bytes;
}

}  // namespace common
