// The connection's prepared statements, kept by their text and run again.

#include <gtest/gtest.h>

#include <string>

#include "TempFolder.h"
#include "platform/db/Connection.h"
#include "platform/db/ConnectionText.h"
#include "platform/db/Query.h"

namespace {

using db::Connection;
using db::Query;

class StatementCacheTest : public ::testing::Test {
protected:
    void SetUp() override {
        Connection::createDatabase(file());
        open(connection);
        connection.execute("create table items(id integer primary key, name text, amount integer)");
        connection.execute("insert into items(name, amount) values ('a', 1), ('b', 2), ('c', 2)");
    }

    std::filesystem::path file() const { return folder.path() / "cache.qdb"; }
    void open(Connection& other) const {
        other.setConnectionText("Data Source=" + db::quoteConnectionValue(file().string()));
        other.open();
    }

    std::string namesWithAmount(std::int64_t amount) {
        Query query(connection);
        query.setText("select name from items where amount = ?1 order by id");
        query.setParameters({amount});
        query.open();
        std::string names;
        for (; !query.eof(); query.next())
            names += query.text("name");
        return names;
    }

    TempFolder folder{"statementcache"};
    Connection connection;
};

TEST_F(StatementCacheTest, AKeptStatementRunsAfreshWithItsNewValues) {
    EXPECT_EQ(namesWithAmount(2), "bc");
    const std::size_t kept = connection.cachedStatements();
    EXPECT_EQ(namesWithAmount(1), "a");
    EXPECT_EQ(namesWithAmount(3), "");
    connection.execute("insert into items(name, amount) values ('d', 3)");
    EXPECT_EQ(namesWithAmount(3), "d");
    EXPECT_EQ(connection.cachedStatements(), kept + 1);  // the insert; the select ran again

    // A value left out is refused, not taken from the run before.
    Query query(connection);
    query.setText("select name from items where amount = ?1 order by id");
    EXPECT_THROW(query.open(), db::DatabaseError);
    // A text of two statements is refused however often it comes.
    for (int i = 0; i < 2; ++i) {
        EXPECT_THROW(connection.execute("delete from items; delete from items"),
                     db::DatabaseError);
    }
    EXPECT_EQ(namesWithAmount(2), "bc");
}

TEST_F(StatementCacheTest, AKeptStatementSeesTheSchemaAsItIsNow) {
    Query query(connection);
    query.setText("select * from items order by id");
    query.open();
    EXPECT_THROW(query.value("extra"), db::DatabaseError);
    connection.execute("alter table items add column extra text default 'x'");
    query.open();
    EXPECT_EQ(query.text("extra"), "x");
}

// Kept statements are reset: none holds the file's read lock, so another program can write
// at once (with a lock held, its write would wait and then fail as busy).
TEST_F(StatementCacheTest, AKeptStatementHoldsNoLock) {
    EXPECT_EQ(namesWithAmount(2), "bc");
    Connection other;
    open(other);
    other.execute("insert into items(name, amount) values ('e', 2)");
    EXPECT_EQ(namesWithAmount(2), "bce");
}

TEST_F(StatementCacheTest, TheCacheIsBoundedAndGoesWithTheConnection) {
    for (std::size_t i = 0; i < 2 * Connection::kStatementCacheSize; ++i) {
        connection.execute("update items set amount = amount where id = " + std::to_string(i));
    }
    EXPECT_EQ(connection.cachedStatements(), Connection::kStatementCacheSize);
    connection.close();
    EXPECT_EQ(connection.cachedStatements(), 0u);
    open(connection);
    EXPECT_EQ(namesWithAmount(2), "bc");
}

}  // namespace
