#pragma once
// The organizer's database file as the stand-in opens it: the file given on the command line
// or the one the organizer's settings name, protected by the password read from standard
// input when one is asked for. Changes that take several statements go through a
// transaction, so that a failure leaves the file as it was.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "Commands.h"
#include "platform/db/Connection.h"
#include "platform/db/Value.h"

namespace standin {

// The password on the first line of `in`; CommandError when there is none or it is empty.
std::string readPassword(std::istream& in);

std::string connectionText(const std::filesystem::path& database,
                           const std::optional<std::string>& password);

// The database the organizer's settings in the registry name; CommandError when they name
// none that exists.
std::filesystem::path registeredDatabase();

// Opens `connection` on the database of `options`. Throws CommandError or db::DatabaseError.
void openOrganizer(db::Connection& connection, const Options& options, Console& console);

// Adds one row of `columns` to `table` and answers its ID.
std::int64_t insertRow(db::Connection& connection, std::string_view table,
                       std::vector<std::pair<std::string, db::Value>> columns);

class Transaction {
public:
    explicit Transaction(db::Connection& connection);
    ~Transaction();
    Transaction(const Transaction&) = delete;
    Transaction& operator=(const Transaction&) = delete;

    void commit();

private:
    db::Connection& connection_;
    bool done_ = false;
};

}  // namespace standin
