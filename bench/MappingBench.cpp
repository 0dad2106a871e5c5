// The mapping table's cost per record as the organizer file grows: storing a pair (locate,
// edit, post in sync_data, then locate and mark the record) and a locate on its own should
// cost about the same per record with 100 paired records as with 10,000. Pairs are stored
// one durable transaction each, and grouped as a run groups them (db::RecordGroup).

#include <benchmark/benchmark.h>

#include <cstdint>
#include <memory>
#include <string>

#include "TempFolder.h"
#include "organizerdb/MappingTable.h"
#include "organizerdb/OrganizerDatabase.h"
#include "organizerdb/PasswordPrompt.h"
#include "organizerdb/ProgramTables.h"
#include "platform/db/Connection.h"
#include "platform/db/ConnectionText.h"
#include "platform/db/RecordGroup.h"
#include "platform/win/Reporting.h"
#include "quillery/QuillerySchema.h"

namespace {

class NoPassword final : public PasswordPrompt {
public:
    std::string AskPassword(bool) override { return {}; }
};

constexpr const char* kDevice = "Pocket_PC";

// An organizer file with `count` tasks, each paired with a handheld item in sync_data.
class PairedOrganizer {
public:
    explicit PairedOrganizer(std::int64_t count) {
        const auto path = folder_ / "quillery.qdb";
        db::Connection::createDatabase(path);
        database_ = std::make_unique<OrganizerDatabase>(path, "", prompt_, reporting_);
        db::Connection& connection = database_->ADOConnection1;
        connection.setConnectionText("Provider=Microsoft.Jet.OLEDB.4.0;Data Source=" +
                                     db::quoteConnectionValue(path.string()));
        connection.open();
        quillery::createQuilleryTables(connection);
        connection.execute(syncDataCreatingStatement());
        const std::string numbers =
            "with recursive n(i) as (select 1 union all select i + 1 from n where i < ?1) ";
        connection.execute(numbers +
                               "insert into tasks (ID, Type, Modified) "
                               "select i, '1', 45000.0 from n",
                           std::vector<db::Value>{count});
        connection.execute(numbers +
                               "insert into sync_data (dev_name, sync_direction, rec_type, "
                               "dev_rec_id, qy_rec_id, sync_date) "
                               "select ?2, 1, 1, 100000 + i, i, 45000.0 from n",
                           std::vector<db::Value>{count, std::string(kDevice)});
    }

    OrganizerDatabase& database() { return *database_; }

private:
    TempFolder folder_{"mappingbench"};
    NoPassword prompt_;
    win::RecordingReporting reporting_;
    std::unique_ptr<OrganizerDatabase> database_;
};

// Walks the ids 1..count in a stride that visits every row, so that no cache of the last
// position helps.
std::int32_t nextId(std::int64_t& position, std::int64_t count) {
    position = (position + 7919) % count;
    return static_cast<std::int32_t>(position + 1);
}

// Stores a pair per iteration, each its own transaction or grouped as a run groups them.
void storePairs(benchmark::State& state, bool grouped) {
    const std::int64_t count = state.range(0);
    PairedOrganizer organizer(count);
    common::DateTime now = 46000.0;
    MappingTable mapping(organizer.database(), kDevice, [&now] { return now += 1e-6; });
    // The first pair of a stage opens the two queries; the loop measures every later one.
    mapping.StorePair(RecordKind::Tasks, 100001, 1, SyncDirection::ToDevice);

    std::int64_t position = 0;
    db::RecordGroup group(organizer.database().ADOConnection1);
    for (auto _ : state) {
        const std::int32_t recId = nextId(position, count);
        auto store = [&] {
            mapping.StorePair(RecordKind::Tasks, 100000 + recId, recId, SyncDirection::ToDevice);
        };
        if (grouped) {
            group.write(store);
        } else {
            store();
        }
    }
    group.finish();
    state.SetItemsProcessed(state.iterations());
    state.counters["rows"] = static_cast<double>(count);
}

void StorePairPerRecord(benchmark::State& state) {
    storePairs(state, false);
}

void StorePairGrouped(benchmark::State& state) {
    storePairs(state, true);
}

void LocatePerRecord(benchmark::State& state) {
    const std::int64_t count = state.range(0);
    PairedOrganizer organizer(count);
    db::Query& pairs = organizer.database().q_sync_data;
    pairs.setText("select * from sync_data where rec_type = 1");
    pairs.open();

    std::int64_t position = 0;
    for (auto _ : state) {
        const std::int32_t recId = nextId(position, count);
        benchmark::DoNotOptimize(pairs.locate("qy_rec_id", std::int64_t{recId}));
    }
    state.SetItemsProcessed(state.iterations());
    state.counters["rows"] = static_cast<double>(count);
}

}  // namespace

BENCHMARK(StorePairPerRecord)->Arg(100)->Arg(1'000)->Arg(10'000);
BENCHMARK(StorePairGrouped)->Arg(100)->Arg(1'000)->Arg(10'000);
BENCHMARK(LocatePerRecord)->Arg(100)->Arg(1'000)->Arg(10'000);

BENCHMARK_MAIN();
