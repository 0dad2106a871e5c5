#pragma once
// What a stage needs from one kind of data: its loaders on both sides, its equivalence test,
// its writer into the organizer (the store opens the query it writes through), its delete
// operation there, and its send operation to the handheld. The stage algorithm is the same
// for every kind; each kind fills in this interface once.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "convert/Kinds.h"
#include "convert/Records.h"
#include "devicelink/DeviceLoaders.h"
#include "sync/RunPlan.h"

template <typename Record>
class StageKind {
public:
    virtual ~StageKind() = default;

    virtual RecordKind kind() const = 0;

    // Why the kind cannot take part in this run (the log line that says so), or none.
    virtual std::optional<std::string> cannotRun() { return std::nullopt; }

    // Every handheld item the handheld could give; none when it could not list them
    // (already reported).
    virtual std::optional<DeviceItems<Record>> loadDevice() = 0;
    // Every organizer record, read now, each with the stamp of its row.
    virtual RecordList<Record> loadOrganizer() = 0;
    // The stamp of the organizer row of `recId` as it is now; none when it is gone.
    virtual std::optional<ReadStamp> currentRow(std::int32_t recId) = 0;

    // Why the record, read from either side, cannot be carried to the other (a value out of
    // the other side's range, a pattern that cannot be followed), or none.
    virtual std::optional<std::string> whyCannotTravel(Record& record) {
        (void)record;
        return std::nullopt;
    }
    // Why the organizer record, about to be sent, would not come back from the handheld as
    // it went (a series the handheld's own reader reads otherwise), or none. Asked only of
    // the records a run sends, and in a dry run of those it would send.
    virtual std::optional<std::string> whyCannotSend(Record& record) {
        (void)record;
        return std::nullopt;
    }

    // The values that writing `after` over `before` changes, by the names a person knows
    // (RecordFields.h).
    virtual std::vector<FieldChange> changes(const Record& before, const Record& after) = 0;

    // The kind's equivalence test: organizer record first, handheld item second.
    virtual bool equivalent(Record& organizerRecord, Record& deviceItem) = 0;

    // Prepares the writer, once before the first item written into the organizer.
    virtual void openForWriting() = 0;
    // Writes a handheld item into the organizer and gives it the row's id.
    virtual void save(Record& item) = 0;
    // Deletes these organizer records with their attachments.
    virtual void deleteRows(std::span<const std::int32_t> ids) = 0;

    // Writes organizer records to the handheld, in order, and gives each one it stored the
    // handheld's OID; answers for each whether it was stored (a failure is in the log). The
    // kinds that can send many records in one call do.
    virtual std::vector<bool> send(std::span<Record* const> records) = 0;
};
