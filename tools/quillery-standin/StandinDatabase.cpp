/*
 * Finds, opens and writes to the organizer's database for the commands. The path comes from the
 * options or else from the registered settings, the password from the input, and both are joined
 * into the connection text before the connection is opened. Once it is open, rows are added
 * through insertRow, and work of several statements is wrapped in a Transaction that undoes itself
 * unless it is committed.
 */
#include "StandinDatabase.h"

#include <istream>
#include <system_error>

#include "Values.h"
#include "organizerdb/OrganizerLocation.h"
#include "platform/db/ConnectionText.h"
#include "platform/db/DatabaseError.h"
#include "platform/db/Query.h"
#include "platform/win/Registry.h"

namespace standin {

// Needs at least one column, each named once. For Title and Modified it builds "(Title, Modified)
// VALUES (?1, ?2)"; the number is size() + 1 because the value is pushed afterwards. Table and
// column names go into the text as given, so they must not come from typed input.
std::int64_t insertRow(db::Connection& connection, std::string_view table,
                       std::vector<std::pair<std::string, db::Value>> columns) {
    std::string names;
    std::string marks;
    std::vector<db::Value> values;
    for (auto& [column, value] : columns) {
        names += (names.empty() ? "" : ", ") + column;
        marks += (marks.empty() ? "?" : ", ?") + std::to_string(values.size() + 1);
        values.push_back(std::move(value));
    }
    connection.execute("INSERT INTO " + std::string(table) + " (" + names + ") VALUES (" +
                           marks + ")",
                       values);
    db::Query created(connection);
    // SQLite keeps this number per connection, so it is asked for on the same one and before
    // another insert can replace it.
    created.setText("SELECT last_insert_rowid() AS ID");
    created.open();
    return created.integer("ID");
}

std::string readPassword(std::istream& in) {
    std::string password;
    std::getline(in, password);
    // getline drops only the line feed, so a line ended the Windows way would leave a carriage
    // return in the password. Blanks are kept as part of it.
    if (!password.empty() && password.back() == '\r') {
        password.pop_back();
    }
    if (password.empty()) {
        throw CommandError("--password-stdin: no password on the standard input");
    }
    return password;
}

// Path and password go in quoted, so that no character of theirs can end the value or add
// a property of its own.
std::string connectionText(const std::filesystem::path& database,
                           const std::optional<std::string>& password) {
    std::string text = "Provider=Microsoft.Jet.OLEDB.4.0;Data Source=" +
                       db::quoteConnectionValue(database.string());
    // Without a password the property is left out altogether, not given as an empty value.
    if (password) {
        text += ";Jet OLEDB:Database Password=" + db::quoteConnectionValue(*password);
    }
    return text;
}

std::filesystem::path registeredDatabase() {
    win::Registry registry(win::Registry::defaultFolder());
    std::string program = FindOrganizerProgram(registry);
    if (program.empty()) {
        throw CommandError(
            "the organizer is not set up here: run 'quillery-standin init --db "
            "PATH' or give --db PATH");
    }
    OrganizerSettings settings = LocateOrganizerSettings(program);
    std::filesystem::path database = FindDatabase(registry, settings.useRegistry, settings.iniPath);
    std::error_code error;
    // The overload with an error code does not throw: a path that can't be examined is reported
    // like one that is missing.
    if (!std::filesystem::is_regular_file(database, error)) {
        throw CommandError("the organizer's database " + database.string() + " does not exist");
    }
    return database;
}

void openOrganizer(db::Connection& connection, const Options& options, Console& console) {
    std::filesystem::path database = options.database ? *options.database : registeredDatabase();
    std::error_code error;
    // Comes before the password is read, so a wrong path fails without waiting for input.
    if (!std::filesystem::is_regular_file(database, error)) {
        throw CommandError("no database at " + database.string());
    }
    std::optional<std::string> password;
    if (options.passwordFromStdin) {
        password = readPassword(console.in);
    }
    connection.setConnectionText(connectionText(database, password));
    try {
        connection.open();
    } catch (const db::DatabaseError& failure) {
        // Only the refusal of the password is reworded, depending on whether one was given. Other
        // errors are passed on unchanged by the bare throw.
        if (failure.jetError() == db::kJetInvalidPassword) {
            throw CommandError(options.passwordFromStdin
                                   ? "the password does not open " + database.string()
                                   : database.string() +
                                         " is protected: give its password with --password-stdin");
        }
        throw;
    }
}

Transaction::Transaction(db::Connection& connection) : connection_(connection) {
    // IMMEDIATE claims the right to write at the start, so a database locked by another writer is
    // met here and not halfway through the changes. If this throws, the destructor does not run,
    // as there is nothing to roll back.
    connection_.execute("BEGIN IMMEDIATE");
}

// Rolls back unless commit went through. The error is swallowed because this may run while another
// exception is on its way, and a second one leaving the destructor would end the program.
Transaction::~Transaction() {
    if (!done_) {
        try {
            connection_.execute("ROLLBACK");
        } catch (const db::DatabaseError&) {
            // The engine has rolled back already when it failed the statement.
        }
    }
}

void Transaction::commit() {
    connection_.execute("COMMIT");
    // Set only after COMMIT succeeded; if that throws, the destructor still rolls back.
    done_ = true;
}

}  // namespace standin
