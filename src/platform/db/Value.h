#pragma once
// A value of one column of one row, as the database layer hands it over: null, an integer,
// a floating-point number (date-times are days since 30 December 1899), a text (UTF-8) or
// a byte stream (the organizer's long binary columns).

#include <cstdint>
#include <string>
#include <variant>
#include <vector>

namespace db {

using Bytes = std::vector<std::uint8_t>;
using Value = std::variant<std::monostate, std::int64_t, double, std::string, Bytes>;

inline bool isNull(const Value& value) {
    return std::holds_alternative<std::monostate>(value);
}

}  // namespace db
