// The client-side row set. Opening a query steps its statement to the end and keeps every row;
// from then on the row set changes only through this query's own posts, which write through
// to the table and read the written row back, so that it carries what the database made of
// it (its new id, defaults, the column's type).

#include "platform/db/Query.h"

#include <sqlcipher/sqlite3.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>
#include <optional>
#include <unordered_map>

#include "common/AsciiCase.h"

namespace db {

namespace {

using StatementPtr = std::unique_ptr<sqlite3_stmt, decltype(&sqlite3_finalize)>;

// Names come from the database's own schema, yet are quoted all the same so that any name
// the engine accepts stays one identifier.
std::string quotedName(std::string_view name) {
    std::string quoted = "\"";
    for (char c : name) {
        if (c == '"')
            quoted += '"';
        quoted += c;
    }
    quoted += '"';
    return quoted;
}

const char* textOrEmpty(const char* text) {
    return text != nullptr ? text : "";
}

Value columnValue(sqlite3_stmt* statement, int column) {
    switch (sqlite3_column_type(statement, column)) {
        case SQLITE_INTEGER:
            return std::int64_t{sqlite3_column_int64(statement, column)};
        case SQLITE_FLOAT:
            return sqlite3_column_double(statement, column);
        case SQLITE_TEXT: {
            const auto* text =
                reinterpret_cast<const char*>(sqlite3_column_text(statement, column));
            return std::string(text,
                               static_cast<std::size_t>(sqlite3_column_bytes(statement, column)));
        }
        case SQLITE_BLOB: {
            const auto* data =
                static_cast<const std::uint8_t*>(sqlite3_column_blob(statement, column));
            return Bytes(data, data + sqlite3_column_bytes(statement, column));
        }
        default:
            return std::monostate{};
    }
}

std::int64_t clampedInteger(double value) {
    constexpr double kLimit = 9223372036854775808.0;  // 2^63
    if (std::isnan(value))
        return 0;
    if (value >= kLimit)
        return std::numeric_limits<std::int64_t>::max();
    if (value < -kLimit)
        return std::numeric_limits<std::int64_t>::min();
    return static_cast<std::int64_t>(value);
}

std::string numberText(double value) {
    char buffer[32];
    auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    return std::string(buffer, result.ptr);
}

// The key under which a value is found by locate: texts without regard to ASCII case, and
// integers and whole doubles alike as the same number.
std::string locateKey(const Value& value) {
    if (const auto* integer = std::get_if<std::int64_t>(&value)) {
        return "n" + std::to_string(*integer);
    }
    if (const auto* real = std::get_if<double>(&value)) {
        if (std::isfinite(*real) && std::trunc(*real) == *real && *real >= -9223372036854775808.0 &&
            *real < 9223372036854775808.0) {
            return "n" + std::to_string(static_cast<std::int64_t>(*real));
        }
        std::string key = "r";
        key.append(reinterpret_cast<const char*>(real), sizeof *real);
        return key;
    }
    if (const auto* text = std::get_if<std::string>(&value))
        return "t" + common::foldedCase(*text);
    if (const auto* bytes = std::get_if<Bytes>(&value)) {
        return "b" + std::string(bytes->begin(), bytes->end());
    }
    return "0";
}

}  // namespace

struct Query::RowSet {
    using Row = std::vector<Value>;
    using Index = std::unordered_map<std::string, std::vector<std::size_t>>;  // sorted rows
    enum class Change { kNone, kEdit, kAppend };
    // Where the posts of an updatable row set go.
    struct Target {
        std::string database;
        std::string table;
        std::size_t keyColumn;
    };

    std::vector<std::string> names;
    std::unordered_map<std::string, std::size_t> columnByName;  // lowercase name
    std::vector<std::string> originDatabases;  // empty for a column that is no table's
    std::vector<std::string> originTables;
    std::vector<std::string> originColumns;
    std::vector<Row> rows;
    std::size_t current = 0;

    Change change = Change::kNone;
    Row buffer;
    std::vector<bool> changed;

    std::unordered_map<std::size_t, Index> indexes;  // by column
    std::optional<Target> target;

    // What each post inside a transaction changed, to take it back when the transaction
    // rolls back: the row as it was before an edit, or nothing for an appended row.
    struct Undo {
        int depth;
        std::size_t position;
        std::optional<Row> before;
    };
    std::vector<Undo> journal;

    void undoFrom(int depth) {
        // A row being changed when its transaction ends is not posted any more.
        change = Change::kNone;
        bool undone = false;
        while (!journal.empty() && journal.back().depth >= depth) {
            Undo& undo = journal.back();
            if (undo.before) {
                rows[undo.position] = std::move(*undo.before);
            } else {
                rows.pop_back();  // appended rows are taken back last first
            }
            journal.pop_back();
            undone = true;
        }
        if (undone) {
            indexes.clear();  // rebuilt by the next locate
            current = std::min(current, rows.size());
        }
    }

    void keepFrom(int depth) {
        for (Undo& undo : journal) {
            if (undo.depth >= depth)
                undo.depth = depth - 1;
        }
        // Committed at the outermost level: durable, nothing left to take back.
        std::erase_if(journal, [](const Undo& undo) { return undo.depth <= 0; });
    }

    static RowSet& of(const std::unique_ptr<RowSet>& rows) {
        if (rows == nullptr)
            throw DatabaseError(0, "The query is not open.");
        return *rows;
    }

    void requireNoChange() const {
        if (change != Change::kNone) {
            throw DatabaseError(0, "The changed row must be posted first.");
        }
    }

    std::size_t column(std::string_view name) const {
        auto found = columnByName.find(common::foldedCase(name));
        if (found == columnByName.end()) {
            throw DatabaseError(0, "The row set has no column '" + std::string(name) + "'.");
        }
        return found->second;
    }

    void indexRow(Index& index, const std::string& key, std::size_t row) {
        std::vector<std::size_t>& list = index[key];
        list.insert(std::lower_bound(list.begin(), list.end(), row), row);
    }

    void unindexRow(Index& index, const std::string& key, std::size_t row) {
        auto found = index.find(key);
        if (found == index.end())
            return;
        std::vector<std::size_t>& list = found->second;
        auto at = std::lower_bound(list.begin(), list.end(), row);
        if (at != list.end() && *at == row)
            list.erase(at);
        if (list.empty())
            index.erase(found);
    }

    // Puts `row` at `position` (an existing row, or one past the end to add it), keeping
    // every index built so far up to date.
    void store(std::size_t position, Row row) {
        for (auto& [columnIndex, index] : indexes) {
            if (position < rows.size()) {
                unindexRow(index, locateKey(rows[position][columnIndex]), position);
            }
            indexRow(index, locateKey(row[columnIndex]), position);
        }
        if (position < rows.size()) {
            rows[position] = std::move(row);
        } else {
            rows.push_back(std::move(row));
        }
        current = position;
    }

    // The table the posts go to: every column must be a column of one table, and that
    // table's integer primary key (its row id) among them, so that a row is named exactly.
    const Target& findTarget(sqlite3* handle) {
        if (target)
            return *target;
        const std::string refused = "The row set cannot be changed: ";
        for (std::size_t i = 0; i < names.size(); ++i) {
            if (originTables[i].empty() || originTables[i] != originTables[0] ||
                originDatabases[i] != originDatabases[0]) {
                throw DatabaseError(0, refused + "its columns are not those of one table.");
            }
        }
        if (names.empty())
            throw DatabaseError(0, refused + "it has no columns.");
        const std::string& database = originDatabases[0];
        const std::string& table = originTables[0];

        std::string sql =
            "PRAGMA " + quotedName(database) + ".table_info(" + quotedName(table) + ")";
        sqlite3_stmt* prepared = nullptr;
        int rc = sqlite3_prepare_v2(handle, sql.c_str(), -1, &prepared, nullptr);
        StatementPtr statement(prepared, &sqlite3_finalize);
        if (rc != SQLITE_OK)
            throw DatabaseError(0, sqlite3_errmsg(handle));
        std::string keyName;
        int keyParts = 0;
        while ((rc = sqlite3_step(statement.get())) == SQLITE_ROW) {
            if (sqlite3_column_int(statement.get(), 5) == 0)
                continue;
            ++keyParts;
            auto text = [&](int i) {
                return std::string(textOrEmpty(
                    reinterpret_cast<const char*>(sqlite3_column_text(statement.get(), i))));
            };
            // Only a key declared exactly INTEGER is the row id.
            if (common::foldedCase(text(2)) == "integer")
                keyName = text(1);
        }
        if (rc != SQLITE_DONE)
            throw DatabaseError(0, sqlite3_errmsg(handle));
        if (keyParts != 1 || keyName.empty()) {
            throw DatabaseError(0, refused + "'" + table + "' has no integer primary key.");
        }
        for (std::size_t i = 0; i < names.size(); ++i) {
            if (common::foldedCase(originColumns[i]) == common::foldedCase(keyName)) {
                target = Target{database, table, i};
                return *target;
            }
        }
        throw DatabaseError(
            0, refused + "the primary key of '" + table + "' is not among its columns.");
    }
};

Query::Query(Connection& connection) : connection_(connection) {
    connection_.queries_.push_back(this);
}

Query::~Query() {
    if (attached_)
        std::erase(connection_.queries_, this);
}

void Query::undoFrom(int depth) {
    if (rows_)
        rows_->undoFrom(depth);
}

void Query::keepFrom(int depth) {
    if (rows_)
        rows_->keepFrom(depth);
}

void Query::setText(std::string sql) {
    close();
    text_ = std::move(sql);
    // The parameters belong to the statement they were given for: a new text that takes none
    // must not run with the previous statement's values still bound.
    parameters_.clear();
}

void Query::setParameters(std::vector<Value> parameters) {
    parameters_ = std::move(parameters);
}

void Query::open() {
    close();
    auto statement = connection_.prepare(text_, parameters_);
    // The first step comes before the columns are read: a statement kept from before the
    // schema changed is prepared afresh by it, and only then names the columns it now has.
    int rc = sqlite3_step(statement.get());
    auto rows = std::make_unique<RowSet>();
    int columns = sqlite3_column_count(statement.get());
    for (int i = 0; i < columns; ++i) {
        rows->names.emplace_back(textOrEmpty(sqlite3_column_name(statement.get(), i)));
        // The first of two columns of the same name is the one read by that name.
        rows->columnByName.emplace(common::foldedCase(rows->names.back()),
                                   static_cast<std::size_t>(i));
        rows->originDatabases.emplace_back(
            textOrEmpty(sqlite3_column_database_name(statement.get(), i)));
        rows->originTables.emplace_back(textOrEmpty(sqlite3_column_table_name(statement.get(), i)));
        rows->originColumns.emplace_back(
            textOrEmpty(sqlite3_column_origin_name(statement.get(), i)));
    }
    for (; rc == SQLITE_ROW; rc = sqlite3_step(statement.get())) {
        RowSet::Row row;
        row.reserve(static_cast<std::size_t>(columns));
        for (int i = 0; i < columns; ++i)
            row.push_back(columnValue(statement.get(), i));
        rows->rows.push_back(std::move(row));
    }
    if (rc != SQLITE_DONE)
        throw connection_.errorFor(rc);
    rows_ = std::move(rows);
}

void Query::execute() {
    close();
    connection_.execute(text_, parameters_);
}

void Query::close() {
    rows_.reset();
}

bool Query::isOpen() const {
    return rows_ != nullptr;
}

void Query::first() {
    RowSet& rows = RowSet::of(rows_);
    rows.requireNoChange();
    rows.current = 0;
}

void Query::next() {
    RowSet& rows = RowSet::of(rows_);
    rows.requireNoChange();
    if (rows.current < rows.rows.size())
        ++rows.current;
}

bool Query::eof() const {
    return rows_ == nullptr || rows_->current >= rows_->rows.size();
}

std::size_t Query::recordCount() const {
    return rows_ == nullptr ? 0 : rows_->rows.size();
}

Value Query::value(std::string_view column) const {
    const RowSet& rows = RowSet::of(rows_);
    std::size_t index = rows.column(column);
    // While a row is being changed, its columns read as changed so far.
    if (rows.change != RowSet::Change::kNone)
        return rows.buffer[index];
    if (rows.current >= rows.rows.size())
        throw DatabaseError(0, "There is no current row.");
    return rows.rows[rows.current][index];
}

namespace {

// FNV-1a over bytes, the 64-bit variant: cheap, and spread well enough to tell one read
// of a row from another; nothing depends on it resisting a chosen collision.
class RowHasher {
public:
    void add(const void* data, std::size_t size) {
        const auto* bytes = static_cast<const unsigned char*>(data);
        for (std::size_t i = 0; i < size; ++i) {
            hash_ = (hash_ ^ bytes[i]) * 0x100000001b3ULL;
        }
    }
    // A length first, so that ("ab", "c") and ("a", "bc") differ.
    void addSized(const void* data, std::size_t size) {
        const std::uint64_t length = size;
        add(&length, sizeof length);
        add(data, size);
    }
    std::uint64_t value() const { return hash_ == 0 ? 1 : hash_; }

private:
    std::uint64_t hash_ = 0xcbf29ce484222325ULL;
};

}  // namespace

std::uint64_t Query::rowHash() const {
    const RowSet& rows = RowSet::of(rows_);
    if (rows.change == RowSet::Change::kNone && rows.current >= rows.rows.size())
        throw DatabaseError(0, "There is no current row.");
    const RowSet::Row& row =
        rows.change != RowSet::Change::kNone ? rows.buffer : rows.rows[rows.current];
    RowHasher hasher;
    for (std::size_t i = 0; i < row.size(); ++i) {
        const std::string& name = rows.names[i];
        hasher.addSized(name.data(), name.size());
        const Value& value = row[i];
        const unsigned char type = static_cast<unsigned char>(value.index());
        hasher.add(&type, 1);
        if (const auto* integer = std::get_if<std::int64_t>(&value)) {
            hasher.add(integer, sizeof *integer);
        } else if (const auto* real = std::get_if<double>(&value)) {
            hasher.add(real, sizeof *real);
        } else if (const auto* text = std::get_if<std::string>(&value)) {
            hasher.addSized(text->data(), text->size());
        } else if (const auto* bytes = std::get_if<Bytes>(&value)) {
            hasher.addSized(bytes->data(), bytes->size());
        }
    }
    return hasher.value();
}

bool Query::isNull(std::string_view column) const {
    return db::isNull(value(column));
}

std::int64_t Query::integer(std::string_view column) const {
    Value v = value(column);
    if (const auto* integer = std::get_if<std::int64_t>(&v))
        return *integer;
    if (const auto* real = std::get_if<double>(&v))
        return clampedInteger(*real);
    if (const auto* text = std::get_if<std::string>(&v)) {
        std::int64_t parsed = 0;
        std::from_chars(text->data(), text->data() + text->size(), parsed);
        return parsed;
    }
    return 0;
}

double Query::real(std::string_view column) const {
    Value v = value(column);
    if (const auto* real = std::get_if<double>(&v))
        return *real;
    if (const auto* integer = std::get_if<std::int64_t>(&v))
        return static_cast<double>(*integer);
    if (const auto* text = std::get_if<std::string>(&v)) {
        double parsed = 0.0;
        std::from_chars(text->data(), text->data() + text->size(), parsed);
        return parsed;
    }
    return 0.0;
}

std::string Query::text(std::string_view column) const {
    Value v = value(column);
    if (auto* text = std::get_if<std::string>(&v))
        return std::move(*text);
    if (const auto* integer = std::get_if<std::int64_t>(&v))
        return std::to_string(*integer);
    if (const auto* real = std::get_if<double>(&v))
        return numberText(*real);
    if (const auto* bytes = std::get_if<Bytes>(&v))
        return std::string(bytes->begin(), bytes->end());
    return {};
}

Bytes Query::bytes(std::string_view column) const {
    Value v = value(column);
    if (auto* bytes = std::get_if<Bytes>(&v))
        return std::move(*bytes);
    if (db::isNull(v))
        return {};
    std::string asText = text(column);
    return Bytes(asText.begin(), asText.end());
}

void Query::append() {
    RowSet& rows = RowSet::of(rows_);
    rows.requireNoChange();
    rows.findTarget(connection_.handle());
    rows.buffer.assign(rows.names.size(), std::monostate{});
    rows.changed.assign(rows.names.size(), false);
    rows.change = RowSet::Change::kAppend;
}

void Query::edit() {
    RowSet& rows = RowSet::of(rows_);
    rows.requireNoChange();
    rows.findTarget(connection_.handle());
    if (rows.current >= rows.rows.size())
        throw DatabaseError(0, "There is no current row.");
    rows.buffer = rows.rows[rows.current];
    rows.changed.assign(rows.names.size(), false);
    rows.change = RowSet::Change::kEdit;
}

void Query::set(std::string_view column, Value value) {
    RowSet& rows = RowSet::of(rows_);
    if (rows.change == RowSet::Change::kNone) {
        throw DatabaseError(0, "No row is being changed; call edit or append first.");
    }
    std::size_t index = rows.column(column);
    rows.buffer[index] = std::move(value);
    rows.changed[index] = true;
}

void Query::post() {
    RowSet& rows = RowSet::of(rows_);
    if (rows.change == RowSet::Change::kNone) {
        throw DatabaseError(0, "No row is being changed; call edit or append first.");
    }
    const RowSet::Target& target = rows.findTarget(connection_.handle());
    std::string table = quotedName(target.database) + "." + quotedName(target.table);

    std::vector<std::size_t> changed;
    for (std::size_t i = 0; i < rows.names.size(); ++i) {
        if (rows.changed[i])
            changed.push_back(i);
    }
    std::vector<Value> parameters;
    for (std::size_t i : changed)
        parameters.push_back(rows.buffer[i]);

    Value key;
    if (rows.change == RowSet::Change::kEdit) {
        if (!changed.empty()) {
            std::string sql = "UPDATE " + table + " SET ";
            for (std::size_t n = 0; n < changed.size(); ++n) {
                if (n > 0)
                    sql += ", ";
                sql += quotedName(rows.originColumns[changed[n]]) + " = ?" + std::to_string(n + 1);
            }
            sql += " WHERE " + quotedName(rows.originColumns[target.keyColumn]) + " = ?" +
                   std::to_string(changed.size() + 1);
            parameters.push_back(rows.rows[rows.current][target.keyColumn]);
            connection_.execute(sql, parameters);
            if (sqlite3_changes(connection_.handle()) == 0) {
                throw DatabaseError(0, "The row to change is no longer in '" + target.table + "'.");
            }
        }
        key = rows.buffer[target.keyColumn];
    } else {
        std::string sql = "INSERT INTO " + table;
        if (changed.empty()) {
            sql += " DEFAULT VALUES";
        } else {
            std::string names;
            std::string places;
            for (std::size_t n = 0; n < changed.size(); ++n) {
                if (n > 0) {
                    names += ", ";
                    places += ", ";
                }
                names += quotedName(rows.originColumns[changed[n]]);
                places += "?" + std::to_string(n + 1);
            }
            sql += " (" + names + ") VALUES (" + places + ")";
        }
        connection_.execute(sql, parameters);
        key = std::int64_t{sqlite3_last_insert_rowid(connection_.handle())};
    }

    // Read the row back, so that the row set holds what the table now holds.
    std::string sql = "SELECT ";
    for (std::size_t i = 0; i < rows.names.size(); ++i) {
        if (i > 0)
            sql += ", ";
        sql += quotedName(rows.originColumns[i]);
    }
    sql +=
        " FROM " + table + " WHERE " + quotedName(rows.originColumns[target.keyColumn]) + " = ?1";
    Value keyParameter[] = {key};
    auto statement = connection_.prepare(sql, keyParameter);
    int rc = sqlite3_step(statement.get());
    if (rc != SQLITE_ROW) {
        if (rc != SQLITE_DONE)
            throw connection_.errorFor(rc);
        throw DatabaseError(0, "The posted row is not in '" + target.table + "'.");
    }
    RowSet::Row row;
    for (std::size_t i = 0; i < rows.names.size(); ++i) {
        row.push_back(columnValue(statement.get(), static_cast<int>(i)));
    }
    std::size_t position = rows.change == RowSet::Change::kEdit ? rows.current : rows.rows.size();
    if (connection_.transactionDepth() > 0) {
        std::optional<RowSet::Row> before;
        if (rows.change == RowSet::Change::kEdit)
            before = rows.rows[position];
        rows.journal.push_back({connection_.transactionDepth(), position, std::move(before)});
    }
    rows.store(position, std::move(row));
    rows.change = RowSet::Change::kNone;
}

bool Query::locate(std::string_view column, const Value& value) {
    RowSet& rows = RowSet::of(rows_);
    rows.requireNoChange();
    std::size_t index = rows.column(column);
    auto built = rows.indexes.find(index);
    if (built == rows.indexes.end()) {
        RowSet::Index fresh;
        for (std::size_t row = 0; row < rows.rows.size(); ++row) {
            fresh[locateKey(rows.rows[row][index])].push_back(row);
        }
        built = rows.indexes.emplace(index, std::move(fresh)).first;
    }
    auto found = built->second.find(locateKey(value));
    if (found == built->second.end()) {
        rows.current = rows.rows.size();
        return false;
    }
    rows.current = found->second.front();
    return true;
}

}  // namespace db
