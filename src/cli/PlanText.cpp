/*
 * Formats each planned action as a single line of text. Titles and values are cut, escaped and
 * quoted, while field names and the reason are only escaped, so a line break inside a text cannot
 * split an action over two lines.
 */
#include "cli/PlanText.h"

#include <cstdint>
#include <string>

#include "cli/Utf8.h"
#include "common/OneLine.h"

namespace cli {
namespace {

// A value between quotes: cut, on one line, with its own quotes escaped. oneLine has already
// doubled every backslash, so a \" in the result can only stand for a quote.
std::string quoted(std::string_view text) {
    std::string out = "\"";
    // The cut comes before the escaping, so the limit counts characters of the original text and
    // no escape sequence is cut in half.
    for (char c : common::oneLine(shortened(text))) {
        if (c == '"') {
            out += '\\';
        }
        out += c;
    }
    out += '"';
    return out;
}

void appendIdentifier(std::string& line, std::string_view word, std::int32_t value) {
    if (value != 0) {
        line += ' ';
        line += word;
        line += ' ';
        line += std::to_string(value);
    }
}

}  // namespace

std::string shortened(std::string_view text, std::size_t characters) {
    std::size_t at = 0;
    for (std::size_t count = 0; at < text.size(); ++count) {
        // Checked only while text remains, so a text of exactly the limit leaves the loop and gets
        // no dots.
        if (count == characters) {
            return std::string(text.substr(0, at)) + "...";
        }
        std::size_t length = characterLength(text.substr(at));
        // A malformed byte has length 0 and must still advance by one, or the loop would never
        // end.
        at += length == 0 ? 1 : length;
    }
    return std::string(text);
}

std::string planLine(const PlannedAction& action) {
    std::string line(kindLabel(action.kind));
    line += ' ';
    line += actionWord(action.type);
    line += ' ';
    line += sideWord(action.to);
    appendIdentifier(line, "id", action.organizerId);
    appendIdentifier(line, "oid", action.handheldOid);
    line += ' ';
    line += quoted(action.title);
    // Introduces the first field; later fields get "; " instead.
    const char* separator = ": ";
    for (const FieldChange& field : action.fields) {
        line += separator;
        line += common::oneLine(field.name);
        line += ' ';
        line += quoted(field.before);
        line += " -> ";
        line += quoted(field.after);
        separator = "; ";
    }
    if (!action.reason.empty()) {
        line += " (";
        line += common::oneLine(action.reason);
        line += ')';
    }
    return line;
}

void writePlanLines(std::ostream& out, const RunPlan& plan) {
    for (const PlannedAction& action : plan.actions) {
        out << planLine(action) << '\n';
    }
}

}  // namespace cli
