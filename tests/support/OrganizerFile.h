#pragma once
// An organizer database file for tests: the organizer's tables and field catalogue, as the
// stand-in organizer makes one, protected by `password` when one is given; and the text of
// a direct connection to such a file, beside the one the program opens.

#include <filesystem>
#include <optional>
#include <string>

#include "platform/db/Connection.h"
#include "platform/db/ConnectionText.h"
#include "quillery/QuillerySchema.h"

inline std::string organizerConnectionText(const std::filesystem::path& path,
                                           const std::optional<std::string>& password = {}) {
    std::string text =
        "Provider=Microsoft.Jet.OLEDB.4.0;Data Source=" + db::quoteConnectionValue(path.string());
    if (password)
        text += ";Jet OLEDB:Database Password=" + db::quoteConnectionValue(*password);
    return text;
}

inline void createOrganizerFile(const std::filesystem::path& path,
                                const std::optional<std::string>& password = {}) {
    db::Connection::createDatabase(path, password);
    db::Connection connection;
    connection.setConnectionText(organizerConnectionText(path, password));
    connection.open();
    quillery::createQuilleryTables(connection);
}
