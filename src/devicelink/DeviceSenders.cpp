#include "devicelink/DeviceSenders.h"

#include <functional>
#include <optional>
#include <string>

#include "common/AsciiCase.h"
#include "common/ExchangeNames.h"
#include "common/Utf.h"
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

// Why a write did not count, for the log.
std::string writeFailure(const DeviceLink& link, const DeviceReply& reply) {
    return link.MessageText(reply.succeeded() ? common::HRESULT_FROM_WIN32(kErrorInvalidData)
                                              : reply.status);
}

// One line naming the kind and the record that did not reach the handheld.
void reportNotWritten(DeviceLink& link, RecordKind kind, std::int32_t recId,
                      std::string_view title, std::string_view why) {
    link.Log("Could not write " + std::string(kindLabel(kind)) + " record " +
             std::to_string(recId) + " \"" + std::string(title) + "\" to the device: " +
             std::string(why));
}

// Sends `document` to `writeExport`; on success the record takes the answered OID.
template <typename Record>
bool write(DeviceLink& link, RecordKind kind, std::u16string_view writeExport,
           const std::u16string& document, Record& record, std::string_view title) {
    DeviceReply reply = link.InvokeDevice(writeExport, document);
    if (std::optional<common::Oid> oid = writtenOid(reply)) {
        record.oid = *oid;
        return true;
    }
    reportNotWritten(link, kind, record.recId, title, writeFailure(link, reply));
    return false;
}

constexpr std::size_t kMaxPathCharacters = 259;  // the handheld's path limit, less its terminator
constexpr std::size_t kMaxNameBytes = 255;       // a file name of the host's file system
constexpr std::u16string_view kNoteExtension = u".pwi";

}  // namespace

bool sendContact(DeviceLink& link, CXMLMgr& xml, xAddrBookData& contact,
                 const IsFieldSelected& isSelected, win::MessageBoxes& boxes) {
    std::u16string document = buildDocument(xml, xmlname::contact, [&](XMLNode root) {
        writeContactDocument(xml, contact, root, isSelected, boxes);
    });
    // The handheld updates the contact of the document's "Oid" itself, or adds one.
    return write(link, RecordKind::Contacts, u"WriteContact", document, contact, contact.name);
}

bool sendTask(DeviceLink& link, CXMLMgr& xml, xTaskData& task) {
    std::u16string document = buildDocument(
        xml, xmlname::task, [&](XMLNode root) { writeTaskDocument(xml, task, root); });
    // The handheld writes every task as a new one, so the old one goes first; a task it does
    // not have is simply not deleted, which is why the answer does not matter.
    link.InvokeDevice(u"DeleteTaskByOid", common::formatOid(task.oid));
    return write(link, RecordKind::Tasks, u"WriteTask", document, task, task.title);
}

bool sendAppointment(DeviceLink& link, CXMLMgr& xml, xAppointmentData& appointment) {
    std::u16string document = buildDocument(xml, xmlname::appointment, [&](XMLNode root) {
        writeAppointmentDocument(xml, appointment, root);
    });
    return write(link, RecordKind::Appointments, u"WriteApp", document, appointment,
                 appointment.title);
}

void NoteNames::add(std::string_view name, common::Oid oid) {
    byName_[common::foldedCase(name)] = oid;
}

void NoteNames::replace(common::Oid oldOid, std::string_view name, common::Oid newOid) {
    std::erase_if(byName_, [oldOid](const auto& entry) { return entry.second == oldOid; });
    add(name, newOid);
}

bool NoteNames::fits(std::string_view name) const {
    if (!isStorableNoteTitle(name))
        return false;
    const std::u16string file = common::utf8ToUtf16(name) + std::u16string(kNoteExtension);
    const std::size_t folder = common::utf8ToUtf16(notesFolder_).size();
    return common::utf16ToUtf8(file).size() <= kMaxNameBytes &&
           folder + 1 + file.size() <= kMaxPathCharacters;
}

std::optional<std::string> NoteNames::nameFor(std::string_view title, common::Oid ownOid) const {
    const std::string cleaned = cleanNoteTitle(title);
    const auto isFree = [&](const std::string& name) {
        auto found = byName_.find(common::foldedCase(name));
        return found == byName_.end() || (ownOid != 0 && found->second == ownOid);
    };
    for (int number = 1;; ++number) {
        std::string name = numberedNoteName(cleaned, number);
        if (!fits(name))
            return std::nullopt;
        if (isFree(name))
            return name;
    }
}

bool sendNote(DeviceLink& link, CXMLMgr& xml, xNoteData& note, richink::InkConverter& converter,
              NoteNames& names) {
    // Nothing is deleted before the note is known to be writable: the handheld's copy would
    // be lost with the write that fails.
    const std::optional<std::string> name = names.nameFor(note.title, note.oid);
    if (!name) {
        reportNotWritten(link, RecordKind::Notes, note.recId, note.title,
                         "the title cannot be a file name on the handheld");
        return false;
    }
    bool converted = true;
    std::u16string document = buildDocument(xml, xmlname::note, [&](XMLNode root) {
        converted = writeNoteDocument(xml, note, root, converter, *name);
    });
    if (!converted) {
        reportNotWritten(link, RecordKind::Notes, note.recId, note.title,
                         "the body cannot be converted for the handheld");
        return false;
    }
    const common::Oid old = note.oid;
    link.InvokeDevice(u"DeleteNoteByOid", common::formatOid(old));
    if (!write(link, RecordKind::Notes, u"WriteNote", document, note, note.title))
        return false;
    names.replace(old, *name, note.oid);
    return true;
}

bool deleteDeviceItem(DeviceLink& link, RecordKind kind, std::int32_t oid) {
    DeviceReply reply = link.InvokeDevice(deleteExportOf(kind), common::formatOid(oid));
    if (reply.succeeded())
        return true;
    link.Log("Could not delete " + std::string(kindLabel(kind)) + " item " + std::to_string(oid) +
             " on the device: " + link.MessageText(reply.status));
    return false;
}
