// Parsing of OLE DB connection texts. Only the properties the layer uses are kept; the others
// (such as "Persist Security Info") are accepted and ignored, as the provider does with
// properties it has no use for.

#include "platform/db/ConnectionText.h"

#include "common/AsciiCase.h"
#include "platform/db/DatabaseError.h"

namespace db {

namespace {

bool isBlank(char c) {
    return c == ' ' || c == '\t';
}

std::string_view trimmed(std::string_view text) {
    while (!text.empty() && isBlank(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && isBlank(text.back()))
        text.remove_suffix(1);
    return text;
}

// Reads one property starting at `pos`, leaves `pos` after its ';' (or at the end). Errors
// name the property, never its value: the value may be a password.
void readProperty(std::string_view text, std::size_t& pos, std::string& name, std::string& value) {
    std::size_t equals = text.find('=', pos);
    std::size_t semicolon = text.find(';', pos);
    if (equals == std::string_view::npos ||
        (semicolon != std::string_view::npos && semicolon < equals)) {
        throw DatabaseError(0, "Connection text: a property has no '='.");
    }
    name = std::string(trimmed(text.substr(pos, equals - pos)));
    if (name.empty())
        throw DatabaseError(0, "Connection text: a property has no name.");
    pos = equals + 1;
    while (pos < text.size() && isBlank(text[pos]))
        ++pos;

    value.clear();
    if (pos < text.size() && text[pos] == '"') {
        ++pos;
        for (;;) {
            if (pos >= text.size()) {
                throw DatabaseError(
                    0, "Connection text: the value of '" + name + "' has no closing quote.");
            }
            char c = text[pos++];
            if (c != '"') {
                value += c;
            } else if (pos < text.size() && text[pos] == '"') {
                value += '"';
                ++pos;
            } else {
                break;
            }
        }
        while (pos < text.size() && isBlank(text[pos]))
            ++pos;
        if (pos < text.size() && text[pos] != ';') {
            throw DatabaseError(
                0, "Connection text: text follows the quoted value of '" + name + "'.");
        }
    } else {
        std::size_t end = text.find(';', pos);
        if (end == std::string_view::npos)
            end = text.size();
        value = std::string(trimmed(text.substr(pos, end - pos)));
        pos = end;
    }
    if (pos < text.size())
        ++pos;  // the ';'
}

}  // namespace

ConnectionProperties parseConnectionText(std::string_view text) {
    ConnectionProperties properties;
    std::size_t pos = 0;
    while (pos < text.size()) {
        if (trimmed(text.substr(pos, text.find(';', pos) - pos)).empty()) {
            // An empty property, as after a final ';'.
            std::size_t semicolon = text.find(';', pos);
            pos = semicolon == std::string_view::npos ? text.size() : semicolon + 1;
            continue;
        }
        std::string name;
        std::string value;
        readProperty(text, pos, name, value);
        std::string key = common::foldedCase(name);
        if (key == "provider") {
            properties.provider = std::move(value);
        } else if (key == "data source") {
            properties.dataSource = std::move(value);
        } else if (key == "mode") {
            properties.mode = std::move(value);
        } else if (key == "jet oledb:database password") {
            properties.password = std::move(value);
        }
    }
    if (properties.dataSource.empty()) {
        throw DatabaseError(0, "Connection text: no Data Source.");
    }
    return properties;
}

std::string quoteConnectionValue(std::string_view value) {
    std::string quoted = "\"";
    for (char c : value) {
        if (c == '"')
            quoted += '"';
        quoted += c;
    }
    quoted += '"';
    return quoted;
}

}  // namespace db
