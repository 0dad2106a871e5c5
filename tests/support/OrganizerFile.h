#pragma once
// An empty organizer database file for tests: the organizer's tables and field catalogue,
// unprotected, as the stand-in organizer makes one.

#include <filesystem>

#include "platform/db/Connection.h"
#include "platform/db/ConnectionText.h"
#include "quillery/QuillerySchema.h"

inline void createOrganizerFile(const std::filesystem::path& path) {
    db::Connection::createDatabase(path);
    db::Connection connection;
    connection.setConnectionText("Provider=Microsoft.Jet.OLEDB.4.0;Data Source=" +
                                 db::quoteConnectionValue(path.string()));
    connection.open();
    quillery::createQuilleryTables(connection);
}
