#pragma once
// The forms in which the stand-in organizer takes values on its command line and shows them:
// dates as YYYY-MM-DD [HH:MM[:SS]], numbers in decimal, yes/no as Y or N, and texts on one
// line with their line breaks escaped.

#include <cstdint>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "common/DateTime.h"
#include "common/OneLine.h"

namespace standin {

// A command line that is not a command (exit status 2).
struct UsageError : std::runtime_error {
    using std::runtime_error::runtime_error;
};
// A request that cannot be carried out: a bad value, an unknown record (exit status 1).
struct CommandError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// One `Property=Value` argument.
struct Assignment {
    std::string name;
    std::string value;
};

// Throws UsageError for an argument without '=' or without a name.
std::vector<Assignment> parseAssignments(std::span<const std::string> arguments);

using common::oneLine;

// "YYYY-MM-DD HH:MM:SS"; the empty text for the empty date.
std::string formatDateTime(common::DateTime value);

// The parsers name `name` in their errors (CommandError).
common::DateTime parseDateTime(std::string_view name, const std::string& text);
std::int32_t parseNumber(std::string_view name, const std::string& text);
// "Y" or "N", from Y, N, Yes, No, 1 or 0 in any case.
std::string parseYesNo(std::string_view name, const std::string& text);
// An identifier of a record: a positive decimal number.
std::int64_t parseId(const std::string& text);

}  // namespace standin
