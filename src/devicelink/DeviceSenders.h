#pragma once
// Writing one record to the handheld: the kind's document built with the run's document
// manager and sent to the kind's write export. On success the record takes the OID the
// handheld answered; on failure it keeps its own.

#include <cstdint>

#include "cebridge/xml/XMLMgr.h"
#include "convert/ContactDocument.h"
#include "convert/Kinds.h"
#include "convert/Records.h"
#include "devicelink/DeviceLink.h"
#include "platform/richink/InkConverter.h"

// Updates the handheld's contact of the record's OID, or adds one. A failure reports
// nothing.
void sendContact(DeviceLink& link, CXMLMgr& xml, xAddrBookData& contact,
                 const IsFieldSelected& isSelected, win::MessageBoxes& boxes);

// Replaces the handheld's task: deletes the task of the record's OID (0 included), then
// writes the record as a new task. A failure reports nothing.
void sendTask(DeviceLink& link, CXMLMgr& xml, xTaskData& task);

// Updates the handheld's appointment of the record's OID, or adds one. A failure is
// reported in the log.
void sendAppointment(DeviceLink& link, CXMLMgr& xml, xAppointmentData& appointment);

// Replaces the handheld's note: deletes the note of the record's OID, then writes the
// record as a new note file. A title the handheld cannot hold as a file name leaves the
// handheld's note alone and the record as it was. A failure reports nothing.
void sendNote(DeviceLink& link, CXMLMgr& xml, xNoteData& note, richink::InkConverter& converter);

// Deletes the handheld's item of `oid` of the kind; the export's status.
common::HRESULT deleteDeviceItem(DeviceLink& link, RecordKind kind, std::int32_t oid);
