#pragma once
// What a stage needs from one kind of data: its loaders on both sides, its equivalence test,
// its writer into the organizer with the working query and statement it writes through, its
// delete operation there, and its send operation to the handheld. The stage algorithm is the
// same for every kind; each kind fills in this interface once.

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

#include "convert/Kinds.h"
#include "convert/Records.h"
#include "platform/db/Query.h"

template <typename Record>
class StageKind {
public:
    virtual ~StageKind() = default;

    virtual RecordKind kind() const = 0;

    // Every handheld item; none when the handheld could not give them (already reported).
    virtual std::optional<RecordList<Record>> loadDevice() = 0;
    // Every organizer record.
    virtual RecordList<Record> loadOrganizer() = 0;

    // The kind's equivalence test: organizer record first, handheld item second.
    virtual bool equivalent(Record& organizerRecord, Record& deviceItem) = 0;

    // The query the inbound writer writes through, and the statement it is opened on.
    virtual db::Query& workingQuery() = 0;
    virtual std::string_view inboundStatement() const = 0;
    // Writes a handheld item into the organizer and gives it the row's id.
    virtual void save(Record& item, db::Query& query) = 0;
    // Deletes these organizer records with their attachments.
    virtual void deleteRows(std::span<const std::int32_t> ids) = 0;

    // Writes an organizer record to the handheld and gives it the handheld's OID.
    virtual void send(Record& record) = 0;
};
