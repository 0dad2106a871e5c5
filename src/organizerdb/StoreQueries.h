#pragma once
// The steps every store takes on a query: giving it a statement and opening or running it,
// and finding a loaded row again by its id. A new statement closes the query and drops the
// previous statement's parameters (db::Query::setText), so that nothing is read or bound
// from before.

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "convert/Kinds.h"
#include "organizerdb/KindStatements.h"
#include "platform/db/Query.h"

// `query` on `sql` with `parameters`, opened on its first row.
inline void reopen(db::Query& query, std::string sql, std::vector<db::Value> parameters = {}) {
    query.setText(std::move(sql));
    query.setParameters(std::move(parameters));
    query.open();
}

// `sql` with `parameters` run through `query`, which is left closed on that statement.
inline void execute(db::Query& query, std::string sql, std::vector<db::Value> parameters = {}) {
    query.setText(std::move(sql));
    query.setParameters(std::move(parameters));
    query.execute();
}

// `row` opened on the row of `id` among the rows the kind's stage loads; false when there is
// no such row (gone, or no longer one of those rows).
inline bool openLoadedRow(db::Query& row, RecordKind kind, std::int32_t id) {
    reopen(row, loadedRowStatement(kind), {std::int64_t{id}});
    return !row.eof();
}
