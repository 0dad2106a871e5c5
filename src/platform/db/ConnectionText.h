#pragma once
// Connection texts in the OLE DB syntax: "Name=value;Name=value", names without regard to
// case, a value that holds ';' or '"' enclosed in double quotes with each inner '"' doubled.

#include <optional>
#include <string>
#include <string_view>

namespace db {

struct ConnectionProperties {
    std::string provider;                 // "Provider"
    std::string dataSource;               // "Data Source": the database file
    std::string mode;                     // "Mode", empty when not given
    std::optional<std::string> password;  // "Jet OLEDB:Database Password", none when not given
};

// Throws DatabaseError (number 0) for a text that does not parse: an unterminated quote, a
// property without '=', no data source. The message never repeats a password.
ConnectionProperties parseConnectionText(std::string_view text);

// `value` in the quoted form: enclosed in double quotes, each double quote inside doubled.
std::string quoteConnectionValue(std::string_view value);

}  // namespace db
