#include "sync/Stage.h"

#include <algorithm>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "common/ConversionError.h"
#include "devicelink/DeviceSenders.h"
#include "organizerdb/LoadProgress.h"
#include "organizerdb/RowStamp.h"
#include "platform/db/RecordGroup.h"
#include "platform/db/Transaction.h"
#include "sync/EquivalencePass.h"

namespace {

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

// Takes out of `pass` the records whose pair the rows name, when `applies` holds for the row,
// and answers them in the pass's order.
template <typename Record, typename Applies>
std::vector<Record*> removePaired(std::vector<Record*>& pass, const std::vector<MappingRow>& rows,
                                  Applies applies) {
    std::unordered_set<std::int32_t> ids;
    for (const MappingRow& row : rows) {
        if (applies(row)) {
            ids.insert(row.id);
        }
    }
    std::vector<Record*> removed;
    if (!ids.empty()) {
        std::erase_if(pass, [&](Record* record) {
            if (!ids.contains(record->recId)) {
                return false;
            }
            removed.push_back(record);
            return true;
        });
    }
    return removed;
}

// The words of a plan's reasons for the two sides.
constexpr std::string_view kOnOrganizer = "Quillery";
constexpr std::string_view kOnHandheld = "the Pocket PC";

template <typename Record>
class StageRun {
public:
    StageRun(StageKind<Record>& kind, StageContext& context) : kind_(kind), context_(context) {}

    StageOutcome run() {
        const win::Reporter& reporter = context_.reporter;
        const std::string label{kindLabel(kind_.kind())};
        const StageOutcome ended = kindEntry(kind_.kind()).unlistedEndsRun
                                       ? StageOutcome::RunEnded
                                       : StageOutcome::StageEnded;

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
        unread_.insert(loaded->unread.begin(), loaded->unread.end());
        context_.failures.items += unread_.size();
        reporter.log.appendLine("Loading " + label + " from Quillery...");
        RecordList<Record> organizerList = kind_.loadOrganizer();

        device_ = pointersOf(deviceList);
        organizer_ = pointersOf(organizerList);
        for (const Record* item : device_) {
            itemByOid_.emplace(item->oid, item);
        }
        for (const Record* record : organizer_) {
            recordById_.emplace(record->recId, record);
        }
        // An item that could not be read is still on the handheld: its pairs stay.
        std::vector<std::int32_t> deviceOids = oidsOf(device_);
        deviceOids.insert(deviceOids.end(), loaded->unread.begin(), loaded->unread.end());
        planPruned(context_.mapping.PruneMappings(kind_.kind(), deviceOids, recIdsOf(organizer_)));
        context_.mapping.FillPairedIds(kind_.kind(), deviceList, organizerList);
        planUnread(loaded->unread);
        shareReadStamps();
        setAsideWhatCannotTravel();
        // Nothing is decided about a record whose counterpart could not be read.
        std::erase_if(organizer_, [&](const Record* record) {
            return record->oid != 0 && unread_.contains(record->oid);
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
        // A comparison that failed takes its two records out of this run.
        dropFailed();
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
    // An action on `record` (either side's: its `recId` and `oid` are the two ids), with the
    // ids it has now.
    PlannedAction action(ActionType type, ActionSide to, const Record& record,
                         std::string reason = {}) const {
        PlannedAction planned;
        planned.kind = kind_.kind();
        planned.type = type;
        planned.to = to;
        planned.organizerId = record.recId;
        planned.handheldOid = record.oid;
        planned.title = std::string(titleOf(record));
        planned.reason = std::move(reason);
        return planned;
    }

    void plan(PlannedAction action) {
        if (context_.plan) {
            context_.plan->actions.push_back(std::move(action));
        }
    }

    // A replacement lists the values it changes: `replacing` is the record as it stands on
    // the side written, `by` the record written over it.
    PlannedAction replacement(ActionSide to, const Record& by, const Record* replacing) {
        PlannedAction replace = action(ActionType::Replace, to, by);
        if (context_.plan && context_.listFields && replacing != nullptr) {
            replace.fields = kind_.changes(*replacing, by);
        }
        return replace;
    }

    // The pairs forgotten because an item of theirs is gone, named by what remains of them.
    void planPruned(const std::vector<MappingPair>& pruned) {
        for (const MappingPair& pair : pruned) {
            const auto record = recordById_.find(pair.qyRecId);
            const auto item = itemByOid_.find(pair.devRecId);
            const bool recordGone = record == recordById_.end();
            const bool itemGone = item == itemByOid_.end();
            PlannedAction prune;
            prune.kind = kind_.kind();
            prune.type = ActionType::Prune;
            prune.to = itemGone ? ActionSide::Handheld : ActionSide::Organizer;
            prune.organizerId = pair.qyRecId;
            prune.handheldOid = pair.devRecId;
            if (!recordGone) {
                prune.title = std::string(titleOf(*record->second));
            } else if (!itemGone) {
                prune.title = std::string(titleOf(*item->second));
            }
            prune.reason = recordGone && itemGone ? "gone from both sides"
                           : itemGone             ? "gone from " + std::string(kOnHandheld)
                                                  : "gone from " + std::string(kOnOrganizer);
            plan(std::move(prune));
        }
    }

    // Items the handheld listed but could not give, named by their paired record if any.
    void planUnread(const std::vector<common::Oid>& unread) {
        if (!context_.plan) {
            return;
        }
        std::unordered_map<std::int32_t, const Record*> pairedByOid;
        for (const Record* record : organizer_) {
            if (record->oid != 0) {
                pairedByOid.emplace(record->oid, record);
            }
        }
        for (const common::Oid oid : unread) {
            PlannedAction leave;
            leave.kind = kind_.kind();
            leave.type = ActionType::Leave;
            leave.to = ActionSide::Handheld;
            leave.handheldOid = oid;
            if (const auto paired = pairedByOid.find(leave.handheldOid);
                paired != pairedByOid.end()) {
                leave.organizerId = paired->second->recId;
                leave.title = std::string(titleOf(*paired->second));
            }
            leave.reason = "could not be read from " + std::string(kOnHandheld);
            plan(std::move(leave));
        }
    }

    // The kind's test. Two that had no pair and are found equivalent get one stored, so that
    // the next run knows them as a pair rather than testing them again.
    bool equivalent(Record* organizerRecord, Record* deviceItem, SyncDirection direction) {
        const bool unpaired = organizerRecord->oid == 0 && deviceItem->recId == 0;
        if (context_.equivalenceTests) {
            ++*context_.equivalenceTests;
        }
        if (failed_.contains(organizerRecord) || failed_.contains(deviceItem)) {
            return false;
        }
        bool same = false;
        try {
            same = kind_.equivalent(*organizerRecord, *deviceItem);
        } catch (const common::ConversionError& error) {
            // Neither can be compared, so neither is written nor deleted in this run.
            fail(organizerRecord, PassSide::Organizer, error.what());
            fail(deviceItem, PassSide::Device, error.what());
            return false;
        }
        if (!same) {
            return false;
        }
        if (unpaired) {
            equivalentPairs_.push_back({organizerRecord, direction});
        }
        return true;
    }

    // The pairs go into the plan once they are stored (in a dry run, as they would be).
    void storeEquivalentPairs() {
        if (!context_.dryRun) {
            db::RecordGroup group(context_.connection);
            for (const auto& [record, direction] : equivalentPairs_) {
                storePair(group, *record, direction);
            }
            group.finish();
        }
        for (const auto& pair : equivalentPairs_) {
            plan(action(ActionType::Pair, ActionSide::Organizer, *pair.first));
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
            const std::vector<Record*> kept = removePaired(
                inbound_, context_.mapping.SelectChangedSinceSync(kind_.kind(), oidsOf(inbound_)),
                [](const MappingRow& row) { return row.syncDate < row.modified; });
            // The table keeps no stamp of the handheld's side, so an item kept out this way
            // may or may not have been edited there; the reason says only what is known.
            const std::string why = "the record in " + std::string(kOnOrganizer) +
                                    " changed since the last synchronization; " +
                                    std::string(kOnOrganizer) + "'s version is kept";
            for (const Record* item : kept) {
                plan(action(ActionType::Leave, ActionSide::Organizer, *item, why));
            }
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
                plan(inboundAction(*item));
            }
        } else if (!inbound_.empty()) {
            kind_.openForWriting();
            db::RecordGroup group(context_.connection);
            for (std::size_t k = 0; k < inbound_.size(); ++k) {
                writeIntoOrganizer(group, *inbound_[k], label);
                LoadProgress{reporter.bar, reporter.pump}.after(k, inbound_.size());
            }
            group.finish();
        }

        if (context_.deleteRecords && context_.direction == SyncDirection::ToOrganizer &&
            mayDelete(label)) {
            deleteUnmatchedInOrganizer();
        }
    }

    // Writing a handheld item into the organizer: a new row, or the paired row replaced.
    PlannedAction inboundAction(const Record& item) {
        if (item.recId == 0) {
            return action(ActionType::Add, ActionSide::Organizer, item);
        }
        const auto row = recordById_.find(item.recId);
        return replacement(ActionSide::Organizer, item,
                           row != recordById_.end() ? row->second : nullptr);
    }

    // The record and its pair, whole or not at all, in the same group; and only over a row
    // that is as the stage read it, checked in the write's own transaction, so that an edit
    // the person made in the organizer since then is not overwritten (the next run decides
    // again). A value the organizer cannot take fails this record alone.
    void writeIntoOrganizer(db::RecordGroup& group, Record& item, const std::string& label) {
        PlannedAction write = inboundAction(item);
        bool changed = false;
        try {
            group.write([&] {
                if (item.recId != 0 && !sameRow(item.asRead, kind_.currentRow(item.recId))) {
                    changed = true;
                    return;
                }
                kind_.save(item);
                context_.mapping.StorePair(kind_.kind(), item, SyncDirection::ToOrganizer);
            });
        } catch (const common::ConversionError& error) {
            reportNotWritten(item, label, error.what());
            return;
        }
        if (changed) {
            reportNotWritten(item, label, "the record was changed in Quillery during the run");
            return;
        }
        plan(std::move(write));
    }

    void reportNotWritten(const Record& item, const std::string& label, std::string_view why) {
        ++context_.failures.items;
        plan(action(ActionType::Leave, ActionSide::Organizer, item, std::string(why)));
        context_.reporter.log.appendLine(
            "Could not write " + label + " item " + std::to_string(item.oid) + " \"" +
            std::string(titleOf(item)) + "\" to Quillery: " + std::string(why));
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
        std::vector<const Record*> deleted;
        for (const Record* record : organizer_) {
            if (!deviceOids.contains(record->oid) && !writtenIds.contains(record->recId)) {
                ids.push_back(record->recId);
                deleted.push_back(record);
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
        for (const Record* record : deleted) {
            plan(action(ActionType::Delete, ActionSide::Organizer, *record,
                        "not on " + std::string(kOnHandheld)));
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
        // A record the handheld would not give back as it went fails alone, before anything
        // of it is sent.
        for (Record* record : outbound_) {
            if (std::optional<std::string> why = kind_.whyCannotSend(*record)) {
                fail(record, PassSide::Organizer, *why);
            }
        }
        dropFailed();
        if (context_.dryRun) {
            for (const Record* record : outbound_) {
                ++(record->oid == 0 ? context_.dryRun->addedToDevice
                                    : context_.dryRun->replacedOnDevice);
                plan(outboundAction(*record));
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
                // Decided before the send, which gives each record stored its new OID.
                std::vector<PlannedAction> sending;
                if (context_.plan) {
                    for (const Record* record : part) {
                        sending.push_back(outboundAction(*record));
                    }
                }
                const std::vector<bool> stored = send(part);
                for (std::size_t k = 0; k < part.size(); ++k) {
                    if (k < stored.size() && stored[k]) {
                        storePair(group, *part[k], SyncDirection::ToDevice);
                        if (context_.plan) {
                            plan(std::move(sending[k]));
                        }
                    } else {
                        ++context_.failures.items;
                        if (context_.plan) {
                            sending[k].type = ActionType::Leave;
                            sending[k].fields.clear();
                            sending[k].reason = "not stored on " + std::string(kOnHandheld);
                            plan(std::move(sending[k]));
                        }
                    }
                    LoadProgress{reporter.bar, reporter.pump}.after(first + k, records.size());
                }
            }
            group.finish();
        }

        if (context_.deleteRecords && context_.direction == SyncDirection::ToDevice &&
            mayDelete(label)) {
            deleteUnmatchedOnDevice();
        }
    }

    // Sending an organizer record to the handheld: a new item, or the paired item replaced.
    PlannedAction outboundAction(const Record& record) {
        if (record.oid == 0) {
            return action(ActionType::Add, ActionSide::Handheld, record);
        }
        const auto item = itemByOid_.find(record.oid);
        return replacement(ActionSide::Handheld, record,
                           item != itemByOid_.end() ? item->second : nullptr);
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
            const std::string reason = "not in " + std::string(kOnOrganizer);
            if (context_.dryRun) {
                ++context_.dryRun->deletedFromDevice;
            } else if (!deleteDeviceItem(context_.link, kind_.kind(), item->oid)) {
                ++context_.failures.items;
                plan(action(ActionType::Leave, ActionSide::Handheld, *item,
                            "could not be deleted from " + std::string(kOnHandheld)));
                continue;
            }
            plan(action(ActionType::Delete, ActionSide::Handheld, *item, reason));
        }
    }

    // The records go out together; a value that cannot be put in a document fails its own
    // record, and the others of the part go one by one so that the failure stays alone.
    std::vector<bool> send(std::span<Record* const> part) {
        try {
            return kind_.send(part);
        } catch (const common::ConversionError&) {
        }
        std::vector<bool> stored;
        stored.reserve(part.size());
        for (Record* record : part) {
            try {
                stored.push_back(kind_.send(std::span<Record* const>(&record, 1)).front());
            } catch (const common::ConversionError& error) {
                context_.reporter.log.appendLine(
                    "Could not write " + std::string(kindLabel(kind_.kind())) + " record " +
                    std::to_string(record->recId) + " \"" + std::string(titleOf(*record)) +
                    "\" to the device: " + error.what());
                stored.push_back(false);
            }
        }
        return stored;
    }

    // Each side's record learns what its counterpart looked like when read: an item written
    // into the organizer carries the stamp of the row it replaces, and a record sent to the
    // handheld the content of the item it replaces.
    void shareReadStamps() {
        std::unordered_map<std::int32_t, const Record*> rowById;
        for (const Record* record : organizer_) {
            rowById.emplace(record->recId, record);
        }
        std::unordered_map<std::int32_t, const Record*> itemByOid;
        for (const Record* item : device_) {
            itemByOid.emplace(item->oid, item);
        }
        for (Record* item : device_) {
            const auto row = item->recId != 0 ? rowById.find(item->recId) : rowById.end();
            if (row != rowById.end()) {
                item->asRead.rowRead = row->second->asRead.rowRead;
                item->asRead.rowModified = row->second->asRead.rowModified;
                item->asRead.rowHash = row->second->asRead.rowHash;
            }
        }
        for (Record* record : organizer_) {
            const auto item = record->oid != 0 ? itemByOid.find(record->oid) : itemByOid.end();
            if (item != itemByOid.end()) {
                record->asRead.deviceHash = item->second->asRead.deviceHash;
            }
        }
    }

    // A record holding a value the other side cannot take fails alone, with one line naming
    // it and why; it and its counterpart are left as they are, and its pair is kept.
    void setAsideWhatCannotTravel() {
        for (Record* item : device_) {
            if (std::optional<std::string> why = kind_.whyCannotTravel(*item)) {
                fail(item, PassSide::Device, *why);
            }
        }
        for (Record* record : organizer_) {
            if (std::optional<std::string> why = kind_.whyCannotTravel(*record)) {
                fail(record, PassSide::Organizer, *why);
            }
        }
        dropFailed();
    }

    void fail(Record* record, PassSide side, std::string_view why) {
        if (!failed_.insert(record).second) {
            return;
        }
        ++context_.failures.items;
        const bool onDevice = side == PassSide::Device;
        plan(action(ActionType::Leave, onDevice ? ActionSide::Handheld : ActionSide::Organizer,
                    *record, std::string(why)));
        context_.reporter.log.appendLine(
            "Could not synchronize " + std::string(kindLabel(kind_.kind())) +
            (onDevice ? " item " + std::to_string(record->oid)
                      : " record " + std::to_string(record->recId)) +
            " \"" + std::string(titleOf(*record)) + "\": " + std::string(why));
        if (onDevice) {
            failedOids_.insert(record->oid);
            if (record->recId != 0) {
                failedRecIds_.insert(record->recId);
            }
        } else {
            failedRecIds_.insert(record->recId);
            if (record->oid != 0) {
                failedOids_.insert(record->oid);
            }
        }
    }

    // Takes the failed records and their counterparts out of every list the stage decides
    // from.
    void dropFailed() {
        if (failed_.empty()) {
            return;
        }
        const auto failedItem = [&](const Record* item) {
            return failed_.contains(item) || failedOids_.contains(item->oid) ||
                   (item->recId != 0 && failedRecIds_.contains(item->recId));
        };
        const auto failedRecord = [&](const Record* record) {
            return failed_.contains(record) || failedRecIds_.contains(record->recId) ||
                   (record->oid != 0 && failedOids_.contains(record->oid));
        };
        std::erase_if(device_, failedItem);
        std::erase_if(organizer_, failedRecord);
        std::erase_if(inbound_, failedItem);
        std::erase_if(outbound_, failedRecord);
        std::erase_if(equivalentPairs_, [&](const auto& pair) { return failedRecord(pair.first); });
    }

    // A kind deletes only when it read every item of both sides and set none aside: an item
    // it could not read or compare may be the very counterpart of what it would delete.
    bool mayDelete(const std::string& label) {
        const std::size_t missing = unread_.size() + failed_.size();
        if (missing == 0) {
            return true;
        }
        context_.reporter.log.appendLine(
            "Nothing deleted in " + label + ": " + std::to_string(missing) +
            (missing == 1 ? " item was" : " items were") + " not read or not synchronized");
        return false;
    }

    StageKind<Record>& kind_;
    StageContext& context_;
    std::vector<Record*> device_;
    std::vector<Record*> organizer_;
    std::vector<Record*> inbound_;
    std::vector<Record*> outbound_;
    std::vector<std::pair<Record*, SyncDirection>> equivalentPairs_;
    std::unordered_set<std::int32_t> unread_;
    // Every item and record as read, by its own id: what a replacement writes over.
    std::unordered_map<std::int32_t, const Record*> itemByOid_;
    std::unordered_map<std::int32_t, const Record*> recordById_;
    // Records set aside in this run, and the identifiers by which their counterparts are known.
    std::unordered_set<const Record*> failed_;
    std::unordered_set<std::int32_t> failedOids_;
    std::unordered_set<std::int32_t> failedRecIds_;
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
