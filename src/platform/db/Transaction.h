#pragma once
// One transaction on a connection, as a scope: begun when made, rolled back when the scope
// ends without commit() (an error thrown out of it included). Inside another transaction it
// is a level of that one: its commit keeps its writes for the outer one to make durable, its
// rollback takes back only its own.
//
//     db::Transaction transaction(connection);
//     store.SaveTaskRow(task, query);
//     mapping.StorePair(RecordKind::Tasks, task, SyncDirection::ToOrganizer);
//     transaction.commit();   // the row and its pair, both or neither

#include <exception>

#include "platform/db/Connection.h"

namespace db {

class Transaction {
public:
    explicit Transaction(Connection& connection) : connection_(connection) {
        connection_.begin();
        depth_ = connection_.transactionDepth();
    }
    ~Transaction() {
        if (open()) {
            try {
                connection_.rollback();
            } catch (const std::exception&) {
                // The connection went with its transaction; nothing is left to take back.
            }
        }
    }
    Transaction(const Transaction&) = delete;
    Transaction& operator=(const Transaction&) = delete;

    void commit() {
        if (open())
            connection_.commit();
    }

private:
    // Still this transaction's level: not committed, and not ended by the engine's own
    // rollback of an outer level.
    bool open() const { return connection_.transactionDepth() == depth_; }

    Connection& connection_;
    int depth_ = 0;
};

}  // namespace db
