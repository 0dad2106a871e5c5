// The connection over SQLite, through SQLCipher for encrypted files.
//
// The password goes to the engine through the key call only: pasting it into a statement
// would let its characters change what the statement does, and would put it in the
// statement text that error messages may echo.

#include "platform/db/Connection.h"

#include <fcntl.h>
#include <sqlcipher/sqlite3.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <memory>
#include <system_error>

#include "platform/db/ConnectionText.h"
#include "platform/db/Query.h"

namespace db {

namespace {

// While the file is opened: long enough to wait out a transient lock of another writer,
// short enough that a file held open exclusively is reported at once.
constexpr int kOpenBusyTimeoutMs = 300;
// Once open, a statement waits this long for another program's lock to go before it fails
// as busy: the organizer saving a record holds its lock for moments, and a run ended by such
// a moment would leave its work half done for nothing.
constexpr int kBusyTimeoutMs = 5000;

using HandlePtr = std::unique_ptr<sqlite3, decltype(&sqlite3_close_v2)>;
using StatementPtr = std::unique_ptr<sqlite3_stmt, decltype(&sqlite3_finalize)>;

DatabaseError fileInUse(const std::string& file) {
    return DatabaseError(kJetFileInUse, "Could not use '" + file + "'; file already in use.");
}

DatabaseError errorFrom(sqlite3* handle, int resultCode, const std::string& file) {
    int primary = resultCode & 0xff;
    if (primary == SQLITE_BUSY || primary == SQLITE_LOCKED)
        return fileInUse(file);
    std::string message = handle != nullptr ? sqlite3_errmsg(handle) : sqlite3_errstr(resultCode);
    if (message.starts_with("no such table"))
        return DatabaseError(kJetNoSuchTable, message);
    return DatabaseError(0, message);
}

// An unprotected file starts with the plain engine header; an encrypted one starts with
// random bytes.
bool hasPlainHeader(const std::string& path) {
    static constexpr char kHeader[] = "SQLite format 3";  // with its '\0', 16 bytes
    std::array<char, sizeof kHeader> start{};
    std::ifstream file(path, std::ios::binary);
    if (!file.read(start.data(), start.size()))
        return false;
    return std::memcmp(start.data(), kHeader, sizeof kHeader) == 0;
}

void bindAll(sqlite3* handle, sqlite3_stmt* statement, std::span<const Value> parameters,
             const std::string& file) {
    int expected = sqlite3_bind_parameter_count(statement);
    if (static_cast<std::size_t>(expected) != parameters.size()) {
        throw DatabaseError(0, "The statement takes " + std::to_string(expected) + " parameters; " +
                                   std::to_string(parameters.size()) + " given.");
    }
    for (int i = 0; i < expected; ++i) {
        const Value& value = parameters[static_cast<std::size_t>(i)];
        int index = i + 1;
        int rc = SQLITE_OK;
        if (std::holds_alternative<std::monostate>(value)) {
            rc = sqlite3_bind_null(statement, index);
        } else if (const auto* integer = std::get_if<std::int64_t>(&value)) {
            rc = sqlite3_bind_int64(statement, index, *integer);
        } else if (const auto* real = std::get_if<double>(&value)) {
            rc = sqlite3_bind_double(statement, index, *real);
        } else if (const auto* text = std::get_if<std::string>(&value)) {
            rc = sqlite3_bind_text64(statement, index, text->data(), text->size(), SQLITE_TRANSIENT,
                                     SQLITE_UTF8);
        } else {
            const Bytes& bytes = std::get<Bytes>(value);
            // A null pointer would bind NULL; an empty stream is a zero-length blob.
            rc = bytes.empty() ? sqlite3_bind_zeroblob(statement, index, 0)
                               : sqlite3_bind_blob64(statement, index, bytes.data(), bytes.size(),
                                                     SQLITE_TRANSIENT);
        }
        if (rc != SQLITE_OK)
            throw errorFrom(handle, rc, file);
    }
}

bool onlyBlanksAndSemicolons(const char* text) {
    for (; *text != '\0'; ++text) {
        if (std::strchr(" \t\r\n;", *text) == nullptr)
            return false;
    }
    return true;
}

}  // namespace

Connection::Connection() = default;

Connection::~Connection() {
    close();
    for (Query* query : queries_)
        query->attached_ = false;
}

void Connection::setConnectionText(std::string text) {
    connectionText_ = std::move(text);
}

void Connection::open() {
    close();
    ConnectionProperties properties = parseConnectionText(connectionText_);
    const std::string& file = properties.dataSource;

    sqlite3* opened = nullptr;
    // Read-write only: a connection never creates the organizer's file. A connection and its
    // queries are used by one thread at a time, so the engine's own lock around every call
    // (a mutex taken for each step and each column read) is left out.
    int rc = sqlite3_open_v2(file.c_str(), &opened, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX,
                             nullptr);
    HandlePtr handle(opened, &sqlite3_close_v2);
    if (rc != SQLITE_OK) {
        DatabaseError error = errorFrom(handle.get(), rc, file);
        if (error.jetError() != 0)
            throw error;
        throw DatabaseError(0, "Could not open '" + file + "': " + error.what());
    }
    sqlite3_busy_timeout(handle.get(), kOpenBusyTimeoutMs);

    bool plain = hasPlainHeader(file);
    // An empty password is no key at all, as with the provider: a protected file refuses it.
    if (!plain && properties.password && !properties.password->empty()) {
        rc = sqlite3_key(handle.get(), properties.password->data(),
                         static_cast<int>(properties.password->size()));
        if (rc != SQLITE_OK)
            throw errorFrom(handle.get(), rc, file);
    }

    // Reading the schema is what proves the key (or its absence) right.
    sqlite3_stmt* prepared = nullptr;
    rc = sqlite3_prepare_v2(handle.get(), "SELECT count(*) FROM sqlite_master", -1, &prepared,
                            nullptr);
    StatementPtr statement(prepared, &sqlite3_finalize);
    if (rc == SQLITE_OK) {
        rc = sqlite3_step(statement.get());
        if (rc == SQLITE_ROW)
            rc = SQLITE_OK;
    }
    if (rc != SQLITE_OK) {
        if ((rc & 0xff) == SQLITE_NOTADB && !plain) {
            throw DatabaseError(kJetInvalidPassword, "Not a valid password.");
        }
        DatabaseError error = errorFrom(handle.get(), rc, file);
        if (error.jetError() != 0)
            throw error;
        throw DatabaseError(0, "Could not open '" + file + "': " + error.what());
    }
    statement.reset();

    sqlite3_busy_timeout(handle.get(), kBusyTimeoutMs);
    dataSource_ = file;
    handle_ = handle.release();
}

void Connection::close() {
    dropCachedStatements();
    if (handle_ != nullptr) {
        sqlite3_close_v2(handle_);
        handle_ = nullptr;
    }
    // Closing without a commit ends every level: the engine has rolled them back.
    if (depth_ > 0) {
        for (Query* query : queries_)
            query->undoFrom(1);
        depth_ = 0;
    }
}

namespace {
std::string savepointName(int depth) {
    return "deskbridge_" + std::to_string(depth);
}
}  // namespace

// The outermost level takes the write lock at once, waiting out another writer like any
// statement; a transaction that only read first and asked for the lock later would be refused
// at once, unwaited, when another program wants it too.
void Connection::begin() {
    execute(depth_ == 0 ? std::string("begin immediate") : "savepoint " + savepointName(depth_ + 1));
    ++depth_;
}

void Connection::commit() {
    if (depth_ == 0)
        throw DatabaseError(0, "There is no transaction to commit.");
    execute(depth_ == 1 ? std::string("commit") : "release " + savepointName(depth_));
    for (Query* query : queries_)
        query->keepFrom(depth_);
    --depth_;
}

void Connection::rollback() {
    if (depth_ == 0)
        throw DatabaseError(0, "There is no transaction to roll back.");
    const int level = depth_;
    // After some errors (a full disk, an interrupted write) the engine has rolled the whole
    // transaction back on its own; then every level is gone, not just this one.
    const bool engineRolledBack = handle_ == nullptr || sqlite3_get_autocommit(handle_) != 0;
    const int undoneFrom = engineRolledBack ? 1 : level;
    for (Query* query : queries_)
        query->undoFrom(undoneFrom);
    depth_ = undoneFrom - 1;
    if (engineRolledBack) {
        return;
    }
    if (level == 1) {
        execute("rollback");
    } else {
        execute("rollback to " + savepointName(level));
        execute("release " + savepointName(level));
    }
}

void Connection::execute(std::string_view sql, std::span<const Value> parameters) {
    Statement statement = prepare(sql, parameters);
    int rc;
    while ((rc = sqlite3_step(statement.get())) == SQLITE_ROW) {
    }
    if (rc != SQLITE_DONE)
        throw errorFor(rc);
}

std::int64_t Connection::changes() const {
    return handle_ == nullptr ? 0 : sqlite3_changes(handle_);
}

DatabaseError Connection::errorFor(int resultCode) const {
    return errorFrom(handle_, resultCode, dataSource_);
}

Connection::Statement Connection::prepare(std::string_view sql,
                                          std::span<const Value> parameters) const {
    if (handle_ == nullptr)
        throw DatabaseError(0, "The connection is not open.");
    Statement statement(nullptr, Recycler{this});
    if (auto found = cacheIndex_.find(sql); found != cacheIndex_.end()) {
        // Taken out while in use, so that the same text run again meanwhile gets its own.
        statement.reset(found->second->statement);
        cache_.erase(found->second);
        cacheIndex_.erase(found);
        sqlite3_reset(statement.get());
        sqlite3_clear_bindings(statement.get());
    } else {
        sqlite3_stmt* prepared = nullptr;
        const char* tail = nullptr;
        int rc = sqlite3_prepare_v2(handle_, sql.data(), static_cast<int>(sql.size()), &prepared,
                                    &tail);
        StatementPtr fresh(prepared, &sqlite3_finalize);
        if (rc != SQLITE_OK)
            throw errorFor(rc);
        if (fresh == nullptr)
            throw DatabaseError(0, "The statement text is empty.");
        std::string rest(tail, sql.data() + sql.size());
        if (!onlyBlanksAndSemicolons(rest.c_str())) {
            throw DatabaseError(0, "The statement text holds more than one statement.");
        }
        statement.reset(fresh.release());
    }
    bindAll(handle_, statement.get(), parameters, dataSource_);
    return statement;
}

void Connection::Recycler::operator()(sqlite3_stmt* statement) const {
    connection->recycle(statement);
}

// A statement comes back reset, so that it holds no lock of the file and no row while it
// waits, and with its values cleared, so that no bound text stays in memory.
void Connection::recycle(sqlite3_stmt* statement) const {
    if (statement == nullptr)
        return;
    if (handle_ == nullptr || sqlite3_db_handle(statement) != handle_) {
        sqlite3_finalize(statement);
        return;
    }
    sqlite3_reset(statement);
    sqlite3_clear_bindings(statement);
    const char* text = sqlite3_sql(statement);
    if (text == nullptr || cacheIndex_.contains(text)) {
        sqlite3_finalize(statement);
        return;
    }
    cache_.push_front(Cached{text, statement});
    cacheIndex_.emplace(cache_.front().sql, cache_.begin());
    if (cache_.size() > kStatementCacheSize) {
        cacheIndex_.erase(cache_.back().sql);
        sqlite3_finalize(cache_.back().statement);
        cache_.pop_back();
    }
}

void Connection::dropCachedStatements() {
    for (const Cached& cached : cache_)
        sqlite3_finalize(cached.statement);
    cacheIndex_.clear();
    cache_.clear();
}

void Connection::createDatabase(const std::filesystem::path& path,
                                const std::optional<std::string>& password) {
    if (password && password->empty()) {
        throw DatabaseError(0, "An encrypted database needs a password that is not empty.");
    }
    // Created exclusively, so that an existing file is never replaced.
    int descriptor = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (descriptor < 0) {
        throw DatabaseError(0, "Could not create '" + path.string() +
                                   "': " + std::generic_category().message(errno));
    }
    ::close(descriptor);

    try {
        sqlite3* opened = nullptr;
        int rc = sqlite3_open_v2(path.c_str(), &opened, SQLITE_OPEN_READWRITE, nullptr);
        HandlePtr handle(opened, &sqlite3_close_v2);
        if (rc != SQLITE_OK)
            throw errorFrom(handle.get(), rc, path.string());
        if (password) {
            rc = sqlite3_key(handle.get(), password->data(), static_cast<int>(password->size()));
            if (rc != SQLITE_OK)
                throw errorFrom(handle.get(), rc, path.string());
        }
        // An empty database is a file of no bytes, which tells nothing of its protection;
        // a table created and dropped writes the first page, header and all.
        rc =
            sqlite3_exec(handle.get(), "CREATE TABLE deskbridge_new(x); DROP TABLE deskbridge_new;",
                         nullptr, nullptr, nullptr);
        if (rc != SQLITE_OK)
            throw errorFrom(handle.get(), rc, path.string());
    } catch (...) {
        std::error_code ignored;
        std::filesystem::remove(path, ignored);
        throw;
    }
}

}  // namespace db
