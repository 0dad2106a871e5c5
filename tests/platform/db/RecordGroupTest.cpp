// Records written in groups of transactions: whole records, committed by the group, a failed
// record taken back alone, and a kill costing at most the open group.

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <stdexcept>
#include <string>

#include "TempFolder.h"
#include "platform/db/Connection.h"
#include "platform/db/ConnectionText.h"
#include "platform/db/Query.h"
#include "platform/db/RecordGroup.h"
#include "platform/db/Transaction.h"

namespace {

using db::RecordGroup;

// A record is a row of `records` and its pair, a row of `pairs`: one without the other is a
// record split across transactions.
class RecordGroupTest : public ::testing::Test {
protected:
    void SetUp() override {
        db::Connection::createDatabase(file());
        open(connection);
        connection.execute("create table records(id integer primary key)");
        connection.execute("create table pairs(record_id integer)");
    }

    std::filesystem::path file() const { return folder.path() / "group.qdb"; }
    void open(db::Connection& other) const {
        other.setConnectionText("Data Source=" + db::quoteConnectionValue(file().string()));
        other.open();
    }

    static void writeRecord(db::Connection& on, std::int64_t id) {
        on.execute("insert into records(id) values (?1)", std::vector<db::Value>{id});
        on.execute("insert into pairs(record_id) values (?1)", std::vector<db::Value>{id});
    }

    // What another program sees committed: the records, each checked to have its pair.
    std::int64_t committedRecords() const {
        db::Connection reader;
        open(reader);
        db::Query query(reader);
        query.setText(
            "select (select count(*) from records) as records, (select count(*) from pairs) "
            "as pairs, (select count(*) from records where id not in (select record_id from "
            "pairs)) as unpaired");
        query.open();
        EXPECT_EQ(query.integer("records"), query.integer("pairs"));
        EXPECT_EQ(query.integer("unpaired"), 0);
        return query.integer("records");
    }

    TempFolder folder{"recordgroup"};
    db::Connection connection;
};

TEST_F(RecordGroupTest, AGroupIsCommittedWhenFullAndAtTheEnd) {
    RecordGroup group(connection);
    const auto size = static_cast<std::int64_t>(RecordGroup::kRecords);
    for (std::int64_t id = 1; id < size; ++id) {
        group.write([&] { writeRecord(connection, id); });
    }
    // Unless the group was open longer than its time: then it was committed early.
    if (group.pending() == RecordGroup::kRecords - 1) {
        EXPECT_EQ(committedRecords(), 0);
    }
    group.write([&] { writeRecord(connection, size); });
    EXPECT_EQ(group.pending(), 0u);
    EXPECT_EQ(committedRecords(), size);
    group.write([&] { writeRecord(connection, size + 1); });
    group.finish();
    EXPECT_EQ(committedRecords(), size + 1);
    EXPECT_EQ(connection.transactionDepth(), 0);
}

// A record whose write fails is taken back whole, and only it: the records before it in the
// group are committed before its error goes on, and the group can go on afterwards.
TEST_F(RecordGroupTest, AFailedRecordTakesNoOtherRecordWithIt) {
    RecordGroup group(connection);
    for (std::int64_t id = 1; id <= 3; ++id) {
        group.write([&] { writeRecord(connection, id); });
    }
    EXPECT_THROW(group.write([&] {
        connection.execute("insert into records(id) values (4)");
        throw std::runtime_error("the record cannot be written");
    }),
                 std::runtime_error);
    EXPECT_EQ(connection.transactionDepth(), 0);
    EXPECT_EQ(committedRecords(), 3);

    // A failure of the engine itself (a record already there) is no different.
    EXPECT_THROW(group.write([&] { writeRecord(connection, 2); }), db::DatabaseError);
    group.write([&] { writeRecord(connection, 5); });
    group.finish();
    EXPECT_EQ(committedRecords(), 4);
}

// The group ends with its scope, an error thrown past it included, and keeps what it holds:
// each record in it is whole.
TEST_F(RecordGroupTest, LeavingTheScopeEarlyKeepsTheWrittenRecords) {
    try {
        RecordGroup group(connection);
        group.write([&] { writeRecord(connection, 1); });
        group.write([&] { writeRecord(connection, 2); });
        throw std::runtime_error("the handheld went away");
    } catch (const std::runtime_error&) {
    }
    EXPECT_EQ(committedRecords(), 2);
}

// Inside another transaction (a dry run's) the group is a level of it: the outer rollback
// takes everything back.
TEST_F(RecordGroupTest, InsideATransactionTheGroupCommitsIntoIt) {
    {
        db::Transaction outer(connection);
        RecordGroup group(connection);
        group.write([&] { writeRecord(connection, 1); });
        group.finish();
        EXPECT_EQ(connection.transactionDepth(), 1);
    }
    EXPECT_EQ(committedRecords(), 0);
}

// A program killed in the middle of a group loses that group's records, whole, and nothing
// that an earlier group committed.
TEST_F(RecordGroupTest, AKillInTheMiddleOfAGroupCostsAtMostThatGroup) {
    connection.close();
    const auto total = static_cast<std::int64_t>(RecordGroup::kRecords + RecordGroup::kRecords / 2);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        db::Connection writer;
        open(writer);
        RecordGroup group(writer);
        for (std::int64_t id = 1; id <= total; ++id) {
            group.write([&] { writeRecord(writer, id); });
        }
        ::kill(::getpid(), SIGKILL);
        ::_exit(1);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL);

    const std::int64_t kept = committedRecords();
    EXPECT_GE(kept, static_cast<std::int64_t>(RecordGroup::kRecords));
    EXPECT_LT(kept, total);
    open(connection);
    EXPECT_EQ(connection.transactionDepth(), 0);
}

}  // namespace
