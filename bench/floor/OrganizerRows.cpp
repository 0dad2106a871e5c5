/*
 * Reads the rows of the chosen kinds' tables and, on request, copies each record back into its own
 * table, counting both. For each kind the tables are read to the end first and the record ids
 * kept; then the column lists are fetched and the copies written in grouped transactions. SQLite
 * does the copying with INSERT and SELECT, so only ids pass from the reading to the writing.
 */
#include "OrganizerRows.h"

#include <sqlcipher/sqlite3.h>

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>

#include "StandinDatabase.h"
#include "platform/db/Connection.h"
#include "platform/db/Query.h"
#include "platform/db/RecordGroup.h"

namespace benchfloor {
namespace {

struct Table {
    const char* name;
    const char* condition;  // the kind's records among the table's rows
};

// The table holding the records themselves comes first: readAndWrite takes ids from the front
// entry alone and writeCopy inserts into it.
std::vector<Table> tablesOf(Kind kind) {
    switch (kind) {
        case Kind::Contacts:
            return {{"contacts", "Type = '1'"}, {"ContactsFields", "Deleted IS NULL"}};
        case Kind::Tasks:
            return {{"tasks", "Type = '1'"}};
        case Kind::Calendar:
            return {{"calendar", "Deleted IS NULL"}};
        case Kind::Notes:
            return {{"notes", "Type = '1'"}};
    }
    return {};
}

// The table's columns but its key, for copying a row, as a list for SQL.
std::string copiedColumns(db::Connection& connection, const std::string& table) {
    sqlite3_stmt* statement = nullptr;
    std::string sql = "PRAGMA table_info(\"" + table + "\")";
    if (sqlite3_prepare_v2(connection.handle(), sql.c_str(), -1, &statement, nullptr) !=
        SQLITE_OK) {
        throw std::runtime_error("cannot read the columns of " + table);
    }
    std::string columns;
    while (sqlite3_step(statement) == SQLITE_ROW) {
        // Field 5 of a table_info row is the column's place in the primary key, 0 when it is
        // outside it. A copy that named the key would clash with its original.
        if (sqlite3_column_int(statement, 5) == 0) {
            auto name = reinterpret_cast<const char*>(sqlite3_column_text(statement, 1));
            columns += (columns.empty() ? "\"" : ", \"") + std::string(name) + "\"";
        }
    }
    sqlite3_finalize(statement);
    return columns;
}

// One record arriving: a copy of the record `id`.
void writeCopy(db::Connection& connection, Kind kind, std::int64_t id, const std::string& columns,
               const std::string& fieldColumns) {
    std::string table = tablesOf(kind).front().name;
    connection.execute("INSERT INTO " + table + " (" + columns + ") SELECT " + columns + " FROM " +
                           table + " WHERE ID = ?1",
                       std::vector<db::Value>{id});
    if (kind == Kind::Contacts) {
        // Read before the field rows go in, because those inserts change last_insert_rowid on this
        // connection.
        db::Query created(connection);
        created.setText("SELECT last_insert_rowid() AS ID");
        created.open();
        // For the columns "Name", "OwnerID" the select list becomes "Name", ?2 while the insert
        // list stays unchanged; the 9 counts the name with both its quotes.
        std::string selected = fieldColumns;
        // The copies' fields belong to the new contact.
        selected.replace(selected.find("\"OwnerID\""), 9, "?2");
        connection.execute("INSERT INTO ContactsFields (" + fieldColumns + ") SELECT " + selected +
                               " FROM ContactsFields WHERE OwnerID = ?1",
                           std::vector<db::Value>{id, created.integer("ID")});
    }
}

}  // namespace

OrganizerWork readAndWrite(const std::filesystem::path& database, const std::vector<Kind>& kinds,
                           bool writeCopies) {
    db::Connection connection;
    connection.setConnectionText(standin::connectionText(database, std::nullopt));
    connection.open();
    OrganizerWork work;
    for (Kind kind : kinds) {
        std::vector<std::int64_t> ids;
        const std::vector<Table> tables = tablesOf(kind);
        for (const Table& table : tables) {
            db::Query rows(connection);
            rows.setText(std::string("SELECT * FROM ") + table.name + " WHERE " + table.condition);
            rows.open();
            for (; !rows.eof(); rows.next()) {
                ++work.rowsRead;
                // Two contacts with three field rows each give rowsRead 8 but only two ids.
                // Writing waits for the reading to end, since a copy meets the same condition and
                // could be read again.
                if (writeCopies && &table == &tables.front()) {
                    ids.push_back(rows.integer("ID"));
                }
            }
        }
        std::string columns = copiedColumns(connection, tables.front().name);
        std::string fieldColumns = copiedColumns(connection, "ContactsFields");
        // Grouped into transactions as a run groups its records.
        db::RecordGroup group(connection);
        for (std::int64_t id : ids) {
            group.write([&] { writeCopy(connection, kind, id, columns, fieldColumns); });
            ++work.recordsWritten;
        }
        group.finish();
    }
    return work;
}

}  // namespace benchfloor
