#pragma once
// A query on a connection, shaped like a client-side record set: it holds one statement
// text at a time; opened, it holds the whole row set in memory and a current row. Rows are
// read and written by column name, without regard to case. A row appended and posted
// through the query stays in its row set (a later locate on the same open query finds it),
// an edit shows in it, and rows changed by other statements are seen only after the query
// is closed and opened again. A change posted inside a transaction leaves the row set again
// when that transaction rolls back. A query over one table whose integer primary key is among its
// columns can append and edit rows; each post is one statement.
//
//     db::Query query(connection);
//     query.setText("select * from sync_data where dev_name = ?1 and rec_type = ?2");
//     query.setParameters({std::string(device), std::int64_t{kind}});
//     query.open();
//     if (query.locate("qy_rec_id", std::int64_t{recId})) query.edit(); else query.append();
//     query.set("sync_date", now);
//     query.post();

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/db/Connection.h"
#include "platform/db/Value.h"

namespace db {

class Query {
public:
    explicit Query(Connection& connection);
    ~Query();
    Query(const Query&) = delete;
    Query& operator=(const Query&) = delete;

    // The statement; setting it closes the query and drops the previous statement's
    // parameters. ?1, ?2, ... take the parameters in order.
    void setText(std::string sql);
    const std::string& text() const { return text_; }
    void setParameters(std::vector<Value> parameters);

    // Runs the statement and holds its rows, the first one current. Throws DatabaseError
    // (3011 when a table it names does not exist).
    void open();
    // Runs the statement as a command (no rows). Throws DatabaseError.
    void execute();
    void close();
    bool isOpen() const;

    // The cursor.
    void first();
    void next();
    bool eof() const;
    std::size_t recordCount() const;

    // The current row's columns. A null reads as 0, 0.0, the empty text or no bytes.
    // Throws DatabaseError for a column the row set does not have, or when there is no
    // current row.
    Value value(std::string_view column) const;
    bool isNull(std::string_view column) const;
    std::int64_t integer(std::string_view column) const;
    double real(std::string_view column) const;
    std::string text(std::string_view column) const;
    Bytes bytes(std::string_view column) const;

    // A 64-bit hash of the current row: every column's name, type and value in column
    // order. Two reads of an unchanged row hash equal; a change of any value, a NULL where
    // there was a value, or another column set, hashes otherwise (but for a collision).
    // Never 0. Throws DatabaseError when there is no current row.
    std::uint64_t rowHash() const;

    // Changing rows: append() starts a new row, edit() the current one; set() changes a
    // column of it; post() writes it with one statement and makes it current (an appended
    // row then carries the values the database gave it, such as its id). Throws
    // DatabaseError when the row set cannot be changed.
    void append();
    void edit();
    void set(std::string_view column, Value value);
    void post();

    // Makes current the first row, from the start, whose `column` equals `value` (texts
    // without regard to case, numbers by value); false, leaving the cursor at the end, when
    // no row has it. Found through an index kept with the row set, not by a scan per call.
    bool locate(std::string_view column, const Value& value);

private:
    friend class Connection;
    // The connection's transaction levels: the changes posted at `depth` or deeper are taken
    // back, or those of `depth` become part of the level around it.
    void undoFrom(int depth);
    void keepFrom(int depth);

    struct RowSet;
    Connection& connection_;
    // False once the connection has gone: a query may outlive its connection, unused.
    bool attached_ = true;
    std::string text_;
    std::vector<Value> parameters_;
    std::unique_ptr<RowSet> rows_;
};

}  // namespace db
