#pragma once
// Loading every item of one kind from the handheld into records: the kind's list of OIDs,
// then the items in list order, many to a call through the kind's batch read (a handheld
// whose device library has none is read one item per call), each record element read by
// the kind's document reader with the run's document manager. Between items the progress
// bar moves and the window may repaint. Whichever way an item is read, it gives the same
// record, or the same failure.
//
// A reply that is not a well-formed document gives no values: a list that is not one is
// an empty list, an item that is not one is a record with its defaults. Every record keeps
// in `asRead.deviceHash` the hash of its element as the handheld gave it
// (cebridge/xml/ItemHash.h), the same for a single and a batch read.

#include <optional>
#include <string_view>
#include <vector>

#include "cebridge/xml/XMLMgr.h"
#include "common/Wire.h"
#include "convert/ContactDocument.h"
#include "convert/Records.h"
#include "devicelink/DeviceLink.h"
#include "organizerdb/LoadProgress.h"
#include "platform/richink/InkConverter.h"

// What a loader read of one kind: every item it could read, in list order, and the OIDs of
// the items the handheld listed but could not give. An item whose read failed is still on the
// handheld: nothing about it may be decided from its absence here.
template <typename Record>
struct DeviceItems {
    RecordList<Record> records;
    std::vector<common::Oid> unread;
};

// Failures (the failure policy of every loader): a failed list call, which includes a lost
// connection and a store the handheld cannot open, is written to the log as the system's text
// for its status and gives none, never an empty list. A failed read of one item, or a reply
// the kind's reader rejects (a note body that cannot be converted), is one log line naming
// the kind and the item; the load goes on without it and lists its OID as unread. So is a
// document the reader rejects with common::ConversionError (a number or a date that does not
// parse, a recurrence that cannot be followed): the line says why.
std::optional<DeviceItems<xAddrBookData>> LoadDeviceContacts(
    DeviceLink& link, CXMLMgr& xml, LoadProgress progress, const AddDeviceFieldFunction& addField);
std::optional<DeviceItems<xAppointmentData>> LoadDeviceAppointments(DeviceLink& link, CXMLMgr& xml,
                                                                    LoadProgress progress);
std::optional<DeviceItems<xTaskData>> LoadDeviceTasks(DeviceLink& link, CXMLMgr& xml,
                                                      LoadProgress progress);

// Notes: points the device library at `notesFolder` first; a failure of that call gives none
// as a failed list call does.
std::optional<DeviceItems<xNoteData>> LoadDeviceNotes(DeviceLink& link, CXMLMgr& xml,
                                                      LoadProgress progress,
                                                      richink::InkConverter& converter,
                                                      std::string_view notesFolder);
