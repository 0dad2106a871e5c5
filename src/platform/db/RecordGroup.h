#pragma once
// Records written into the database in groups: one transaction holds a group of whole
// records, each written in a level of its own inside it (a savepoint), and is committed
// after kRecords records or once it has been open for kOpenFor, whichever comes first,
// and at finish(). Committing a transaction asks the system for a durable flush; one per
// group rather than one per record is what lets thousands of records be written quickly.
//
// A record is whole or absent: what one write() does (a record and its pair) is one level,
// never split across two groups. A write that fails takes back its own level only; the
// records before it in the group are committed before the failure goes on to the caller,
// as they would have been had each been its own transaction. The group is committed as
// well when the scope ends early for any other reason. Only when the engine itself has
// rolled the whole transaction back (a full disk, an interrupted write) do the earlier
// records of the group go with the failed one, whole, as a kill would take them.
//
// What a kill costs at this grouping: at most the records of the group not yet committed,
// that is at most kRecords records or kOpenFor's worth of them. A record written into the
// organizer that was lost is read again from the handheld and written by the next run. A
// pair lost after its item was sent to the handheld is paired again by equivalence in the
// next run, item and record being alike: no duplicate either way.
//
//     db::RecordGroup group(connection);
//     for (auto& record : records)
//         group.write([&] { store.save(record); mapping.StorePair(kind, record, direction); });
//     group.finish();

#include <chrono>
#include <cstddef>
#include <memory>

#include "platform/db/Connection.h"
#include "platform/db/Transaction.h"

namespace db {

class RecordGroup {
public:
    static constexpr std::size_t kRecords = 200;
    static constexpr std::chrono::milliseconds kOpenFor{500};

    explicit RecordGroup(Connection& connection) : connection_(connection) {}
    // Commits the records written so far; an error doing so leaves them rolled back.
    ~RecordGroup();
    RecordGroup(const RecordGroup&) = delete;
    RecordGroup& operator=(const RecordGroup&) = delete;

    // Writes one record: `writeRecord` runs in a level of its own inside the open group (a
    // new group is begun when none is open). Whatever it throws goes on to the caller after
    // its level has been taken back and the group committed without it.
    template <typename Write>
    void write(Write&& writeRecord) {
        if (group_ == nullptr)
            begin();
        try {
            Transaction record(connection_);
            writeRecord();
            record.commit();
        } catch (...) {
            commitQuietly();
            throw;
        }
        ++records_;
        if (records_ >= kRecords || std::chrono::steady_clock::now() - begun_ >= kOpenFor)
            commit();
    }

    // Commits the open group, if any. Throws DatabaseError, the group then rolled back.
    void finish() { commit(); }

    // How many records the open group holds.
    std::size_t pending() const { return group_ == nullptr ? 0 : records_; }

private:
    void begin();
    void commit();
    void commitQuietly() noexcept;

    Connection& connection_;
    std::unique_ptr<Transaction> group_;
    std::size_t records_ = 0;
    std::chrono::steady_clock::time_point begun_;
};

}  // namespace db
