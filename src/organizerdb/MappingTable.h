#pragma once
// The mapping table `sync_data`: which organizer record is paired with which handheld item,
// per handheld name and kind of data, and when the pair was last written across. Every
// statement the program runs on the table lives here.
//
// Ids and OIDs are 32-bit signed throughout, so an OID of 2^31 or more is stored, listed and
// compared as its negative two's-complement value. The handheld's name only ever reaches a
// statement as a bound parameter and is compared without regard to case.
//
// The table works through its own query, `q_sync_data`, and never through the queries of
// the stores, whose rows are theirs. `StorePair` opens it on the pairs of a kind at the
// first record and reuses it for every following record of the same kind; any other use of
// it in between makes the next `StorePair` open it afresh.

#include <concepts>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <unordered_map>
#include <vector>

#include "common/Clock.h"
#include "common/DateTime.h"
#include "convert/Kinds.h"
#include "convert/Records.h"
#include "organizerdb/OrganizerDatabase.h"

// Any record class: each carries the handheld's `oid` and the organizer's `recId`.
template <typename Record>
concept PairedRecord = requires(Record record) {
    { record.oid } -> std::convertible_to<std::int32_t>;
    { record.recId } -> std::convertible_to<std::int32_t>;
};

// One row of `SelectChangedSinceSync` or `SelectUnchangedSinceSync`. `devRecId` is 0 in the
// rows of the latter, which does not select it.
struct MappingRow {
    common::DateTime syncDate = 0;
    common::DateTime modified = 0;
    std::int32_t id = 0;
    std::int32_t devRecId = 0;
};

// One pair as the table holds it.
struct MappingPair {
    std::int32_t devRecId = 0;
    std::int32_t qyRecId = 0;
};

class MappingTable {
public:
    using Clock = common::Clock;

    MappingTable(OrganizerDatabase& database, std::string deviceName,
                 Clock clock = common::localNow);

    // Deletes the pairs of this handheld and kind whose items are gone: every pair whose OID
    // is not in `deviceOids` or whose id is not in `organizerIds`. With a list empty, every
    // pair of the handheld and kind goes. Answers the pairs it deleted, in the table's order.
    std::vector<MappingPair> PruneMappings(RecordKind kind,
                                           std::span<const std::int32_t> deviceOids,
                                           std::span<const std::int32_t> organizerIds);

    // The pairs of this handheld and kind in the table's order.
    std::vector<MappingPair> ReadPairs(RecordKind kind);

    // Copies identifiers from the table into both lists: a handheld record gets the `recId`
    // of its OID's pair, an organizer record the `oid` of its id's pair; of several pairs
    // the last one read wins.
    template <PairedRecord Record>
    void FillPairedIds(RecordKind kind, RecordList<Record>& deviceRecords,
                       RecordList<Record>& organizerRecords);

    // The pairs among `deviceOids` whose organizer record changed after the pair was stored.
    std::vector<MappingRow> SelectChangedSinceSync(RecordKind kind,
                                                   std::span<const std::int32_t> deviceOids);
    // The pairs among `organizerIds` whose organizer record has not changed since the pair
    // was stored. A pair stored at the moment of the record's change is in neither result.
    std::vector<MappingRow> SelectUnchangedSinceSync(RecordKind kind,
                                                     std::span<const std::int32_t> organizerIds);

    // Records that a record was just written across in `direction` with these identifiers:
    // edits the pair of `recId` or appends one, stamped now, and marks the organizer record
    // as changed one second before that, so that it counts as unchanged since the pair. When
    // `asRead` says the row was read, the mark is made only on a row whose `Modified` is still
    // the one read, compared in the statement that marks it: a row the person changed since
    // keeps its newer `Modified`, and the pair is dated before both that and the `Modified`
    // that was read, so that the next run sees the edit and carries it.
    void StorePair(RecordKind kind, std::int32_t oid, std::int32_t recId, SyncDirection direction,
                   const ReadStamp& asRead = {});

    template <PairedRecord Record>
    void StorePair(RecordKind kind, const Record& record, SyncDirection direction) {
        StorePair(kind, record.oid, record.recId, direction, record.asRead);
    }

private:
    std::vector<MappingRow> selectJoined(RecordKind kind, bool changed,
                                         std::span<const std::int32_t> ids);
    void openStoreQueries(RecordKind kind);
    std::optional<common::DateTime> pairDateBeforeEdit(RecordKind kind, std::int32_t recId,
                                                       const ReadStamp& asRead);

    OrganizerDatabase& database_;
    std::string deviceName_;
    Clock clock_;
    std::optional<RecordKind> storeKind_;  // the kind StorePair's query is open for
};

template <PairedRecord Record>
void MappingTable::FillPairedIds(RecordKind kind, RecordList<Record>& deviceRecords,
                                 RecordList<Record>& organizerRecords) {
    // Index both lists once, so that each row costs a look-up rather than a pass over every
    // record; applying the rows in order keeps "the last pair read wins".
    std::unordered_map<std::int32_t, std::vector<Record*>> byOid;
    std::unordered_map<std::int32_t, std::vector<Record*>> byRecId;
    for (auto& record : deviceRecords)
        byOid[record->oid].push_back(record.get());
    for (auto& record : organizerRecords)
        byRecId[record->recId].push_back(record.get());

    for (const MappingPair& pair : ReadPairs(kind)) {
        if (auto found = byOid.find(pair.devRecId); found != byOid.end()) {
            for (Record* record : found->second)
                record->recId = pair.qyRecId;
        }
        if (auto found = byRecId.find(pair.qyRecId); found != byRecId.end()) {
            for (Record* record : found->second)
                record->oid = pair.devRecId;
        }
    }
}
