#include "sync/Stage.h"

#include <algorithm>
#include <optional>
#include <span>
#include <string>
#include <unordered_set>
#include <utility>
#include <vector>

#include "devicelink/DeviceSenders.h"
#include "platform/db/RecordGroup.h"
#include "platform/db/Transaction.h"
#include "sync/EquivalencePass.h"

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

// Takes out of `pass` the records whose pair the rows name, when `applies` holds for the row.
template <typename Record, typename Applies>
void removePaired(std::vector<Record*>& pass, const std::vector<MappingRow>& rows,
                  Applies applies) {
    std::unordered_set<std::int32_t> ids;
    for (const MappingRow& row : rows) {
        if (applies(row)) {
            ids.insert(row.id);
        }
    }
    if (!ids.empty()) {
        std::erase_if(pass, [&](const Record* record) { return ids.contains(record->recId); });
    }
}

template <typename Record>
class StageRun {
public:
    StageRun(StageKind<Record>& kind, StageContext& context) : kind_(kind), context_(context) {}

    StageOutcome run() {
        const win::Reporter& reporter = context_.reporter;
        const std::string label{kindLabel(kind_.kind())};
        const StageOutcome ended =
            kind_.kind() == RecordKind::Tasks ? StageOutcome::RunEnded : StageOutcome::StageEnded;

        if (std::optional<std::string> reason = kind_.cannotRun()) {
            reporter.log.appendLine(*reason);
            context_.failures.kinds.push_back(kind_.kind());
            return StageOutcome::StageEnded;
        }
        reporter.log.appendLine("Loading " + label + " from device...");
        std::optional<DeviceItems<Record>> loaded = kind_.loadDevice();
        if (!loaded) {
            context_.failures.kinds.push_back(kind_.kind());
            return ended;
        }
        RecordList<Record> deviceList = std::move(loaded->records);
        const std::unordered_set<std::int32_t> unread(loaded->unread.begin(), loaded->unread.end());
        context_.failures.items += unread.size();
        reporter.log.appendLine("Loading " + label + " from Quillery...");
        RecordList<Record> organizerList = kind_.loadOrganizer();

        device_ = pointersOf(deviceList);
        organizer_ = pointersOf(organizerList);
        // An item that could not be read is still on the handheld: its pairs stay.
        std::vector<std::int32_t> deviceOids = oidsOf(device_);
        deviceOids.insert(deviceOids.end(), loaded->unread.begin(), loaded->unread.end());
        context_.mapping.PruneMappings(kind_.kind(), deviceOids, recIdsOf(organizer_));
        context_.mapping.FillPairedIds(kind_.kind(), deviceList, organizerList);
        // Nothing is decided about a record whose counterpart could not be read.
        std::erase_if(organizer_, [&](const Record* record) {
            return record->oid != 0 && unread.contains(record->oid);
        });

        // Both passes decide before either writes, so that the pairs the inbound writes
        // store do not change what the outbound rule sees.
        const bool inbound = context_.direction != SyncDirection::ToDevice;
        const bool outbound = context_.direction != SyncDirection::ToOrganizer;
        if (inbound) {
            chooseInbound();
        }
        if (outbound) {
            chooseOutbound();
        }
        storeEquivalentPairs();
        if (inbound) {
            writeInbound(label);
        }
        if (outbound) {
            writeOutbound(label);
        }
        reporter.bar.setPosition(0);
        return StageOutcome::Completed;
    }

private:
    // The kind's test. Two that had no pair and are found equivalent get one stored, so that
    // the next run knows them as a pair rather than testing them again.
    bool equivalent(Record* organizerRecord, Record* deviceItem, SyncDirection direction) {
        const bool unpaired = organizerRecord->oid == 0 && deviceItem->recId == 0;
        if (context_.equivalenceTests) {
            ++*context_.equivalenceTests;
        }
        if (!kind_.equivalent(*organizerRecord, *deviceItem)) {
            return false;
        }
        if (unpaired) {
            equivalentPairs_.push_back({organizerRecord, direction});
        }
        return true;
    }

    void storeEquivalentPairs() {
        if (!context_.dryRun) {
            db::RecordGroup group(context_.connection);
            for (const auto& [record, direction] : equivalentPairs_) {
                storePair(group, *record, direction);
            }
            group.finish();
        }
        equivalentPairs_.clear();
    }

    void storePair(db::RecordGroup& group, const Record& record, SyncDirection direction) {
        group.write([&] { context_.mapping.StorePair(kind_.kind(), record, direction); });
    }

    void chooseInbound() {
        inbound_ = withoutEquivalent(
            device_, organizer_, PassSide::Device, [this](Record* item, Record* record) {
                return equivalent(record, item, SyncDirection::ToOrganizer);
            });
        if (context_.direction == SyncDirection::Both && !inbound_.empty()) {
            // Conflict: the organizer's record changed after the pair was last written, so
            // its version wins over the handheld's.
            removePaired(inbound_,
                         context_.mapping.SelectChangedSinceSync(kind_.kind(), oidsOf(inbound_)),
                         [](const MappingRow& row) { return row.syncDate < row.modified; });
        }
    }

    void writeInbound(const std::string& label) {
        const win::Reporter& reporter = context_.reporter;
        reporter.log.appendLine("Writing " + label + " to Quillery...");
        reporter.bar.setPosition(0);
        if (context_.dryRun) {
            for (const Record* item : inbound_) {
                ++(item->recId == 0 ? context_.dryRun->addedToOrganizer
                                    : context_.dryRun->replacedInOrganizer);
            }
        } else if (!inbound_.empty()) {
            kind_.openForWriting();
            db::RecordGroup group(context_.connection);
            for (std::size_t k = 0; k < inbound_.size(); ++k) {
                // The record and its pair, whole or not at all, in the same group.
                group.write([&] {
                    kind_.save(*inbound_[k]);
                    context_.mapping.StorePair(kind_.kind(), *inbound_[k],
                                               SyncDirection::ToOrganizer);
                });
                afterRecord(reporter, k, inbound_.size());
            }
            group.finish();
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
            db::Transaction transaction(context_.connection);
            kind_.deleteRows(ids);
            transaction.commit();
        }
    }

    void chooseOutbound() {
        outbound_ = withoutEquivalent(organizer_, device_, PassSide::Organizer,
                                      [this](Record* record, Record* item) {
                                          return equivalent(record, item, SyncDirection::ToDevice);
                                      });
        if (!outbound_.empty()) {
            // Unchanged: the organizer's record has not changed since the pair was last
            // written, so the handheld's version stands.
            removePaired(
                outbound_,
                context_.mapping.SelectUnchangedSinceSync(kind_.kind(), recIdsOf(outbound_)),
                [](const MappingRow& row) { return row.syncDate > row.modified; });
        }
    }

    void writeOutbound(const std::string& label) {
        const win::Reporter& reporter = context_.reporter;
        reporter.log.appendLine("Writing " + label + " to Device...");
        reporter.bar.setPosition(0);
        if (context_.dryRun) {
            for (const Record* record : outbound_) {
                ++(record->oid == 0 ? context_.dryRun->addedToDevice
                                    : context_.dryRun->replacedOnDevice);
            }
        } else {
            // Records go out a group's worth at a time (the handheld takes many per call),
            // and their pairs follow into one group, so that a run that ends in between loses
            // at most the pairs of that group, which the next run finds again by equivalence.
            db::RecordGroup group(context_.connection);
            const std::span<Record* const> records(outbound_);
            for (std::size_t first = 0; first < records.size();
                 first += db::RecordGroup::kRecords) {
                const std::span<Record* const> part = records.subspan(
                    first, std::min(db::RecordGroup::kRecords, records.size() - first));
                const std::vector<bool> stored = kind_.send(part);
                for (std::size_t k = 0; k < part.size(); ++k) {
                    if (k < stored.size() && stored[k]) {
                        storePair(group, *part[k], SyncDirection::ToDevice);
                    } else {
                        ++context_.failures.items;
                    }
                    afterRecord(reporter, first + k, records.size());
                }
            }
            group.finish();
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
            } else if (!deleteDeviceItem(context_.link, kind_.kind(), item->oid)) {
                ++context_.failures.items;
            }
        }
    }

    StageKind<Record>& kind_;
    StageContext& context_;
    std::vector<Record*> device_;
    std::vector<Record*> organizer_;
    std::vector<Record*> inbound_;
    std::vector<Record*> outbound_;
    std::vector<std::pair<Record*, SyncDirection>> equivalentPairs_;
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
