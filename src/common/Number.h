#pragma once
// Decimal integers as exchange documents and settings carry them: an optional sign and
// digits, within the 32-bit signed range. Blanks around the number are tolerated.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace common {

std::optional<std::int32_t> tryParseInteger(std::string_view text);
std::optional<std::int32_t> tryParseInteger(std::u16string_view text);

// The decimal text of `value`, with a minus sign when negative, as documents carry numbers.
std::u16string formatInteger(std::int64_t value);

// As tryParseInteger, but a text that is not such a number raises ConversionError.
std::int32_t parseInteger(std::string_view text);
std::int32_t parseInteger(std::u16string_view text);

}  // namespace common
