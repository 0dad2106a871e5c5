#pragma once
// The stamp a store gives each record it reads from the organizer: the row's `Modified` and a
// hash of its bytes and of the rows that belong to it (a contact's field rows, a series'
// exception rows), read from the very rows the record was made of. A write over the row goes
// ahead only when the row's stamp, read again inside the write's transaction, is the same:
// the person may have the organizer open and edit the row while a run goes on.
//
//     ReadStamp stamp = rowStampOf(contacts);           // the contact's row is current
//     for (each field row of the contact, in order) addChildRow(stamp, fields);
//     ...
//     if (!sameRow(record.asRead, store.CurrentStamp(record.recId))) { /* leave it alone */ }

#include <cstdint>
#include <optional>

#include "convert/Records.h"
#include "platform/db/Query.h"

// `chain` followed by `next`: the order counts, and the result is never 0.
inline std::uint64_t combinedStamp(std::uint64_t chain, std::uint64_t next) {
    chain ^= next + 0x9e3779b97f4a7c15ULL + (chain << 6) + (chain >> 2);
    return chain == 0 ? 1 : chain;
}

// The stamp of the row current in `query`, which reads every column of it (`select *`).
inline ReadStamp rowStampOf(const db::Query& query) {
    ReadStamp stamp;
    stamp.rowRead = true;
    if (!query.isNull("modified"))
        stamp.rowModified = query.real("modified");
    stamp.rowHash = query.rowHash();
    return stamp;
}

// Adds the row current in `child` to the stamp; rows are added in the order the store reads
// them, and the order counts.
inline void addChildRow(ReadStamp& stamp, const db::Query& child) {
    stamp.rowHash = combinedStamp(stamp.rowHash, child.rowHash());
}

// Whether the row is as it was read: both read, the same `Modified` (NULL equal to NULL) and
// the same bytes. A row that is gone (`now` none) is not.
inline bool sameRow(const ReadStamp& read, const std::optional<ReadStamp>& now) {
    return read.rowRead && now && now->rowRead && read.rowModified == now->rowModified &&
           read.rowHash == now->rowHash;
}
