/*
 * Converts between what a person types or reads and the values kept in the database. Arguments are
 * first split into names and texts, and each text then goes to the parser for its kind. The
 * parsers are strict and throw instead of guessing: CommandError for a bad value, with the
 * property's name in the message, and UsageError for a malformed assignment or ID, which also
 * brings up the usage text.
 */
#include "Values.h"

#include <cctype>
#include <cstdio>
#include <optional>

#include "common/AsciiCase.h"
#include "common/ConversionError.h"
#include "common/Number.h"

namespace standin {

std::vector<Assignment> parseAssignments(std::span<const std::string> arguments) {
    std::vector<Assignment> assignments;
    for (const std::string& argument : arguments) {
        // The first equals sign divides, so "Title=a=b" sets Title to "a=b". "Title=" gives an
        // empty value, while "=x" is refused.
        std::size_t equals = argument.find('=');
        if (equals == std::string::npos || equals == 0) {
            throw UsageError("expected Property=Value, got '" + argument + "'");
        }
        assignments.push_back({argument.substr(0, equals), argument.substr(equals + 1)});
    }
    return assignments;
}

// An empty date gives an empty string. Otherwise the time is printed even at midnight, in the
// 19-character form that parseDateTime accepts.
std::string formatDateTime(common::DateTime value) {
    if (common::isEmptyDate(value)) {
        return {};
    }
    common::DateParts parts = common::decodeDateTime(value);
    char text[32];
    std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d:%02d", parts.year, parts.month,
                  parts.day, parts.hour, parts.minute, parts.second);
    return text;
}

common::DateTime parseDateTime(std::string_view name, const std::string& text) {
    common::DateParts parts;
    int consumed = 0;
    bool read = false;
    // The length alone picks the form: 10 for a date, 16 with minutes, 19 with seconds. Other
    // lengths leave read false and end in the error below.
    switch (text.size()) {
        case 10:
            // %n stores how many characters were used and does not count in the result, hence 3
            // for three fields.
            read = std::sscanf(text.c_str(), "%4d-%2d-%2d%n", &parts.year, &parts.month, &parts.day,
                               &consumed) == 3;
            break;
        case 16:
            read = std::sscanf(text.c_str(), "%4d-%2d-%2d %2d:%2d%n", &parts.year, &parts.month,
                               &parts.day, &parts.hour, &parts.minute, &consumed) == 5;
            break;
        case 19:
            read =
                std::sscanf(text.c_str(), "%4d-%2d-%2d %2d:%2d:%2d%n", &parts.year, &parts.month,
                            &parts.day, &parts.hour, &parts.minute, &parts.second, &consumed) == 6;
            break;
        default:
            break;
    }
    // sscanf is looser than the format looks: it skips blanks before numbers and takes signs.
    // "2024-5-01  10:30:00" has 19 characters and is read to its end, but text[7] is '0' and not a
    // dash, so it is refused. The indexes exist because read is true only for 10 characters or
    // more.
    bool digitsWhereDue = read && static_cast<std::size_t>(consumed) == text.size() &&
                          text[4] == '-' && text[7] == '-' &&
                          std::isdigit(static_cast<unsigned char>(text[0])) &&
                          std::isdigit(static_cast<unsigned char>(text[5])) &&
                          std::isdigit(static_cast<unsigned char>(text[8]));
    if (digitsWhereDue) {
        try {
            common::DateTime value = common::encodeDateTime(parts);
            // A date that counts as empty would be shown as nothing, so it is refused like one
            // that encodeDateTime rejects; both fall through to the same message.
            if (!common::isEmptyDate(value)) {
                return value;
            }
        } catch (const common::ConversionError&) {
        }
    }
    throw CommandError(std::string(name) + ": '" + text +
                       "' is not a date (YYYY-MM-DD [HH:MM[:SS]])");
}

std::int32_t parseNumber(std::string_view name, const std::string& text) {
    std::optional<std::int32_t> number = common::tryParseInteger(text);
    // Blanks at either end are refused here, whatever the parser makes of them. The test for empty
    // text has to come before front() and back().
    if (!number || text.empty() || text.front() == ' ' || text.back() == ' ') {
        throw CommandError(std::string(name) + ": '" + text + "' is not a number");
    }
    return *number;
}

// Reduces the accepted spellings to the stored "Y" or "N": "yes" and "1" both give "Y". Empty text
// matches neither list and throws.
std::string parseYesNo(std::string_view name, const std::string& text) {
    for (std::string_view yes : {"Y", "Yes", "1"}) {
        if (common::equalsIgnoringCase(text, yes)) {
            return "Y";
        }
    }
    for (std::string_view no : {"N", "No", "0"}) {
        if (common::equalsIgnoringCase(text, no)) {
            return "N";
        }
    }
    throw CommandError(std::string(name) + ": '" + text + "' is neither Y nor N");
}

// Accepts whole numbers from 1 up to the 32-bit limit, and widens them to the 64-bit type used for
// IDs in queries.
std::int64_t parseId(const std::string& text) {
    std::optional<std::int32_t> number = common::tryParseInteger(text);
    if (!number || *number <= 0 || text.front() == ' ' || text.back() == ' ') {
        throw UsageError("'" + text + "' is not a record ID");
    }
    return *number;
}

}  // namespace standin
