/*
 * Keeps items, their property values, repetition patterns and exceptions in one SQLite file. open
 * creates or recognises the file and hands out a shared StoreFile; the reading and writing
 * operations then check that it is open and turn a StoreError thrown on the way into E_FAIL, with
 * the text in lastError_. load, save and remove each work inside a Transaction, which becomes a
 * savepoint while a group is open. Statements in regular use come from a cache tied to the
 * connection and are borrowed by Statement, so the same SQL must not be in use by two live
 * Statements at once.
 */
#include "platform/device/pim/StoreFile.h"

#include <sqlcipher/sqlite3.h>

#include <algorithm>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>

#include "common/StorageCapacity.h"
#include "platform/device/pim/PimItem.h"

namespace poom {

namespace {

// Written into every store this code creates; a file without it is not one of ours.
constexpr const char* kFormat = "pocket-outlook-store 1";
// The largest identifier that fits the 32 bits of an OID; save refuses to hand out a higher one.
constexpr std::int64_t kLastOid = 0xFFFFFFFF;
// How long an operation waits for another process's lock before it fails.
constexpr int kBusyMilliseconds = 5000;

// The value columns have no declared type, so SQLite keeps whatever storage class is bound to
// them. No table refers to another by a foreign key: the rows of an item are tied together by oid
// alone, and save and remove clear each table by name. A further table with item data would have
// to join both of their lists.
constexpr const char* kSchema = R"sql(
CREATE TABLE store_info(name TEXT PRIMARY KEY, value NOT NULL);
CREATE TABLE items(oid INTEGER PRIMARY KEY, kind INTEGER NOT NULL);
CREATE INDEX items_by_kind ON items(kind, oid);
CREATE TABLE item_values(
    oid INTEGER NOT NULL, name TEXT NOT NULL, value, PRIMARY KEY(oid, name));
CREATE TABLE patterns(
    oid INTEGER PRIMARY KEY, type INTEGER, start_date REAL, end_date REAL,
    no_end_date INTEGER, occurrences INTEGER, start_time REAL, end_time REAL,
    duration INTEGER, interval INTEGER, day_of_week_mask INTEGER, day_of_month INTEGER,
    instance INTEGER, month_of_year INTEGER);
CREATE TABLE exceptions(
    oid INTEGER NOT NULL, original_date REAL NOT NULL, deleted INTEGER NOT NULL,
    PRIMARY KEY(oid, original_date));
CREATE TABLE exception_values(
    oid INTEGER NOT NULL, original_date REAL NOT NULL, name TEXT NOT NULL, value,
    PRIMARY KEY(oid, original_date, name));
)sql";

// Raised inside this file only; every public operation turns it into E_FAIL.
struct StoreError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// The index that lists a kind's items and counts them without reading the whole table.
constexpr const char* kKindIndex = "CREATE INDEX IF NOT EXISTS items_by_kind ON items(kind, oid)";

// One prepared statement with its values bound by position (from 1): either its own,
// finalized with it, or one of the store's cache, reset and cleared of its values when done
// with, so that it holds no lock and no value until its next use.
class Statement {
public:
    // Prepares a statement of its own, for SQL that runs rarely, such as that of opening the
    // store.
    Statement(sqlite3* db, const char* sql) : db_(db) {
        if (sqlite3_prepare_v2(db, sql, -1, &statement_, nullptr) != SQLITE_OK) {
            throw StoreError(sqlite3_errmsg(db));
        }
    }
    // Borrows a statement from the cache. The destructor resets it but does not finalize it, as
    // the cache keeps the handle for the next user.
    Statement(sqlite3* db, sqlite3_stmt* cached) : db_(db), statement_(cached), cached_(true) {}
    ~Statement() {
        if (cached_) {
            sqlite3_reset(statement_);
            sqlite3_clear_bindings(statement_);
        } else {
            sqlite3_finalize(statement_);
        }
    }
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;

    // The bind overloads return the statement, so that calls can be chained; a failure throws and
    // ends the chain.
    Statement& bind(int index, std::int64_t value) {
        return check(sqlite3_bind_int64(statement_, index, value));
    }
    Statement& bind(int index, double value) {
        return check(sqlite3_bind_double(statement_, index, value));
    }
    // SQLITE_TRANSIENT makes SQLite take its own copy, so the string need not live until the
    // statement runs.
    Statement& bind(int index, const std::string& value) {
        return check(sqlite3_bind_text(statement_, index, value.data(),
                                       static_cast<int>(value.size()), SQLITE_TRANSIENT));
    }
    // True while there is a row to read.
    bool step() {
        // An error such as a lock still held after the busy timeout, or a full store, arrives here
        // and leaves as a StoreError; false therefore means the plain end of the rows.
        int result = sqlite3_step(statement_);
        if (result == SQLITE_ROW) {
            return true;
        }
        if (result != SQLITE_DONE) {
            throw StoreError(sqlite3_errmsg(db_));
        }
        return false;
    }
    // For statements whose rows do not matter. The reset lets the same statement be bound and run
    // again, since SQLite refuses to bind one that is still under way. Bound values survive it, so
    // each new round must bind the positions that change.
    void run() {
        step();
        sqlite3_reset(statement_);
    }
    std::int64_t integer(int column) const { return sqlite3_column_int64(statement_, column); }
    double real(int column) const { return sqlite3_column_double(statement_, column); }
    std::string text(int column) const {
        // The text is fetched before its length, because sqlite3_column_bytes then counts the
        // bytes of that UTF-8 text. An SQL NULL becomes an empty string.
        const unsigned char* text = sqlite3_column_text(statement_, column);
        return text
                   ? std::string(reinterpret_cast<const char*>(text),
                                 static_cast<std::size_t>(sqlite3_column_bytes(statement_, column)))
                   : std::string();
    }

private:
    Statement& check(int result) {
        if (result != SQLITE_OK) {
            throw StoreError(sqlite3_errmsg(db_));
        }
        return *this;
    }

    sqlite3* db_;
    sqlite3_stmt* statement_ = nullptr;
    bool cached_ = false;
};

// Rolls back unless committed, so that a failed save leaves the store as it was. `begin` is
// "BEGIN IMMEDIATE" for a write (the write lock first, so that two writers never deadlock)
// or "BEGIN" for a read, which holds the read lock from its first statement to the end and
// so sees one state of the file throughout. Inside a group (see beginGroup) either is a
// savepoint of the group's transaction, rolled back alone; a group whose transaction SQLite
// has already ended (as it does after some I/O errors) fails the operation rather than
// letting it commit on its own.
class Transaction {
public:
    Transaction(sqlite3* db, sqlite3_stmt* begin, sqlite3_stmt* commit, bool inGroup)
        : db_(db), commit_(commit), nested_(inGroup) {
        // Autocommit being on means that SQLite has no transaction open, although the group flag
        // says there should be one.
        if (nested_ && sqlite3_get_autocommit(db)) {
            db_ = nullptr;
            throw StoreError("the group's transaction has ended");
        }
        if (nested_) {
            Statement(db, "SAVEPOINT item").run();
        } else {
            // If this fails, for instance because the write lock is not to be had, the constructor
            // throws, the destructor does not run and nothing is rolled back.
            Statement(db, begin).run();
        }
    }
    ~Transaction() {
        // db_ is null once the work is committed. ROLLBACK TO undoes the changes but leaves the
        // savepoint itself in place, so RELEASE has to follow to remove it.
        if (db_) {
            sqlite3_exec(db_, nested_ ? "ROLLBACK TO item; RELEASE item" : "ROLLBACK", nullptr,
                         nullptr, nullptr);
        }
    }
    Transaction(const Transaction&) = delete;
    Transaction& operator=(const Transaction&) = delete;
    void commit() {
        if (nested_) {
            Statement(db_, "RELEASE item").run();
        } else {
            Statement(db_, commit_).run();
        }
        // Reached only when the statement succeeded; a commit that throws leaves db_ set, and the
        // destructor still rolls back.
        db_ = nullptr;
    }

private:
    sqlite3* db_;
    sqlite3_stmt* commit_;
    bool nested_;
};

// A value goes into the file with the storage class of its type, so that it reads back
// exactly (dates as REAL days, never as text).
void bindValue(Statement& statement, int index, const PimItem::Value& value) {
    // Numbers and flags share the int32 alternative, and readValues reads both back that way; what
    // is neither text nor integer is a date.
    if (const auto* text = std::get_if<std::string>(&value)) {
        statement.bind(index, *text);
    } else if (const auto* number = std::get_if<std::int32_t>(&value)) {
        statement.bind(index, static_cast<std::int64_t>(*number));
    } else {
        statement.bind(index, std::get<common::DateTime>(value));
    }
}

}  // namespace

StoreFile::~StoreFile() {
    close();
}

// On failure the caller's store pointer stays untouched and error gets the reason. The half-opened
// object goes out of scope on these paths, and its destructor closes the handle.
common::HRESULT StoreFile::open(const std::filesystem::path& path,
                                std::shared_ptr<StoreFile>& store, std::string& error,
                                bool create) {
    std::shared_ptr<StoreFile> opened(new StoreFile);
    int result =
        sqlite3_open_v2(path.c_str(), &opened->db_,
                        SQLITE_OPEN_READWRITE | (create ? SQLITE_OPEN_CREATE : 0), nullptr);
    if (result != SQLITE_OK) {
        error = "cannot open the store " + path.string() + ": " +
                (opened->db_ ? sqlite3_errmsg(opened->db_) : sqlite3_errstr(result));
        return common::E_FAIL;
    }
    sqlite3_busy_timeout(opened->db_, kBusyMilliseconds);
    try {
        // The limit is set before anything is written, so that creating the tables comes under it
        // too.
        opened->limitToCapacity(path);
        std::int64_t tables = 0;
        {
            // The inner block finalizes this query, so its read lock is gone before the write
            // transaction below asks for its own lock.
            Statement count(opened->db_, "SELECT count(*) FROM sqlite_master");
            count.step();
            tables = count.integer(0);
        }
        // A file without tables is new or empty and gets the schema. Tables, format mark and
        // counter go in with one transaction, so a failure halfway does not leave a file with
        // tables but no mark, which the next open would refuse.
        if (tables == 0) {
            Transaction transaction(opened->db_, opened->cached("BEGIN IMMEDIATE"),
                                    opened->cached("COMMIT"), false);
            if (!opened->execute(kSchema)) {
                throw StoreError(opened->lastError_);
            }
            Statement info(opened->db_, "INSERT INTO store_info(name, value) VALUES(?, ?)");
            // One statement serves for both rows, as run resets it. The counter starts at 1
            // because an oid of 0 marks an item that has not been saved.
            info.bind(1, std::string("format")).bind(2, std::string(kFormat)).run();
            info.bind(1, std::string("next_oid")).bind(2, std::int64_t{1}).run();
            transaction.commit();
        } else {
            bool known = false;
            // A foreign database usually has no store_info table, so preparing the query already
            // throws. That counts as "not known" here and gets the clearer message below.
            try {
                Statement format(opened->db_, "SELECT value FROM store_info WHERE name = 'format'");
                known = format.step() && format.text(0) == kFormat;
            } catch (const StoreError&) {
                known = false;
            }
            if (!known) {
                throw StoreError("the file holds another kind of database");
            }
            opened->addKindIndex();
        }
    } catch (const StoreError& failure) {
        error = path.string() + " is not a Pocket Outlook store: " + failure.what();
        return common::E_FAIL;
    }
    store = std::move(opened);
    return common::S_OK;
}

// The cached statements are finalized first, because they belong to the connection about to be
// closed. Calling this again does no harm: the cache is empty and db_ is null by then, which is
// also what makes checkOpen refuse later operations.
void StoreFile::close() {
    for (auto& [sql, statement] : statements_) {
        sqlite3_finalize(statement);
    }
    statements_.clear();
    if (db_) {
        // Closing ends an open group's transaction without its commit.
        sqlite3_close_v2(db_);
        db_ = nullptr;
    }
    group_ = false;
}

// Prepares a text on its first request and gives the same handle from then on, until close. A text
// that fails to prepare throws and is not entered, so the next request tries it again.
sqlite3_stmt* StoreFile::cached(const char* sql) {
    auto found = statements_.find(sql);
    if (found != statements_.end()) {
        return found->second;
    }
    sqlite3_stmt* statement = nullptr;
    if (sqlite3_prepare_v2(db_, sql, -1, &statement, nullptr) != SQLITE_OK) {
        throw StoreError(sqlite3_errmsg(db_));
    }
    statements_.emplace(sql, statement);
    return statement;
}

// Only an optimisation: a store that cannot take the index now, because it is read-only or
// another process is writing it, is read without it, and the next logon tries again. That
// try does not wait for the writer as a write of an item would.
void StoreFile::addKindIndex() {
    // Looking first means that a store which has the index is not asked for a write lock at logon.
    Statement present(
        db_, "SELECT 1 FROM sqlite_master WHERE type = 'index' AND name = 'items_by_kind'");
    if (present.step()) {
        return;
    }
    // With a timeout of 0 a locked store fails at once. The result is ignored, and the normal
    // waiting time is restored whether or not the index was made.
    sqlite3_busy_timeout(db_, 0);
    sqlite3_exec(db_, kKindIndex, nullptr, nullptr, nullptr);
    sqlite3_busy_timeout(db_, kBusyMilliseconds);
}

// The store's share of a handheld with a storage capacity (common/StorageCapacity.h): what
// the file system does not hold when the store is opened. SQLite then refuses a write that
// would grow the file past it (SQLITE_FULL), and the write's transaction rolls back whole.
// A limit below the file's size is taken as its size: what is stored stays readable.
void StoreFile::limitToCapacity(const std::filesystem::path& path) {
    // The store lies directly in the device's root directory, so the parent of its path is what
    // the capacity is measured for.
    const std::filesystem::path deviceRoot = path.parent_path();
    const std::optional<std::uint64_t> capacity = common::storageCapacity(deviceRoot);
    if (!capacity) {
        return;
    }
    const std::uint64_t files = common::usedStorageBytes(deviceRoot, false);
    // The comparison guards the unsigned subtraction: with more used than the capacity allows, it
    // would wrap round to a huge room instead of 0.
    const std::uint64_t room = *capacity > files ? *capacity - files : 0;
    std::int64_t pageSize = 4096;
    {
        Statement size(db_, "PRAGMA page_size");
        if (size.step() && size.integer(0) > 0) {
            pageSize = size.integer(0);
        }
    }
    // Rounded down to whole pages: 10,000,000 bytes of room at 4096 bytes a page give 2441 pages.
    // The minimum is 1 because SQLite leaves its limit unchanged when given 0.
    const std::uint64_t pages =
        std::max<std::uint64_t>(1, room / static_cast<std::uint64_t>(pageSize));
    const std::string pragma = "PRAGMA max_page_count = " + std::to_string(pages);
    // The limit belongs to this connection and is not stored in the file, so each open works it
    // out afresh.
    sqlite3_exec(db_, pragma.c_str(), nullptr, nullptr, nullptr);
}

// Takes the write lock at once and holds it until commitGroup or abortGroup, so other writers wait
// for the whole group. Groups do not nest. The flag is set only after BEGIN has succeeded; from
// then on each Transaction uses a savepoint.
common::HRESULT StoreFile::beginGroup() {
    if (common::FAILED(checkOpen())) {
        return common::E_FAIL;
    }
    if (group_) {
        return fail("a group is already open");
    }
    if (!execute("BEGIN IMMEDIATE")) {
        return common::E_FAIL;
    }
    group_ = true;
    return common::S_OK;
}

common::HRESULT StoreFile::commitGroup() {
    if (!group_ || common::FAILED(checkOpen())) {
        return fail("no group is open");
    }
    // Cleared before the outcome is known: whether the commit works or not, the group is over and
    // a new one may begin.
    group_ = false;
    if (sqlite3_get_autocommit(db_)) {
        return fail("the group's transaction has ended");
    }
    if (!execute("COMMIT")) {
        // A commit that could not take the store (busy) leaves the transaction open.
        std::string why = lastError_;
        // Without this the connection would stay inside the old transaction, and the next BEGIN
        // would fail.
        sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
        return fail(why);
    }
    return common::S_OK;
}

void StoreFile::abortGroup() {
    // When SQLite has already ended the transaction there is nothing left to roll back, and only
    // the flag is cleared.
    if (group_ && db_ && !sqlite3_get_autocommit(db_)) {
        sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
    }
    group_ = false;
}

// Returns E_FAIL itself, so that a caller can record the reason and leave in one statement.
common::HRESULT StoreFile::fail(const std::string& what) {
    lastError_ = what;
    return common::E_FAIL;
}

common::HRESULT StoreFile::checkOpen() {
    return db_ ? common::S_OK : fail("the store is not open (not logged on)");
}

// Runs one or more statements separated by semicolons, as kSchema needs, and stops at the first
// that fails. It does not look at db_, so callers make sure that the store is open. The message is
// SQLite's allocation and has to be released with sqlite3_free after copying.
bool StoreFile::execute(const char* sql) {
    char* message = nullptr;
    if (sqlite3_exec(db_, sql, nullptr, nullptr, &message) != SQLITE_OK) {
        lastError_ = message ? message : "statement failed";
        sqlite3_free(message);
        return false;
    }
    return true;
}

common::HRESULT StoreFile::count(ItemKind kind, int& count) {
    count = 0;
    if (common::FAILED(checkOpen())) {
        return common::E_FAIL;
    }
    try {
        Statement statement(db_, cached("SELECT count(*) FROM items WHERE kind = ?"));
        // The numeric values of ItemKind are what the file holds in its kind column, so
        // renumbering the enum would change the meaning of existing stores.
        statement.bind(1, static_cast<std::int64_t>(kind)).step();
        count = static_cast<int>(statement.integer(0));
        return common::S_OK;
    } catch (const StoreError& error) {
        return fail(error.what());
    }
}

// S_FALSE means there is no such position, E_FAIL that the store could not be read; oid is 0 in
// both cases. Since identifiers are handed out in rising order, ordering by oid is the order of
// first saving.
common::HRESULT StoreFile::oidAt(ItemKind kind, int index, std::uint32_t& oid) {
    oid = 0;
    if (common::FAILED(checkOpen())) {
        return common::E_FAIL;
    }
    if (index < 1) {
        return common::S_FALSE;
    }
    try {
        Statement statement(
            db_, cached("SELECT oid FROM items WHERE kind = ? ORDER BY oid LIMIT 1 OFFSET ?"));
        // The index counts from 1 and OFFSET from 0: the third item is the row after skipping two.
        statement.bind(1, static_cast<std::int64_t>(kind))
            .bind(2, static_cast<std::int64_t>(index) - 1);
        if (!statement.step()) {
            return common::S_FALSE;
        }
        oid = static_cast<std::uint32_t>(statement.integer(0));
        return common::S_OK;
    } catch (const StoreError& error) {
        return fail(error.what());
    }
}

common::HRESULT StoreFile::oids(ItemKind kind, std::vector<std::uint32_t>& oids) {
    oids.clear();
    if (common::FAILED(checkOpen())) {
        return common::E_FAIL;
    }
    try {
        Statement statement(db_, cached("SELECT oid FROM items WHERE kind = ? ORDER BY oid"));
        statement.bind(1, static_cast<std::int64_t>(kind));
        while (statement.step()) {
            oids.push_back(static_cast<std::uint32_t>(statement.integer(0)));
        }
        return common::S_OK;
    } catch (const StoreError& error) {
        // An error partway through drops what was read so far, so the caller does not take a
        // partial list for the whole.
        oids.clear();
        return fail(error.what());
    }
}

namespace {

// Reads (name, value) rows into an item, each by the type the catalogue gives its name;
// names the kind does not have are passed over.
void readValues(Statement& rows, PimItem& item,
                void (*store)(PimItem&, const std::string&, PimItem::Value)) {
    // The caller passes the function that puts a value into the item; the lambdas given to it
    // capture nothing, which is what lets them convert to a plain function pointer.
    while (rows.step()) {
        std::string name = rows.text(0);
        std::optional<PropertyInfo> info = findProperty(item.Kind(), name);
        // Since save deletes an item's rows and writes back what the item holds, a value passed
        // over here is gone from the file after the next save.
        if (!info) {
            continue;
        }
        switch (info->type) {
            case PropertyType::Text:
                store(item, name, rows.text(1));
                break;
            case PropertyType::Number:
            case PropertyType::Flag:
                store(item, name, static_cast<std::int32_t>(rows.integer(1)));
                break;
            case PropertyType::Date:
                store(item, name, rows.real(1));
                break;
        }
    }
}

}  // namespace

// An absent item is no error: the answer is S_OK with an empty item. The read transaction spans
// the queries on all the tables involved, so a save by another process cannot mix old values with
// a new pattern.
common::HRESULT StoreFile::load(ItemKind kind, std::uint32_t oid, std::optional<PimItem>& item) {
    item.reset();
    if (common::FAILED(checkOpen())) {
        return common::E_FAIL;
    }
    auto put = [](PimItem& target, const std::string& name, PimItem::Value value) {
        target.values_[name] = std::move(value);
    };
    try {
        Transaction reading(db_, cached("BEGIN"), cached("COMMIT"), group_);
        std::optional<PimItem> loaded;
        {
            // The kind is part of the question, so the oid of a task asked for as a contact finds
            // nothing. The block around each query resets its statement before the commit, as a
            // query still under way would keep the read lock.
            Statement found(db_, cached("SELECT 1 FROM items WHERE oid = ? AND kind = ?"));
            found.bind(1, static_cast<std::int64_t>(oid)).bind(2, static_cast<std::int64_t>(kind));
            if (found.step()) {
                // shared_from_this requires that a shared_ptr already owns this object, as open
                // arranges.
                loaded = PimItem(kind, shared_from_this(), false);
                loaded->oid_ = oid;
            }
        }
        if (loaded) {
            {
                Statement values(db_, cached("SELECT name, value FROM item_values WHERE oid = ?"));
                values.bind(1, static_cast<std::int64_t>(oid));
                readValues(values, *loaded, put);
            }
            loadPattern(*loaded);
        }
        reading.commit();
        // Handed over only after everything was read, so a failure leaves the caller with no item
        // and not with a half-filled one.
        item = std::move(loaded);
        return common::S_OK;
    } catch (const StoreError& error) {
        return fail(error.what());
    }
}

// Contacts have no pattern, and an item without a row in patterns keeps none. Runs inside the
// transaction of load.
void StoreFile::loadPattern(PimItem& item) {
    if (item.kind_ == ItemKind::Contact) {
        return;
    }
    Statement row(db_, cached("SELECT type, start_date, end_date, no_end_date, occurrences, "
                              "start_time, end_time, duration, interval, day_of_week_mask, "
                              "day_of_month, instance, month_of_year FROM patterns WHERE oid = ?"));
    row.bind(1, static_cast<std::int64_t>(item.oid_));
    if (!row.step()) {
        return;
    }
    RecurrencePattern pattern(item.kind_ == ItemKind::Appointment);
    // The fields are set directly, as the setters would override one another: setting Occurrences
    // clears the end date, for example. The changed mark is needed because save deletes the stored
    // pattern and savePattern writes back only a marked one; without it, loading and saving an
    // item would lose its repetition.
    pattern.changed_ = true;
    pattern.type_ = static_cast<std::int32_t>(row.integer(0));
    pattern.startDate_ = row.real(1);
    pattern.endDate_ = row.real(2);
    pattern.noEndDate_ = row.integer(3) != 0;
    pattern.occurrences_ = static_cast<std::int32_t>(row.integer(4));
    pattern.startTime_ = row.real(5);
    pattern.endTime_ = row.real(6);
    pattern.duration_ = static_cast<std::int32_t>(row.integer(7));
    pattern.interval_ = static_cast<std::int32_t>(row.integer(8));
    pattern.dayOfWeekMask_ = static_cast<std::int32_t>(row.integer(9));
    pattern.dayOfMonth_ = static_cast<std::int32_t>(row.integer(10));
    pattern.instance_ = static_cast<std::int32_t>(row.integer(11));
    pattern.monthOfYear_ = static_cast<std::int32_t>(row.integer(12));

    if (pattern.allowsExceptions_) {
        // The order matters: entries are appended as they come, and the searches in
        // RecurrencePattern rely on ascending original dates.
        Statement exceptions(db_, cached("SELECT original_date, deleted FROM exceptions "
                                         "WHERE oid = ? ORDER BY original_date"));
        exceptions.bind(1, static_cast<std::int64_t>(item.oid_));
        auto put = [](PimItem& target, const std::string& name, PimItem::Value value) {
            target.values_[name] = std::move(value);
        };
        while (exceptions.step()) {
            common::DateTime originalDate = exceptions.real(0);
            std::unique_ptr<PimItem> occurrence;
            // A deleted occurrence keeps a null pointer, which is how RecurrenceException::Deleted
            // recognises it.
            if (exceptions.integer(1) == 0) {
                occurrence.reset(new PimItem(ItemKind::Appointment, shared_from_this(), true));
                occurrence->oid_ = item.oid_;
                // Borrowed anew in each round and reset at the end of it, so the next exception
                // can bind its own date. Matching a REAL for equality works because the date just
                // read is bound back unchanged.
                Statement values(db_, cached("SELECT name, value FROM exception_values "
                                             "WHERE oid = ? AND original_date = ?"));
                values.bind(1, static_cast<std::int64_t>(item.oid_)).bind(2, originalDate);
                readValues(values, *occurrence, put);
            }
            pattern.exceptions_.emplace_back(originalDate, std::move(occurrence));
        }
    }
    item.pattern_ = std::move(pattern);
}

// Writes the whole item anew in one transaction, both for a first save, recognised by an oid of 0,
// and for a later one. A failure at any step throws and the Transaction rolls the store back.
common::HRESULT StoreFile::save(PimItem& item) {
    if (common::FAILED(checkOpen())) {
        return common::E_FAIL;
    }
    try {
        Transaction transaction(db_, cached("BEGIN IMMEDIATE"), cached("COMMIT"), group_);
        std::uint32_t oid = item.oid_;
        if (oid == 0) {
            // The counter is read and advanced under the write lock taken above, so two processes
            // cannot get the same number. With a counter of 5 the item becomes 5 and the counter
            // 6. Removing an item does not turn it back, so identifiers are not reused.
            Statement next(db_, cached("SELECT value FROM store_info WHERE name = 'next_oid'"));
            if (!next.step()) {
                throw StoreError("the store has lost its identifier counter");
            }
            std::int64_t value = next.integer(0);
            // 4294967295 is still given out; the counter then stands at 4294967296, and the next
            // new item is refused.
            if (value < 1 || value > kLastOid) {
                throw StoreError("the store has no identifiers left");
            }
            oid = static_cast<std::uint32_t>(value);
            Statement advance(db_,
                              cached("UPDATE store_info SET value = ? WHERE name = 'next_oid'"));
            advance.bind(1, value + 1).run();
            Statement insert(db_, cached("INSERT INTO items(oid, kind) VALUES(?, ?)"));
            insert.bind(1, static_cast<std::int64_t>(oid))
                .bind(2, static_cast<std::int64_t>(item.kind_))
                .run();
        } else {
            // An item deleted since it was loaded must fail here; otherwise its values would be
            // written without a row in items, where no listing or load would find them.
            Statement exists(db_, cached("SELECT 1 FROM items WHERE oid = ? AND kind = ?"));
            exists.bind(1, static_cast<std::int64_t>(oid))
                .bind(2, static_cast<std::int64_t>(item.kind_));
            if (!exists.step()) {
                throw StoreError("the item is no longer in the store");
            }
        }
        // Deleting first means that values or exceptions the item no longer has disappear from the
        // file, and that the inserts below cannot collide with old primary keys. The row in items
        // stays.
        const char* clear[] = {
            "DELETE FROM item_values WHERE oid = ?", "DELETE FROM patterns WHERE oid = ?",
            "DELETE FROM exceptions WHERE oid = ?", "DELETE FROM exception_values WHERE oid = ?"};
        for (const char* sql : clear) {
            Statement(db_, cached(sql)).bind(1, static_cast<std::int64_t>(oid)).run();
        }
        Statement value(db_, cached("INSERT INTO item_values(oid, name, value) VALUES(?, ?, ?)"));
        for (const auto& [name, stored] : item.values_) {
            // The one statement is bound and run for each value; all three positions are set again
            // in every round.
            value.bind(1, static_cast<std::int64_t>(oid)).bind(2, name);
            bindValue(value, 3, stored);
            value.run();
        }
        savePattern(item, oid);
        transaction.commit();
        // Set only after the commit, so a new item whose save failed still has 0 and is treated as
        // new when saved again.
        item.oid_ = oid;
        // A saved pattern's changed occurrences report the series' identifier.
        if (item.pattern_) {
            for (RecurrenceException& exception : item.pattern_->exceptions_) {
                if (PimItem* occurrence = exception.AppointmentItem()) {
                    occurrence->oid_ = oid;
                }
            }
        }
        return common::S_OK;
    } catch (const StoreError& error) {
        return fail(error.what());
    }
}

// The identifier comes as its own argument because a new item's oid_ is still 0 at this point. A
// pattern in which nothing was set writes no row, so the item loads later without one.
void StoreFile::savePattern(const PimItem& item, std::uint32_t itemOid) {
    if (!item.pattern_ || !item.pattern_->changed_) {
        return;
    }
    const RecurrencePattern& pattern = *item.pattern_;
    auto oid = static_cast<std::int64_t>(itemOid);
    Statement row(db_, cached("INSERT INTO patterns(oid, type, start_date, end_date, "
                              "no_end_date, occurrences, start_time, end_time, duration, "
                              "interval, day_of_week_mask, day_of_month, instance, "
                              "month_of_year) VALUES(?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"));
    // The positions follow the column list of the INSERT, with oid first. loadPattern selects the
    // same columns without oid and counts from 0, so type is position 2 here and column 0 there; a
    // new column must be added in step in both.
    row.bind(1, oid)
        .bind(2, std::int64_t{pattern.type_})
        .bind(3, pattern.startDate_)
        .bind(4, pattern.endDate_)
        .bind(5, std::int64_t{pattern.noEndDate_ ? 1 : 0})
        .bind(6, std::int64_t{pattern.occurrences_})
        .bind(7, pattern.startTime_)
        .bind(8, pattern.endTime_)
        .bind(9, std::int64_t{pattern.duration_})
        .bind(10, std::int64_t{pattern.interval_})
        .bind(11, std::int64_t{pattern.dayOfWeekMask_})
        .bind(12, std::int64_t{pattern.dayOfMonth_})
        .bind(13, std::int64_t{pattern.instance_})
        .bind(14, std::int64_t{pattern.monthOfYear_})
        .run();
    Statement exception(
        db_, cached("INSERT INTO exceptions(oid, original_date, deleted) VALUES(?, ?, ?)"));
    Statement value(db_, cached("INSERT INTO exception_values(oid, original_date, name, value) "
                                "VALUES(?, ?, ?, ?)"));
    for (const RecurrenceException& entry : pattern.exceptions_) {
        exception.bind(1, oid)
            .bind(2, entry.OriginalDate())
            .bind(3, std::int64_t{entry.Deleted() ? 1 : 0})
            .run();
        // A deleted occurrence is complete with its row in exceptions. A changed one also writes
        // its values, under the series' oid and its original date, which is the key loadPattern
        // reads them by.
        if (const PimItem* occurrence = entry.AppointmentItem()) {
            for (const auto& [name, stored] : occurrence->values_) {
                value.bind(1, oid).bind(2, entry.OriginalDate()).bind(3, name);
                bindValue(value, 4, stored);
                value.run();
            }
        }
    }
}

// Deleting an identifier that has no rows is no error in SQLite, so removing an item that is
// already gone also answers S_OK. The item object itself is const here and keeps its oid; a later
// save of it fails at the existence check.
common::HRESULT StoreFile::remove(const PimItem& item) {
    if (common::FAILED(checkOpen())) {
        return common::E_FAIL;
    }
    try {
        Transaction transaction(db_, cached("BEGIN IMMEDIATE"), cached("COMMIT"), group_);
        const char* statements[] = {
            "DELETE FROM items WHERE oid = ?", "DELETE FROM item_values WHERE oid = ?",
            "DELETE FROM patterns WHERE oid = ?", "DELETE FROM exceptions WHERE oid = ?",
            "DELETE FROM exception_values WHERE oid = ?"};
        for (const char* sql : statements) {
            Statement(db_, cached(sql)).bind(1, static_cast<std::int64_t>(item.oid_)).run();
        }
        transaction.commit();
        return common::S_OK;
    } catch (const StoreError& error) {
        return fail(error.what());
    }
}

}  // namespace poom
