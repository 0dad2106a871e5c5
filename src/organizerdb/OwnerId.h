#pragma once
// The record that a row's owner column (a field row's, an exception row's) points at, as a
// condition `owner = ?1` with the record's integer id finds the row: the column holds a
// number of that integer value. A text, a blob, NULL or a fraction belongs to no record.
// Loaders that read the rows of every record with one query group them by this.

#include <cstdint>
#include <optional>
#include <variant>

#include "platform/db/Value.h"

inline std::optional<std::int64_t> ownerIdOf(const db::Value& owner) {
    if (const auto* integer = std::get_if<std::int64_t>(&owner))
        return *integer;
    if (const auto* real = std::get_if<double>(&owner)) {
        // Within the range of 64-bit integers and whole: then it compares equal to one.
        if (*real >= -9223372036854775808.0 && *real < 9223372036854775808.0 &&
            static_cast<double>(static_cast<std::int64_t>(*real)) == *real) {
            return static_cast<std::int64_t>(*real);
        }
    }
    return std::nullopt;
}
