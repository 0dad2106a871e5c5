#include "organizerdb/MappingTable.h"

#include <algorithm>
#include <chrono>
#include <ctime>
#include <string_view>
#include <utility>

#include "organizerdb/IdList.h"
#include "organizerdb/KindStatements.h"

namespace {

// The rows of one handheld and kind; ?1 is the handheld's name, ?2 the kind.
constexpr std::string_view kDeviceAndKind = "dev_name = ?1 collate nocase and rec_type = ?2";
const std::string kPairsStatement = "select * from sync_data where " + std::string(kDeviceAndKind);

// The ids as an in-list: decimal integers joined by "," without blanks.
// The table's DECIMAL columns hold 32-bit values; reading takes the same 32 bits back.
std::int32_t integer32(const db::Query& query, std::string_view column) {
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(query.integer(column)));
}

constexpr common::DateTime kOneSecond = 1.0 / 86400.0;

}  // namespace

MappingTable::MappingTable(OrganizerDatabase& database, std::string deviceName, Clock clock)
    : database_(database), deviceName_(std::move(deviceName)), clock_(std::move(clock)) {}

std::vector<MappingPair> MappingTable::PruneMappings(RecordKind kind,
                                                     std::span<const std::int32_t> deviceOids,
                                                     std::span<const std::int32_t> organizerIds) {
    // With one side empty every pair of the kind is stale, whatever the other side holds: a
    // pair left for a later run would be removed by that run, which would then change the
    // file although nothing was edited.
    std::string condition;
    if (!deviceOids.empty() && !organizerIds.empty()) {
        condition = " and (dev_rec_id not in (" + idList(deviceOids) + ") or qy_rec_id not in (" +
                    idList(organizerIds) + "))";
    }

    storeKind_.reset();
    db::Query& query = database_.q_sync_data;
    // The pairs that go, read under the same condition and in the same transaction as the
    // delete, so that the list is exactly what the delete removes.
    query.close();
    query.setText(kPairsStatement + condition);
    query.setParameters({deviceName_, std::int64_t{kindEntry(kind).recordType}});
    query.open();
    std::vector<MappingPair> pruned;
    for (query.first(); !query.eof(); query.next()) {
        pruned.push_back({integer32(query, "dev_rec_id"), integer32(query, "qy_rec_id")});
    }
    if (pruned.empty()) {
        query.close();
        return pruned;
    }

    query.close();
    query.setText("delete from sync_data where " + std::string(kDeviceAndKind) + condition);
    query.setParameters({deviceName_, std::int64_t{kindEntry(kind).recordType}});
    query.execute();
    return pruned;
}

std::vector<MappingPair> MappingTable::ReadPairs(RecordKind kind) {
    storeKind_.reset();
    db::Query& query = database_.q_sync_data;
    query.close();
    query.setText(kPairsStatement);
    query.setParameters({deviceName_, std::int64_t{kindEntry(kind).recordType}});
    query.open();

    std::vector<MappingPair> pairs;
    pairs.reserve(query.recordCount());
    for (query.first(); !query.eof(); query.next()) {
        pairs.push_back({integer32(query, "dev_rec_id"), integer32(query, "qy_rec_id")});
    }
    return pairs;
}

std::vector<MappingRow> MappingTable::selectJoined(RecordKind kind, bool changed,
                                                   std::span<const std::int32_t> ids) {
    const std::string table(kindStatements(kind).table);
    std::string sql = "select sync_data.sync_date, " + table + ".modified, " + table + ".id";
    if (changed)
        sql += ", sync_data.dev_rec_id";
    sql += " from sync_data, " + table +
           " where sync_data.dev_name = ?1 collate nocase and sync_data.rec_type = ?2 and " +
           table + ".id = sync_data.qy_rec_id and ";
    if (changed) {
        sql += "sync_data.sync_date < " + table + ".modified and sync_data.dev_rec_id in (";
    } else {
        sql += "sync_data.sync_date > " + table + ".modified and " + table + ".id in (";
    }
    sql += idList(ids) + ")";

    storeKind_.reset();
    db::Query& query = database_.q_sync_data;
    query.close();
    query.setText(std::move(sql));
    query.setParameters({deviceName_, std::int64_t{kindEntry(kind).recordType}});
    query.open();

    std::vector<MappingRow> rows;
    rows.reserve(query.recordCount());
    for (query.first(); !query.eof(); query.next()) {
        MappingRow row;
        row.syncDate = query.real("sync_date");
        row.modified = query.real("modified");
        row.id = integer32(query, "id");
        if (changed)
            row.devRecId = integer32(query, "dev_rec_id");
        rows.push_back(row);
    }
    return rows;
}

std::vector<MappingRow> MappingTable::SelectChangedSinceSync(
    RecordKind kind, std::span<const std::int32_t> deviceOids) {
    return selectJoined(kind, true, deviceOids);
}

std::vector<MappingRow> MappingTable::SelectUnchangedSinceSync(
    RecordKind kind, std::span<const std::int32_t> organizerIds) {
    return selectJoined(kind, false, organizerIds);
}

// When the record's row is there with another `Modified` than the one read, the person
// changed it since: what travelled is the row as it was read, so the pair dates from no later
// than then and at least a second before the person's `Modified`, which the next run then
// reads as an edit since the pair, whatever the two stamps were. None for a row the mark
// leaves alone for another reason (a task marked deleted) or a row that is gone.
std::optional<common::DateTime> MappingTable::pairDateBeforeEdit(RecordKind kind,
                                                                 std::int32_t recId,
                                                                 const ReadStamp& asRead) {
    db::Query row(database_.ADOConnection1);
    row.setText("select modified from " + std::string(kindStatements(kind).table) +
                " where id = ?1");
    row.setParameters({std::int64_t{recId}});
    row.open();
    if (row.eof())
        return std::nullopt;
    const std::optional<common::DateTime> current =
        row.isNull("modified") ? std::nullopt : std::optional(row.real("modified"));
    if (current == asRead.rowModified)
        return std::nullopt;
    const common::DateTime read = asRead.rowModified.value_or(0.0);
    return current ? std::min(read, *current - kOneSecond) : read;
}

void MappingTable::openStoreQueries(RecordKind kind) {
    storeKind_.reset();
    db::Query& pairs = database_.q_sync_data;
    pairs.close();
    pairs.setText(kPairsStatement);
    pairs.setParameters({deviceName_, std::int64_t{kindEntry(kind).recordType}});
    pairs.open();
    storeKind_ = kind;
}

void MappingTable::StorePair(RecordKind kind, std::int32_t oid, std::int32_t recId,
                             SyncDirection direction, const ReadStamp& asRead) {
    db::Query& pairs = database_.q_sync_data;
    // Reuse the rows of the previous record while nothing else has given the query another
    // statement: each locate then costs an index look-up, not a fresh read of the table.
    const bool stillOpen = storeKind_ == kind && pairs.isOpen() && pairs.text() == kPairsStatement;
    if (!stillOpen)
        openStoreQueries(kind);

    // One reading of the clock for both stamps keeps the record's change strictly before
    // the pair's, whatever the clock does in between.
    const common::DateTime now = clock_();
    common::DateTime syncDate = now;

    // Marked through a statement of its own, not through a query of the kind's store, whose
    // rows are the store's; a record that is not among the rows StorePair may touch (a task
    // marked deleted) keeps its stamp.
    const std::string_view mark = kindStatements(kind).stamp;
    if (!asRead.rowRead) {
        const db::Value marking[] = {now - kOneSecond, std::int64_t{recId}};
        database_.ADOConnection1.execute(mark, marking);
    } else {
        const db::Value marking[] = {
            now - kOneSecond, std::int64_t{recId},
            asRead.rowModified ? db::Value{*asRead.rowModified} : db::Value{}};
        database_.ADOConnection1.execute(std::string(mark) + " and modified is ?3", marking);
        if (database_.ADOConnection1.changes() == 0) {
            if (std::optional<common::DateTime> before = pairDateBeforeEdit(kind, recId, asRead))
                syncDate = *before;
        }
    }

    if (pairs.locate("qy_rec_id", std::int64_t{recId})) {
        pairs.edit();
    } else {
        pairs.append();
    }
    pairs.set("dev_name", deviceName_);
    pairs.set("sync_direction", std::int64_t{static_cast<int>(direction)});
    pairs.set("rec_type", std::int64_t{kindEntry(kind).recordType});
    pairs.set("dev_rec_id", std::int64_t{oid});
    pairs.set("qy_rec_id", std::int64_t{recId});
    pairs.set("sync_date", syncDate);
    pairs.post();
}
