#include "devicelink/DeviceLoaders.h"

#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "common/ExchangeNames.h"
#include "common/Number.h"
#include "common/Utf.h"
#include "common/Wire.h"
#include "convert/AppointmentDocument.h"
#include "convert/Kinds.h"
#include "convert/NoteDocument.h"
#include "convert/TaskDocument.h"

namespace {

// The exports that list and read one kind's items.
struct KindExports {
    RecordKind kind;
    std::u16string_view list;
    std::u16string_view read;
};
constexpr KindExports kContactExports{RecordKind::Contacts, u"ReadContactOidsList",
                                      u"ReadContactByOid"};
constexpr KindExports kTaskExports{RecordKind::Tasks, u"ReadTaskOidsList", u"ReadTaskByOid"};
constexpr KindExports kAppointmentExports{RecordKind::Appointments, u"ReadAppOidsList",
                                          u"ReadAppByOid"};
constexpr KindExports kNoteExports{RecordKind::Notes, u"ReadNotesOidList", u"ReadNoteByOid"};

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

// A record's reader: fills the record from its element; false when the reply, though a
// document, cannot make a record (a note body that does not convert).
template <typename Record>
using Reader = std::function<bool(XMLNode element, Record& record)>;

// A reader for documents that always make a record, whatever they hold.
template <typename Record>
Reader<Record> always(CXMLMgr& xml, void (*read)(CXMLMgr&, XMLNode, Record&)) {
    return [&xml, read](XMLNode element, Record& record) {
        read(xml, element, record);
        return true;
    };
}

// The loop every loader shares: the list call, then one read per OID, in list order.
template <typename Record>
std::optional<DeviceItems<Record>> loadItems(DeviceLink& link, CXMLMgr& xml,
                                             LoadProgress& progress, const KindExports& exports,
                                             RecordElementOf recordElement,
                                             const Reader<Record>& reader) {
    DeviceReply listReply = link.InvokeDevice(exports.list);
    if (!listReply.succeeded()) {
        link.ReportDeviceError(listReply.status);
        return std::nullopt;
    }
    const std::vector<std::u16string> oids = oidTexts(xml, listReply);
    DeviceItems<Record> items;
    const std::string itemName = "Could not read " + std::string(kindLabel(exports.kind)) + " item ";
    for (std::size_t position = 0; position < oids.size(); ++position) {
        const std::u16string& oid = oids[position];
        DeviceReply itemReply = link.InvokeDevice(exports.read, oid);
        std::optional<std::string> failure;
        if (!itemReply.succeeded()) {
            failure = link.MessageText(itemReply.status);
        } else {
            xml.LoadXml(replyText(itemReply));
            auto record = std::make_unique<Record>();
            if (reader(recordElement(xml), *record)) {
                items.records.push_back(std::move(record));
                progress.after(position, oids.size());
            } else {
                failure = "its content cannot be converted";
            }
        }
        if (failure) {
            link.Log(itemName + common::utf16ToUtf8(oid) + ": " + *failure);
            // An OID that is no number names nothing a pair could hold.
            if (std::optional<std::int32_t> number = common::tryParseInteger(oid)) {
                items.unread.push_back(*number);
            }
        }
    }
    return items;
}

}  // namespace

std::optional<DeviceItems<xAddrBookData>> LoadDeviceContacts(
    DeviceLink& link, CXMLMgr& xml, LoadProgress progress, const AddDeviceFieldFunction& addField) {
    return loadItems<xAddrBookData>(link, xml, progress, kContactExports, firstNode,
                                    [&](XMLNode element, xAddrBookData& contact) {
                                        readContactDocument(xml, element, contact, addField);
                                        return true;
                                    });
}

std::optional<DeviceItems<xAppointmentData>> LoadDeviceAppointments(DeviceLink& link, CXMLMgr& xml,
                                                                    LoadProgress progress) {
    return loadItems<xAppointmentData>(link, xml, progress, kAppointmentExports, documentElement,
                                       always(xml, readAppointmentDocument));
}

std::optional<DeviceItems<xTaskData>> LoadDeviceTasks(DeviceLink& link, CXMLMgr& xml,
                                                      LoadProgress progress) {
    return loadItems<xTaskData>(link, xml, progress, kTaskExports, firstNode,
                                always(xml, readTaskDocument));
}

std::optional<DeviceItems<xNoteData>> LoadDeviceNotes(DeviceLink& link, CXMLMgr& xml,
                                                      LoadProgress progress,
                                                      richink::InkConverter& converter,
                                                      std::string_view notesFolder) {
    DeviceReply pathReply = link.InvokeDevice(kSetNotesPath, common::utf8ToUtf16(notesFolder));
    if (!pathReply.succeeded()) {
        link.ReportDeviceError(pathReply.status);
        return std::nullopt;
    }
    return loadItems<xNoteData>(link, xml, progress, kNoteExports, firstNode,
                                [&](XMLNode element, xNoteData& note) {
                                    return readNoteDocument(xml, element, note, converter);
                                });
}
