#include "devicelink/DeviceLoaders.h"

#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "common/ExchangeNames.h"
#include "common/Utf.h"
#include "common/Wire.h"
#include "convert/AppointmentDocument.h"
#include "convert/NoteDocument.h"
#include "convert/TaskDocument.h"

namespace {

// The exports that list and read one kind's items.
struct KindExports {
    std::u16string_view list;
    std::u16string_view read;
};
constexpr KindExports kContactExports{u"ReadContactOidsList", u"ReadContactByOid"};
constexpr KindExports kTaskExports{u"ReadTaskOidsList", u"ReadTaskByOid"};
constexpr KindExports kAppointmentExports{u"ReadAppOidsList", u"ReadAppByOid"};
constexpr KindExports kNoteExports{u"ReadNotesOidList", u"ReadNoteByOid"};

constexpr std::u16string_view kSetNotesPath = u"SetNotesPath";

std::u16string replyText(const DeviceReply& reply) {
    return common::decodeWireText(reply.bytes);
}

// The node after `current` in document order within `top`, children first; none at the end.
// A loop rather than a recursion, so that a deeply nested reply cannot exhaust the stack.
XMLNode nextInDocument(const CXMLMgr& xml, XMLNode current, XMLNode top) {
    if (XMLNode child = xml.GetFirstChild(current)) {
        return child;
    }
    while (current && current != top) {
        if (XMLNode sibling = xml.GetNextSibling(current)) {
            return sibling;
        }
        current = xml.GetParent(current);
    }
    return XMLNode();
}

// The texts of every "Oid" element of a list reply, in document order and at any depth.
// They are taken out before the first item is read, because reading an item replaces the
// manager's one document. A reply that is not a document has none.
std::vector<std::u16string> oidTexts(CXMLMgr& xml, const DeviceReply& listReply) {
    std::vector<std::u16string> texts;
    xml.LoadXml(replyText(listReply));
    const XMLNode document = xml.GetDocument();
    if (!document) {
        return texts;
    }
    for (XMLNode node = nextInDocument(xml, document, document); node;
         node = nextInDocument(xml, node, document)) {
        if (xml.IsElement(node) && xml.GetNodeName(node) == xmlname::Oid) {
            texts.push_back(xml.GetElementText(node));
        }
    }
    return texts;
}

// Where a reader finds the record element in an item's reply: the document's first node for
// contacts, tasks and notes, its document element for appointments. The handheld sends the
// record element alone, so both are the same node there; they differ only for a reply that
// begins with something else, whose first node then gives the reader no values.
using RecordElementOf = XMLNode (*)(const CXMLMgr& xml);

XMLNode firstNode(const CXMLMgr& xml) {
    return xml.GetFirstChild(xml.GetDocument());
}

XMLNode documentElement(const CXMLMgr& xml) {
    return xml.GetRoot();
}

// Reads one item's reply into a new record. A reply that is not a document hands the reader
// nothing, so the record keeps its defaults.
template <typename Record>
std::unique_ptr<Record> readRecord(
    CXMLMgr& xml, const DeviceReply& itemReply, RecordElementOf recordElement,
    const std::function<void(XMLNode element, Record& record)>& reader) {
    xml.LoadXml(replyText(itemReply));
    auto record = std::make_unique<Record>();
    reader(recordElement(xml), *record);
    return record;
}

// The loop every loader shares, after the list call: one read per OID, in list order. A
// failed read either skips its item or, when `onReadFailure` answers false, ends the load
// with none.
template <typename Record>
std::optional<RecordList<Record>> readItems(
    DeviceLink& link, CXMLMgr& xml, LoadProgress& progress, std::u16string_view readExport,
    const std::vector<std::u16string>& oids, RecordElementOf recordElement,
    const std::function<void(XMLNode element, Record& record)>& reader,
    const std::function<bool(common::HRESULT status)>& onReadFailure) {
    RecordList<Record> records;
    for (std::size_t position = 0; position < oids.size(); ++position) {
        DeviceReply itemReply = link.InvokeDevice(readExport, oids[position]);
        if (!itemReply.succeeded()) {
            if (!onReadFailure(itemReply.status)) {
                return std::nullopt;
            }
            continue;
        }
        records.push_back(readRecord(xml, itemReply, recordElement, reader));
        progress.after(position, oids.size());
    }
    return records;
}

bool skipItem(common::HRESULT) {
    return true;
}

// Contacts and appointments: the list call's status is not looked at, since a failed call
// leaves no reply and so no OIDs; failed reads are skipped.
template <typename Record>
RecordList<Record> loadQuietly(DeviceLink& link, CXMLMgr& xml, LoadProgress& progress,
                               const KindExports& exports, RecordElementOf recordElement,
                               const std::function<void(XMLNode, Record&)>& reader) {
    std::vector<std::u16string> oids = oidTexts(xml, link.InvokeDevice(exports.list));
    return *readItems<Record>(link, xml, progress, exports.read, oids, recordElement, reader,
                              skipItem);
}

}  // namespace

RecordList<xAddrBookData> LoadDeviceContacts(DeviceLink& link, CXMLMgr& xml, LoadProgress progress,
                                             const AddDeviceFieldFunction& addField) {
    return loadQuietly<xAddrBookData>(link, xml, progress, kContactExports, firstNode,
                                      [&](XMLNode element, xAddrBookData& contact) {
                                          readContactDocument(xml, element, contact, addField);
                                      });
}

RecordList<xAppointmentData> LoadDeviceAppointments(DeviceLink& link, CXMLMgr& xml,
                                                    LoadProgress progress) {
    return loadQuietly<xAppointmentData>(link, xml, progress, kAppointmentExports, documentElement,
                                         [&](XMLNode element, xAppointmentData& appointment) {
                                             readAppointmentDocument(xml, element, appointment);
                                         });
}

std::optional<RecordList<xTaskData>> LoadDeviceTasks(DeviceLink& link, CXMLMgr& xml,
                                                     LoadProgress progress) {
    DeviceReply listReply = link.InvokeDevice(kTaskExports.list);
    if (!listReply.succeeded()) {
        link.ReportDeviceError(listReply.status);
        return std::nullopt;
    }
    return readItems<xTaskData>(
        link, xml, progress, kTaskExports.read, oidTexts(xml, listReply), firstNode,
        [&](XMLNode element, xTaskData& task) { readTaskDocument(xml, element, task); }, skipItem);
}

std::optional<RecordList<xNoteData>> LoadDeviceNotes(DeviceLink& link, CXMLMgr& xml,
                                                     LoadProgress progress,
                                                     richink::InkConverter& converter,
                                                     std::string_view notesFolder) {
    DeviceReply pathReply = link.InvokeDevice(kSetNotesPath, common::utf8ToUtf16(notesFolder));
    if (!pathReply.succeeded()) {
        link.ReportDeviceError(pathReply.status);
        return std::nullopt;
    }
    DeviceReply listReply = link.InvokeDevice(kNoteExports.list);
    if (!listReply.succeeded()) {
        link.ReportDeviceError(listReply.status);
        return std::nullopt;
    }
    // A note that cannot be read ends the load: the notes read so far go with it.
    return readItems<xNoteData>(
        link, xml, progress, kNoteExports.read, oidTexts(xml, listReply), firstNode,
        [&](XMLNode element, xNoteData& note) { readNoteDocument(xml, element, note, converter); },
        [&](common::HRESULT status) {
            link.ReportDeviceError(status);
            return false;
        });
}
