/*
 * Reads and writes decimal integers for both narrow and UTF-16 text. The reading functions share
 * one template, which returns an empty optional on failure; parseInteger turns that into an
 * exception, while tryParseInteger passes it on.
 */
#include "common/Number.h"

#include <limits>

#include "common/ConversionError.h"
#include "common/Utf.h"

namespace common {
namespace {

template <typename Char>
bool isBlank(Char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

template <typename Char>
std::optional<std::int32_t> parse(std::basic_string_view<Char> text) {
    while (!text.empty() && isBlank(text.front())) {
        text.remove_prefix(1);
    }
    while (!text.empty() && isBlank(text.back())) {
        text.remove_suffix(1);
    }
    bool negative = false;
    if (!text.empty() && (text.front() == '-' || text.front() == '+')) {
        negative = text.front() == '-';
        text.remove_prefix(1);
    }
    if (text.empty()) {
        return std::nullopt;
    }
    // Accumulate as a negative number so that the most negative value fits.
    constexpr std::int64_t kLimit =
        -static_cast<std::int64_t>(std::numeric_limits<std::int32_t>::min());
    // The magnitude itself stays positive, in 64 bits, and the sign is applied at the end.
    std::int64_t magnitude = 0;
    for (Char c : text) {
        if (c < '0' || c > '9') {
            return std::nullopt;
        }
        magnitude = magnitude * 10 + (c - '0');
        // Testing after each digit keeps the next multiplication far inside 64 bits, however long
        // the text is.
        if (magnitude > kLimit) {
            return std::nullopt;
        }
    }
    // The magnitude 2147483648 has a 32-bit value only with a minus sign: "-2147483648" is
    // accepted, "2147483648" is refused.
    if (!negative && magnitude == kLimit) {
        return std::nullopt;
    }
    return static_cast<std::int32_t>(negative ? -magnitude : magnitude);
}

[[noreturn]] void notAnInteger(std::string_view text) {
    throw ConversionError("'" + std::string(text) + "' is not a valid integer value");
}

}  // namespace

std::u16string formatInteger(std::int64_t value) {
    std::string digits = std::to_string(value);
    return std::u16string(digits.begin(), digits.end());
}

std::optional<std::int32_t> tryParseInteger(std::string_view text) {
    return parse(text);
}
std::optional<std::int32_t> tryParseInteger(std::u16string_view text) {
    return parse(text);
}

std::int32_t parseInteger(std::string_view text) {
    if (auto value = parse(text)) {
        return *value;
    }
    notAnInteger(text);
}

std::int32_t parseInteger(std::u16string_view text) {
    if (auto value = parse(text)) {
        return *value;
    }
    // The exception's message is narrow text, so the original, blanks included, is converted
    // first.
    notAnInteger(utf16ToUtf8(text));
}

}  // namespace common
