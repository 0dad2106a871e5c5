#include "devicelink/DeviceSenders.h"

#include <functional>
#include <optional>
#include <string>

#include "common/ExchangeNames.h"
#include "common/Wire.h"
#include "convert/AppointmentDocument.h"
#include "convert/NoteDocument.h"
#include "convert/TaskDocument.h"

namespace {

// What the log says for a write that answered success without the four bytes of an OID:
// the status alone would read "The operation completed successfully."
constexpr std::uint32_t kErrorInvalidData = 13;

// Builds a fresh document whose root is `rootName`, lets `fill` add the record's children
// to it, and answers the root element's markup, the text that travels.
std::u16string buildDocument(CXMLMgr& xml, const char16_t* rootName,
                             const std::function<void(XMLNode root)>& fill) {
    xml.CreateDocument();
    xml.AddVersionInstruction();
    xml.CreateRoot(rootName, nullptr);
    fill(xml.GetRoot());
    return xml.GetXml(xml.GetRoot());
}

// The OID a write export answered. A write counts only when it succeeded and answered
// exactly the four bytes of an OID; anything else leaves the record as it was.
std::optional<common::Oid> writtenOid(const DeviceReply& reply) {
    if (!reply.succeeded() || reply.bytes.size() != 4) {
        return std::nullopt;
    }
    return common::decodeWriteReply(reply.bytes);
}

std::u16string_view deleteExportOf(RecordKind kind) {
    switch (kind) {
        case RecordKind::Contacts:
            return u"DeleteContactByOid";
        case RecordKind::Tasks:
            return u"DeleteTaskByOid";
        case RecordKind::Appointments:
            return u"DeleteAppByOid";
        case RecordKind::Notes:
            return u"DeleteNoteByOid";
    }
    return {};
}

}  // namespace

void sendContact(DeviceLink& link, CXMLMgr& xml, xAddrBookData& contact,
                 const IsFieldSelected& isSelected, win::MessageBoxes& boxes) {
    std::u16string document = buildDocument(xml, xmlname::contact, [&](XMLNode root) {
        writeContactDocument(xml, contact, root, isSelected, boxes);
    });
    // The handheld updates the contact of the document's "Oid" itself, or adds one.
    if (std::optional<common::Oid> oid = writtenOid(link.InvokeDevice(u"WriteContact", document))) {
        contact.oid = *oid;
    }
}

void sendTask(DeviceLink& link, CXMLMgr& xml, xTaskData& task) {
    std::u16string document = buildDocument(
        xml, xmlname::task, [&](XMLNode root) { writeTaskDocument(xml, task, root); });
    // The handheld writes every task as a new one, so the old one goes first; a task it does
    // not have is simply not deleted, which is why the answer does not matter.
    deleteDeviceItem(link, RecordKind::Tasks, task.oid);
    if (std::optional<common::Oid> oid = writtenOid(link.InvokeDevice(u"WriteTask", document))) {
        task.oid = *oid;
    }
}

void sendAppointment(DeviceLink& link, CXMLMgr& xml, xAppointmentData& appointment) {
    std::u16string document = buildDocument(xml, xmlname::appointment, [&](XMLNode root) {
        writeAppointmentDocument(xml, appointment, root);
    });
    DeviceReply reply = link.InvokeDevice(u"WriteApp", document);
    if (std::optional<common::Oid> oid = writtenOid(reply)) {
        appointment.oid = *oid;
    } else if (!reply.succeeded()) {
        link.ReportDeviceError(reply.status);
    } else {
        link.ReportDeviceError(common::HRESULT_FROM_WIN32(kErrorInvalidData));
    }
}

void sendNote(DeviceLink& link, CXMLMgr& xml, xNoteData& note, richink::InkConverter& converter) {
    // The handheld refuses to write a note whose title cannot be a file name. Deleting its
    // copy before that refused write would lose the note, so such a note is not sent at all.
    if (!isStorableNoteTitle(cleanNoteTitle(note.title))) {
        return;
    }
    std::u16string document = buildDocument(
        xml, xmlname::note, [&](XMLNode root) { writeNoteDocument(xml, note, root, converter); });
    deleteDeviceItem(link, RecordKind::Notes, note.oid);
    if (std::optional<common::Oid> oid = writtenOid(link.InvokeDevice(u"WriteNote", document))) {
        note.oid = *oid;
    }
}

common::HRESULT deleteDeviceItem(DeviceLink& link, RecordKind kind, std::int32_t oid) {
    return link.InvokeDevice(deleteExportOf(kind), common::formatOid(oid)).status;
}
