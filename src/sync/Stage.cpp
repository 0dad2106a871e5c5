#include "sync/Stage.h"

#include <algorithm>
#include <string>
#include <unordered_set>
#include <vector>

#include "devicelink/DeviceSenders.h"

namespace {

// A loop over records moves the bar to k x 100 / n after the record at position k of n,
// never to 100, and lets the window repaint.
void afterRecord(const win::Reporter& reporter, std::size_t position, std::size_t count) {
    reporter.bar.setPosition(static_cast<int>(position * 100 / count));
    reporter.pump.processMessages();
}

template <typename Record>
std::vector<std::int32_t> oidsOf(const std::vector<Record*>& records) {
    std::vector<std::int32_t> oids;
    oids.reserve(records.size());
    for (const Record* record : records) {
        oids.push_back(record->oid);
    }
    return oids;
}

template <typename Record>
std::vector<std::int32_t> recIdsOf(const std::vector<Record*>& records) {
    std::vector<std::int32_t> ids;
    ids.reserve(records.size());
    for (const Record* record : records) {
        ids.push_back(record->recId);
    }
    return ids;
}

template <typename Record>
std::vector<Record*> pointersOf(const RecordList<Record>& list) {
    std::vector<Record*> records;
    records.reserve(list.size());
    for (const auto& record : list) {
        records.push_back(record.get());
    }
    return records;
}

// The records of `from` that are equivalent to none of `among`, in order. The first
// equivalent partner ends the search for a record; the test has paired the two.
template <typename Record, typename Test>
std::vector<Record*> withoutEquivalent(const std::vector<Record*>& from,
                                       const std::vector<Record*>& among, Test equivalent) {
    std::vector<Record*> unmatched;
    for (Record* record : from) {
        bool found = std::any_of(among.begin(), among.end(),
                                 [&](Record* other) { return equivalent(record, other); });
        if (!found) {
            unmatched.push_back(record);
        }
    }
    return unmatched;
}

// Takes out of `pass` the records whose pair the rows name, when `applies` holds for the row.
template <typename Record, typename Applies>
void removePaired(std::vector<Record*>& pass, const std::vector<MappingRow>& rows,
                  Applies applies) {
    for (const MappingRow& row : rows) {
        if (!applies(row)) {
            continue;
        }
        std::erase_if(pass, [&](const Record* record) { return record->recId == row.id; });
    }
}

template <typename Record>
class StageRun {
public:
    StageRun(StageKind<Record>& kind, StageContext& context) : kind_(kind), context_(context) {}

    StageOutcome run() {
        const win::Reporter& reporter = context_.reporter;
        const std::string label{kindLabel(kind_.kind())};

        reporter.log.appendLine("Loading " + label + " from device...");
        std::optional<RecordList<Record>> loaded = kind_.loadDevice();
        if (!loaded) {
            return kind_.kind() == RecordKind::Tasks ? StageOutcome::RunEnded
                                                     : StageOutcome::StageEnded;
        }
        RecordList<Record> deviceList = std::move(*loaded);
        reporter.log.appendLine("Loading " + label + " from Quillery...");
        RecordList<Record> organizerList = kind_.loadOrganizer();

        device_ = pointersOf(deviceList);
        organizer_ = pointersOf(organizerList);
        context_.mapping.PruneMappings(kind_.kind(), oidsOf(device_), recIdsOf(organizer_));
        context_.mapping.FillPairedIds(kind_.kind(), deviceList, organizerList);

        if (context_.direction != SyncDirection::ToDevice) {
            inboundPass(label);
        }
        if (context_.direction != SyncDirection::ToOrganizer) {
            outboundPass(label);
        }
        if (!context_.dryRun) {
            for (Record* item : inbound_) {
                context_.mapping.StorePair(kind_.kind(), *item, SyncDirection::ToOrganizer);
            }
            for (Record* record : outbound_) {
                context_.mapping.StorePair(kind_.kind(), *record, SyncDirection::ToDevice);
            }
        }
        reporter.bar.setPosition(0);
        return StageOutcome::Completed;
    }

private:
    bool equivalent(Record* organizerRecord, Record* deviceItem) {
        return kind_.equivalent(*organizerRecord, *deviceItem);
    }

    void inboundPass(const std::string& label) {
        inbound_ = withoutEquivalent(device_, organizer_, [this](Record* item, Record* record) {
            return equivalent(record, item);
        });
        if (context_.direction == SyncDirection::Both && !inbound_.empty()) {
            // Conflict: the organizer's record changed after the pair was last written, so
            // its version wins over the handheld's.
            removePaired(inbound_,
                         context_.mapping.SelectChangedSinceSync(kind_.kind(), oidsOf(inbound_)),
                         [](const MappingRow& row) { return row.syncDate < row.modified; });
        }

        const win::Reporter& reporter = context_.reporter;
        reporter.log.appendLine("Writing " + label + " to Quillery...");
        reporter.bar.setPosition(0);
        if (context_.dryRun) {
            for (const Record* item : inbound_) {
                ++(item->recId == 0 ? context_.dryRun->addedToOrganizer
                                    : context_.dryRun->replacedInOrganizer);
            }
        } else {
            db::Query& query = kind_.workingQuery();
            query.close();
            query.setText(std::string(kind_.inboundStatement()));
            query.setParameters({});
            query.open();
            for (std::size_t k = 0; k < inbound_.size(); ++k) {
                kind_.save(*inbound_[k], query);
                afterRecord(reporter, k, inbound_.size());
            }
        }

        if (context_.deleteRecords && context_.direction == SyncDirection::ToOrganizer) {
            deleteUnmatchedInOrganizer();
        }
    }

    // Organizer records that correspond to no handheld item, by OID, and to no item just
    // written over them, by id.
    void deleteUnmatchedInOrganizer() {
        std::unordered_set<std::int32_t> deviceOids;
        for (const Record* item : device_) {
            deviceOids.insert(item->oid);
        }
        std::unordered_set<std::int32_t> writtenIds;
        for (const Record* item : inbound_) {
            writtenIds.insert(item->recId);
        }
        std::vector<std::int32_t> ids;
        for (const Record* record : organizer_) {
            if (!deviceOids.contains(record->oid) && !writtenIds.contains(record->recId)) {
                ids.push_back(record->recId);
            }
        }
        if (ids.empty()) {
            return;
        }
        if (context_.dryRun) {
            context_.dryRun->deletedFromOrganizer += ids.size();
        } else {
            kind_.deleteRows(ids);
        }
    }

    void outboundPass(const std::string& label) {
        outbound_ = withoutEquivalent(organizer_, device_, [this](Record* record, Record* item) {
            return equivalent(record, item);
        });
        if (!outbound_.empty()) {
            // Unchanged: the organizer's record has not changed since the pair was last
            // written, so the handheld's version stands.
            removePaired(
                outbound_,
                context_.mapping.SelectUnchangedSinceSync(kind_.kind(), recIdsOf(outbound_)),
                [](const MappingRow& row) { return row.syncDate > row.modified; });
        }

        const win::Reporter& reporter = context_.reporter;
        kind_.workingQuery().close();
        reporter.log.appendLine("Writing " + label + " to Device...");
        reporter.bar.setPosition(0);
        if (context_.dryRun) {
            for (const Record* record : outbound_) {
                ++(record->oid == 0 ? context_.dryRun->addedToDevice
                                    : context_.dryRun->replacedOnDevice);
            }
        } else {
            for (std::size_t k = 0; k < outbound_.size(); ++k) {
                kind_.send(*outbound_[k]);
                afterRecord(reporter, k, outbound_.size());
            }
        }

        if (context_.deleteRecords && context_.direction == SyncDirection::ToDevice) {
            deleteUnmatchedOnDevice();
        }
    }

    // Handheld items that correspond to no organizer record and to no record just sent, by
    // OID.
    void deleteUnmatchedOnDevice() {
        std::unordered_set<std::int32_t> organizerOids;
        for (const Record* record : organizer_) {
            organizerOids.insert(record->oid);
        }
        for (const Record* record : outbound_) {
            organizerOids.insert(record->oid);
        }
        for (const Record* item : device_) {
            if (organizerOids.contains(item->oid)) {
                continue;
            }
            if (context_.dryRun) {
                ++context_.dryRun->deletedFromDevice;
            } else {
                deleteDeviceItem(context_.link, kind_.kind(), item->oid);
            }
        }
    }

    StageKind<Record>& kind_;
    StageContext& context_;
    std::vector<Record*> device_;
    std::vector<Record*> organizer_;
    std::vector<Record*> inbound_;
    std::vector<Record*> outbound_;
};

}  // namespace

template <typename Record>
StageOutcome runStage(StageKind<Record>& kind, StageContext& context) {
    return StageRun<Record>(kind, context).run();
}

template StageOutcome runStage(StageKind<xNoteData>&, StageContext&);
template StageOutcome runStage(StageKind<xTaskData>&, StageContext&);
template StageOutcome runStage(StageKind<xAppointmentData>&, StageContext&);
template StageOutcome runStage(StageKind<xAddrBookData>&, StageContext&);
