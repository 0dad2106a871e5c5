#pragma once
// Loading every item of one kind from the handheld into records: the kind's list of OIDs,
// then one read per item, each reply read by the kind's document reader with the run's
// document manager. Between items the progress bar moves and the window may repaint.
//
// A reply that is not a well-formed document gives no values: a list that is not one is
// an empty list, an item that is not one is a record with its defaults. A number or a date
// that does not parse raises common::ConversionError out of the loader.

#include <optional>
#include <string_view>

#include "cebridge/xml/XMLMgr.h"
#include "convert/ContactDocument.h"
#include "convert/Records.h"
#include "devicelink/DeviceLink.h"
#include "organizerdb/LoadProgress.h"
#include "platform/richink/InkConverter.h"

// Contacts and appointments: a failed list call gives the empty list, a failed read skips
// its item; nothing is reported.
RecordList<xAddrBookData> LoadDeviceContacts(DeviceLink& link, CXMLMgr& xml, LoadProgress progress,
                                             const AddDeviceFieldFunction& addField);
RecordList<xAppointmentData> LoadDeviceAppointments(DeviceLink& link, CXMLMgr& xml,
                                                    LoadProgress progress);

// Tasks: a failed list call is reported and gives none; a failed read skips its item.
std::optional<RecordList<xTaskData>> LoadDeviceTasks(DeviceLink& link, CXMLMgr& xml,
                                                     LoadProgress progress);

// Notes: points the device library at `notesFolder` first. Any failed call is reported
// and gives none, the notes read so far dropped.
std::optional<RecordList<xNoteData>> LoadDeviceNotes(DeviceLink& link, CXMLMgr& xml,
                                                     LoadProgress progress,
                                                     richink::InkConverter& converter,
                                                     std::string_view notesFolder);
