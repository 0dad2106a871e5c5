// The client-side row set: reading by name, changing rows, locating.

#include <gtest/gtest.h>

#include <memory>

#include "TempFolder.h"
#include "platform/db/Connection.h"
#include "platform/db/ConnectionText.h"
#include "platform/db/Query.h"
#include "platform/db/Transaction.h"

namespace {

using db::DatabaseError;
using db::Query;

// Each test starts from its own database file with the same three rows in `items`, so the tests
// can name ids and amounts outright. Changes are checked twice: in the open row set, and through
// count(), which asks the database again.
class QueryTest : public ::testing::Test {
protected:
    // The ids follow the order of insertion: 1 is Alpha, 2 is beta, 3 is ALPHA. Rows 1 and 3
    // differ in name by case alone, so a search that ignores case has two candidates, and row 2
    // holds the nulls. `flag` is left to its default and `tags` starts empty.
    void SetUp() override {
        db::Connection::createDatabase(folder / "q.qdb");
        connection.setConnectionText("Data Source=" +
                                     db::quoteConnectionValue((folder / "q.qdb").string()));
        connection.open();
        connection.execute(
            "create table items(id integer primary key autoincrement, Name text, "
            "amount integer, stamp real, data blob, flag text default 'x')");
        connection.execute("create table tags(id integer primary key, item_id integer)");
        connection.execute(
            "insert into items(name, amount, stamp, data) values "
            "('Alpha', 1, 1.5, x'0001ff'), ('beta', 2, null, null), ('ALPHA', 3, 2.0, null)");
    }

    // Opens a second query, so the answer comes from a fresh select and not from the row set under
    // test. It counts the rows returned: pass a select of rows, since a `select count(*)` would
    // always give 1.
    std::size_t count(const std::string& sql) {
        Query query(connection);
        query.setText(sql);
        query.open();
        return query.recordCount();
    }

    // Declared before the connection and therefore destroyed after it: the database file lies in
    // this folder.
    TempFolder folder;
    db::Connection connection;
};

TEST_F(QueryTest, ReadsColumnsByNameInAnyCase) {
    Query query(connection);
    query.setText("select * from items where amount >= ?1 order by id");
    // Bound to `?1`. The amounts are 1, 2 and 3, so all three rows pass the filter.
    query.setParameters({std::int64_t{1}});
    query.open();
    ASSERT_EQ(query.recordCount(), 3u);
    EXPECT_EQ(query.text("NAME"), "Alpha");
    EXPECT_EQ(query.integer("Amount"), 1);
    EXPECT_DOUBLE_EQ(query.real("STAMP"), 1.5);
    EXPECT_EQ(query.bytes("Data"), (db::Bytes{0x00, 0x01, 0xff}));
    // A column that is not in the row set is an error, unlike a null, which the typed readers
    // below turn into a zero or empty value.
    EXPECT_THROW(query.value("nope"), DatabaseError);

    // Row 2 has null in `stamp` and `data`. The typed readers give 0, 0.0, an empty text and no
    // bytes for it, so only isNull() tells a null from a stored zero.
    query.next();
    EXPECT_TRUE(query.isNull("stamp"));
    EXPECT_EQ(query.integer("stamp"), 0);
    EXPECT_EQ(query.real("stamp"), 0.0);
    EXPECT_EQ(query.text("stamp"), "");
    EXPECT_TRUE(query.bytes("data").empty());

    // The first move reaches row 3, the second goes past it. There is no current row at the end,
    // so reading throws until first() goes back to row 1.
    query.next();
    query.next();
    EXPECT_TRUE(query.eof());
    EXPECT_THROW(query.value("name"), DatabaseError);
    query.first();
    EXPECT_EQ(query.text("name"), "Alpha");
}

TEST_F(QueryTest, AppendedRowIsWrittenOnceAndFoundInTheOpenRowSet) {
    Query query(connection);
    query.setText("select * from items");
    query.open();
    // A failed search leaves the cursor at the end. Since the index exists before the append, the
    // later search for GAMMA shows that posting a row brings the index up to date.
    ASSERT_FALSE(query.locate("name", std::string("gamma")));  // builds the index first
    EXPECT_TRUE(query.eof());

    query.append();
    query.set("name", std::string("Gamma"));
    query.set("amount", std::int64_t{7});
    // The cursor stays on the new row after the post, so its id and default can be read at once.
    // The id is 4, after the three rows of SetUp.
    query.post();
    EXPECT_EQ(query.recordCount(), 4u);
    EXPECT_EQ(query.integer("id"), 4) << "the appended row carries its new id";
    EXPECT_EQ(query.text("flag"), "x") << "and the table's defaults";

    // Moves off the new row, so that the searches below have to find it again.
    query.first();
    ASSERT_TRUE(query.locate("NAME", std::string("GAMMA")));
    EXPECT_EQ(query.integer("amount"), 7);
    // A real key finds an integer column when the values are equal: 4.0 matches id 4.
    ASSERT_TRUE(query.locate("id", 4.0));
    EXPECT_EQ(query.text("name"), "Gamma");
    // One matching row and four in total: the post inserted the record exactly once.
    EXPECT_EQ(count("select * from items where name = 'Gamma' and amount = 7"), 1u);
    EXPECT_EQ(count("select * from items"), 4u);
}

TEST_F(QueryTest, EditShowsInTheRowSetAndWritesOnlyItsRow) {
    Query query(connection);
    query.setText("select id, name, amount from items order by id");
    query.open();
    ASSERT_TRUE(query.locate("amount", std::int64_t{2}));
    ASSERT_TRUE(query.locate("name", std::string("beta")));  // index on name, before the edit
    query.edit();
    query.set("name", std::string("Delta"));
    EXPECT_EQ(query.text("name"), "Delta") << "a row being changed reads as changed";
    query.post();

    EXPECT_EQ(query.text("name"), "Delta");
    // The old name is gone from the index and the new one is in it. The miss leaves the cursor at
    // the end, and the next search still finds row 2.
    EXPECT_FALSE(query.locate("name", std::string("beta")));
    ASSERT_TRUE(query.locate("name", std::string("delta")));
    EXPECT_EQ(query.integer("id"), 2);
    EXPECT_EQ(query.recordCount(), 3u);

    // Only `name` was set, so the amount must still be 2, and the other two rows must keep their
    // names.
    EXPECT_EQ(count("select * from items where name = 'Delta' and amount = 2"), 1u);
    EXPECT_EQ(count("select * from items where name in ('Alpha', 'ALPHA')"), 2u);
}

TEST_F(QueryTest, LocateFindsTheFirstMatchFromTheStart) {
    Query query(connection);
    query.setText("select * from items order by id");
    query.open();
    // Puts the cursor on row 3 before the first case. A search that began at the cursor would give
    // id 3 for "alpha" instead of id 1.
    query.next();
    query.next();
    struct Case {
        const char* column;
        db::Value value;
        std::int64_t id;  // 0: not found
    };
    // Text matches whole and in any case: "alpha" fits rows 1 and 3 and gives 1, while "alph" fits
    // none. Numbers match by value across integer and real, so 2 finds the stamp 2.0, but 2.5 is
    // not cut to 2. The text "3" does not match the number 3.
    const Case cases[] = {
        {"name", std::string("alpha"), 1},
        {"name", std::string("BETA"), 2},
        {"amount", 3.0, 3},
        {"amount", std::int64_t{3}, 3},
        {"stamp", std::int64_t{2}, 3},
        {"stamp", 1.5, 1},
        {"amount", 2.5, 0},
        {"amount", std::string("3"), 0},
        {"name", std::string("alph"), 0},
    };
    // The cases share one query, so each starts where the one before left the cursor, which after
    // a miss is the end.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.column);
        bool found = query.locate(c.column, c.value);
        EXPECT_EQ(found, c.id != 0);
        if (found) {
            EXPECT_EQ(query.integer("id"), c.id);
        } else {
            EXPECT_TRUE(query.eof());
        }
    }
}

TEST_F(QueryTest, OtherStatementsAreSeenOnlyAfterReopening) {
    Query query(connection);
    query.setText("select * from items");
    query.open();
    // These statements go to the table directly, past the open query. Its rows stay as they were
    // read: three of them, with amount 1 in row 1.
    connection.execute("insert into items(name) values ('later')");
    connection.execute("update items set amount = 99 where id = 1");
    EXPECT_EQ(query.recordCount(), 3u);
    EXPECT_FALSE(query.locate("name", std::string("later")));
    ASSERT_TRUE(query.locate("id", std::int64_t{1}));
    EXPECT_EQ(query.integer("amount"), 1);

    // Reopening runs the text set earlier again; it need not be set a second time.
    query.close();
    query.open();
    EXPECT_EQ(query.recordCount(), 4u);
    EXPECT_TRUE(query.locate("name", std::string("later")));
}

TEST_F(QueryTest, RowSetsNotOfOneKeyedTableRefuseChanges) {
    connection.execute("create table loose(name text)");
    const char* texts[] = {
        "select items.id, items.name, tags.item_id from items, tags where tags.item_id = items.id",
        "select items.*, tags.* from items left join tags on tags.item_id = items.id",
        "select name, amount from items",            // the key is not among the columns
        "select id, amount + 1 as more from items",  // an expression
        "select rowid, * from loose",                // no integer primary key
    };
    // The joins and `loose` need a row each. On an empty row set, edit() could fail for want of a
    // current row, which would say nothing about the shape of the select.
    connection.execute("insert into tags(item_id) values (1)");
    connection.execute("insert into loose values ('a')");
    for (const char* text : texts) {
        SCOPED_TRACE(text);
        Query query(connection);
        query.setText(text);
        query.open();
        ASSERT_FALSE(query.eof());
        EXPECT_THROW(query.edit(), DatabaseError);
        EXPECT_THROW(query.append(), DatabaseError);
    }
    EXPECT_EQ(count("select * from items"), 3u);
}

TEST_F(QueryTest, MisuseIsAnErrorNotAChange) {
    Query query(connection);
    // Setting a text that cannot run is no error yet; open() reports it, with the code for a
    // missing table.
    query.setText("select * from missing");
    try {
        query.open();
        ADD_FAILURE() << "opened";
    } catch (const DatabaseError& error) {
        EXPECT_EQ(error.jetError(), db::kJetNoSuchTable);
    }
    // A failed open leaves the query closed but usable: the same object takes a new text and opens
    // below.
    EXPECT_FALSE(query.isOpen());
    EXPECT_THROW(query.first(), DatabaseError);

    query.setText("select * from items");
    query.open();
    EXPECT_THROW(query.set("name", std::string("x")), DatabaseError);  // no edit
    EXPECT_THROW(query.post(), DatabaseError);
    // Starts a change on the first row, id 1. The refused next() does not end it, which is why
    // set() still works further down.
    query.edit();
    EXPECT_THROW(query.next(), DatabaseError) << "moving would lose the change";

    // A row deleted by another statement is not silently "updated".
    connection.execute("delete from items where id = 1");
    // set() only alters the row being changed, so it succeeds although the row is gone from the
    // table. post() finds nothing to update and throws, and the count of 2 shows that the row was
    // not put back.
    query.set("amount", std::int64_t{5});
    EXPECT_THROW(query.post(), DatabaseError);
    EXPECT_EQ(count("select * from items"), 2u);
}

// A query may outlive its connection, as a record set outlives a closed connection.
TEST(QueryLifetime, AQueryOutlivesItsConnection) {
    TempFolder folder;
    db::Connection::createDatabase(folder / "gone.qdb");
    // Both objects are held by pointer so that the test can end the connection first, against the
    // usual order of scopes.
    auto connection = std::make_unique<db::Connection>();
    connection->setConnectionText("Data Source=" +
                                  db::quoteConnectionValue((folder / "gone.qdb").string()));
    connection->open();
    auto query = std::make_unique<Query>(*connection);
    connection.reset();
    query.reset();  // touches nothing of the connection
    SUCCEED();
}

// A transaction holds whole records: what it posted leaves the table and the row set when
// it rolls back, an inner level rolls back alone, and a commit of the outer level keeps all.
TEST_F(QueryTest, RowSetsFollowCommitsAndRollbacksOfNestedTransactions) {
    Query query(connection);
    query.setText("select * from items order by id");
    query.open();
    // Walks the open row set without reopening it, so it shows what the query holds after a
    // rollback. It leaves the cursor at the end: locate a row again before edit().
    const auto amounts = [&] {
        std::vector<std::int64_t> found;
        for (query.first(); !query.eof(); query.next())
            found.push_back(query.integer("amount"));
        return found;
    };
    {
        db::Transaction outer(connection);
        ASSERT_TRUE(query.locate("amount", std::int64_t{2}));
        query.edit();
        query.set("amount", std::int64_t{20});
        query.post();
        {
            db::Transaction inner(connection);
            query.append();
            query.set("name", std::string("Gamma"));
            query.set("amount", std::int64_t{4});
            query.post();
            ASSERT_TRUE(query.locate("amount", std::int64_t{3}));
            query.edit();
            query.set("amount", std::int64_t{30});
            query.post();
            EXPECT_EQ(amounts(), (std::vector<std::int64_t>{1, 20, 30, 4}));
        }  // rolled back: the append and the second edit go
        // Row 2 keeps 20 because that edit belongs to the outer level; row 3 is back from 30 to 3.
        EXPECT_EQ(amounts(), (std::vector<std::int64_t>{1, 20, 3}));
        EXPECT_FALSE(query.locate("name", std::string("Gamma")));
        EXPECT_EQ(count("select * from items where name = 'Gamma'"), 0u);
        {
            // This time the inner level commits, so its row passes to the outer one and is kept by
            // the outer commit.
            db::Transaction inner(connection);
            query.append();
            query.set("name", std::string("Delta"));
            query.post();
            inner.commit();
        }
        outer.commit();
    }
    EXPECT_EQ(connection.transactionDepth(), 0);
    EXPECT_TRUE(query.locate("name", std::string("delta")));
    // One row from each level: amount 20 from the outer, Delta from the inner.
    EXPECT_EQ(count("select * from items where amount = 20 or name = 'Delta'"), 2u);

    // An outer rollback takes back what an inner level committed into it.
    {
        db::Transaction outer(connection);
        {
            db::Transaction inner(connection);
            ASSERT_TRUE(query.locate("amount", std::int64_t{1}));
            query.edit();
            query.set("amount", std::int64_t{10});
            query.post();
            inner.commit();
        }
    }
    // Row 1 was 10 inside the block. Nothing commits the outer level, so both the row set and the
    // table go back to 1.
    EXPECT_EQ(amounts().front(), 1);
    EXPECT_EQ(count("select * from items where amount = 10"), 0u);
}

}  // namespace
