#pragma once
// Writing records to the handheld: the kind's document built with the run's document
// manager and sent to the kind's write export, one record per call or many per call through
// the kind's batch write. Every send answers whether the handheld stored the record: true
// with the record's `oid` set to the OID the handheld answered, false with the record as it
// was and one line in the log naming the kind and the record. A write counts only when its
// export succeeded and answered the four bytes of an OID (for a batch, its record's result
// succeeded).
//
// A write over a handheld item that a load read (a record with an OID and a nonzero
// `asRead.deviceHash`) carries the item's hash as read, in a "ReadHash" child the device
// library checks in the write's transaction before it changes or removes anything: an item
// changed or deleted on the handheld since is left as it is, the write answers
// common::E_ITEM_CHANGED, and the send answers false with its log line (the record is not
// synchronized this run; the next run decides again). A library that does not know the
// element writes as it always has.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "cebridge/xml/XMLMgr.h"
#include "common/Wire.h"
#include "convert/ContactDocument.h"
#include "convert/Kinds.h"
#include "convert/Records.h"
#include "devicelink/DeviceLink.h"
#include "platform/richink/InkConverter.h"

// Updates the handheld's contact of the record's OID, or adds one.
bool sendContact(DeviceLink& link, CXMLMgr& xml, xAddrBookData& contact,
                 const IsFieldSelected& isSelected, win::MessageBoxes& boxes);

// Replaces the handheld's task: deletes the task of the record's OID (0 included), then
// writes the record as a new task. A write that carries the task's hash is sent first and
// replaces the task itself; the delete follows only after it is stored, for an older library.
bool sendTask(DeviceLink& link, CXMLMgr& xml, xTaskData& task);

// Updates the handheld's appointment of the record's OID, or adds one.
bool sendAppointment(DeviceLink& link, CXMLMgr& xml, xAppointmentData& appointment);

// Whether the handheld's library has the batch writes: true until a batch write meets one
// that has not (an older handheld), after which every batch send of the link's run goes
// record by record. One for each link and run.
struct DeviceWriteBatches {
    bool available = true;
};

// The batch sends: the records in order, many to a call through WriteContacts, WriteTasks
// and WriteApps (at most 500 records or 1 MiB of input per call, and the handheld stores
// those it can within its time budget in one store transaction; the rest go in further
// calls). The answer holds, for each record, what its single send above would have
// answered, with the same effects on the record and the same log line for one not stored;
// each record's document is built once, as its single send builds it. A batch call that
// fails as a whole has its records sent by the single sends; a handheld without the batch
// writes gets every record by the single sends.
std::vector<bool> sendContacts(DeviceLink& link, CXMLMgr& xml,
                               std::span<xAddrBookData* const> contacts,
                               const IsFieldSelected& isSelected, win::MessageBoxes& boxes,
                               DeviceWriteBatches& batches);
// For each task, what sendTask does: the task of its OID deleted, then the record written
// as a new task.
std::vector<bool> sendTasks(DeviceLink& link, CXMLMgr& xml, std::span<xTaskData* const> tasks,
                            DeviceWriteBatches& batches);
std::vector<bool> sendAppointments(DeviceLink& link, CXMLMgr& xml,
                                   std::span<xAppointmentData* const> appointments,
                                   DeviceWriteBatches& batches);

// The handheld's notes by the names of their files, which its file system tells apart
// without regard to case, so that a note written there never takes the place of another.
class NoteNames {
public:
    // `notesFolder` is the folder the notes are written to, as the run names it.
    explicit NoteNames(std::string notesFolder) : notesFolder_(std::move(notesFolder)) {}

    // A note of the handheld, under the name its file has.
    void add(std::string_view name, common::Oid oid);

    // The name a note of this title is written under, when `ownOid` is the OID of its pair
    // on the handheld (0 for none): its title as the handheld takes it, or, when another note
    // has that name, the first of "title (2)", "title (3)", ... that none has. None when the
    // name cannot be a file in the notes folder.
    std::optional<std::string> nameFor(std::string_view title, common::Oid ownOid) const;

    // The note of `oldOid` is now the note of `newOid`, named `name`.
    void replace(common::Oid oldOid, std::string_view name, common::Oid newOid);

private:
    bool fits(std::string_view name) const;

    std::string notesFolder_;
    std::unordered_map<std::string, common::Oid> byName_;  // by the name in folded case
};

// Replaces the handheld's note: deletes the note of the record's OID, then writes the record
// as a new note file under the name `names` gives it. A note that cannot be named, or whose
// body cannot be converted for the handheld, is not sent and the handheld's note is left as
// it was. A write that carries the note's hash is sent first and replaces the note itself;
// the delete follows only after it is stored, and only when the note's OID changed.
bool sendNote(DeviceLink& link, CXMLMgr& xml, xNoteData& note, richink::InkConverter& converter,
              NoteNames& names);

// Deletes the handheld's item of `oid` of the kind; false, with a line in the log naming the
// kind and the item, when the handheld did not.
bool deleteDeviceItem(DeviceLink& link, RecordKind kind, std::int32_t oid);
