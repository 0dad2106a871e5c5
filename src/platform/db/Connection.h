#pragma once
// A connection to the organizer's database file, opened from a connection text. The file is
// SQLite; a file protected by a password is an encrypted SQLCipher file, keyed with the
// password through the key call only. A file that begins with the plain SQLite header is
// not protected and opens whatever password is given; any other file is taken as
// encrypted, and "not a database" then means a wrong or missing password (3031). A file
// that another process holds locked at any step of the open gives 3045.

#include <cstddef>
#include <filesystem>
#include <list>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "platform/db/DatabaseError.h"
#include "platform/db/Value.h"

struct sqlite3;
struct sqlite3_stmt;

namespace db {

class Query;

class Connection {
public:
    Connection();
    ~Connection();
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    // The text is kept after a successful open, so that a later open reuses it unchanged.
    void setConnectionText(std::string text);
    const std::string& connectionText() const { return connectionText_; }

    // Opens the file the text names (it must exist); throws DatabaseError. Opening an open
    // connection closes it first.
    void open();
    void close();
    bool isOpen() const { return handle_ != nullptr; }

    // Runs a statement that returns no rows; ?1, ?2, ... are bound to `parameters` in order.
    // Outside a transaction each statement is its own durable write. Throws DatabaseError.
    void execute(std::string_view sql, std::span<const Value> parameters = {});
    // How many rows the last insert, update or delete of this connection changed.
    std::int64_t changes() const;

    // Transactions nest: the outermost level takes the file's write lock when it begins, and
    // each level inside is a savepoint, so that a level begun inside another (a record
    // written inside a dry run's transaction) commits into it and rolls back alone.
    // Committing the outermost level makes its writes durable. A rollback also takes back
    // what the row sets of this connection's queries took in since the level began. Use
    // Transaction (platform/db/Transaction.h) rather than these three.
    void begin();
    void commit();
    void rollback();
    int transactionDepth() const { return depth_; }

    // Creates a new, empty database file at `path`, encrypted when a password is given (an
    // empty password is refused rather than silently giving an unprotected file). Refuses to
    // replace a file that exists. Throws DatabaseError.
    static void createDatabase(const std::filesystem::path& path,
                               const std::optional<std::string>& password = std::nullopt);

    // For the layer's own queries.
    sqlite3* handle() const { return handle_; }

    // How many prepared statements the connection keeps for reuse at most.
    static constexpr std::size_t kStatementCacheSize = 64;
    // How many it keeps now (for tests).
    std::size_t cachedStatements() const { return cache_.size(); }

private:
    friend class Query;
    // Hands a statement back to the connection's cache when its user is done with it.
    struct Recycler {
        const Connection* connection = nullptr;
        void operator()(sqlite3_stmt* statement) const;
    };
    using Statement = std::unique_ptr<sqlite3_stmt, Recycler>;

    // The error for an engine result code on this connection: its number, and the engine's
    // message (or the layer's own for a file in use).
    DatabaseError errorFor(int resultCode) const;
    // One statement of `sql` with `parameters` bound, ready to step from its first row:
    // a statement of the same text kept from before (reset, its old values cleared) or a
    // new one. Going out of scope hands it back. Refuses a text that holds more than one
    // statement.
    Statement prepare(std::string_view sql, std::span<const Value> parameters) const;
    void recycle(sqlite3_stmt* statement) const;
    void dropCachedStatements();

    std::string connectionText_;
    std::string dataSource_;
    sqlite3* handle_ = nullptr;
    int depth_ = 0;
    // The queries on this connection, told of every commit and rollback.
    std::vector<Query*> queries_;
    // Prepared statements not in use, by their exact text, the most recently used first.
    // Preparing costs more than most of the statements a run repeats thousands of times;
    // the cache is bounded because texts with id lists in them are seldom run twice.
    struct Cached {
        std::string sql;
        sqlite3_stmt* statement;
    };
    mutable std::list<Cached> cache_;
    mutable std::unordered_map<std::string_view, std::list<Cached>::iterator> cacheIndex_;
};

}  // namespace db
