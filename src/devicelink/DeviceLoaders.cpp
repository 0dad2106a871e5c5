#include "devicelink/DeviceLoaders.h"

#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "cebridge/xml/ItemHash.h"
#include "common/ConversionError.h"
#include "common/ExchangeNames.h"
#include "common/ExportNames.h"
#include "common/Number.h"
#include "common/OneLine.h"
#include "common/Utf.h"
#include "common/Wire.h"
#include "convert/AppointmentDocument.h"
#include "convert/Kinds.h"
#include "convert/NoteDocument.h"
#include "convert/TaskDocument.h"

namespace {

// The most OIDs one batch read asks for: their text stays a few tens of kilobytes, and the
// handheld answers as many of them as its reply holds.
constexpr std::size_t kBatchOids = 2000;

std::u16string replyText(const DeviceReply& reply) {
    return common::decodeWireText(reply.bytes);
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

// Whether a batch read may carry `oid`: only the form the handheld lists, which its batch
// reads accept. Any other text goes to the single read, which answers it as it always has.
bool isListedOidText(const std::u16string& oid) {
    std::optional<std::int32_t> number = common::tryParseInteger(oid);
    return number && common::formatOid(*number) == oid;
}

// The loop every loader shares: the list call, then the items in list order, many to a call
// through the kind's batch read where the handheld has one. Each item meets the same
// outcome as through its single read: a record from the same element, or one log line and
// its OID unread. A batch that fails or holds no item gives its first item to the single
// read, whose answer (failure or record) then stands for it, and the batches go on from
// the next item; a handheld without the batch read is read one item at a time.
template <typename Record>
class ItemsLoad {
public:
    ItemsLoad(DeviceLink& link, CXMLMgr& xml, LoadProgress& progress, RecordKind kind,
              RecordElementOf recordElement, const Reader<Record>& reader,
              const DeviceReply& listReply)
        : link_(link),
          xml_(xml),
          progress_(progress),
          exports_(kindEntry(kind).exports),
          recordElement_(recordElement),
          reader_(reader),
          itemName_("Could not read " + std::string(kindLabel(kind)) + " item ") {
        listOids(listReply);
    }

    DeviceItems<Record> run() {
        while (position_ < oids_.size()) {
            if (!batches_ || !isListedOidText(oid(position_)) || readBatch() == 0) {
                readOne();
            }
        }
        return std::move(items_);
    }

private:
    // Every "Oid" element of the list reply, in document order and at any depth. The list
    // keeps a document of its own, so that its OIDs are read from it while the items load
    // through the run's manager. A reply that is not a document has none.
    void listOids(const DeviceReply& listReply) {
        list_.LoadXml(replyText(listReply));
        const XMLNode document = list_.GetDocument();
        if (!document) {
            return;
        }
        for (XMLNode node = list_.NextInDocument(document, document); node;
             node = list_.NextInDocument(node, document)) {
            if (list_.IsElement(node) && list_.GetNodeName(node) == xmlname::Oid) {
                oids_.push_back(node);
            }
        }
    }

    // The text of the listed OID at `at`.
    std::u16string oid(std::size_t at) const { return list_.GetElementText(oids_[at]); }

    // Reads the items from position_ on through one batch; how many its reply held.
    std::size_t readBatch() {
        std::u16string input;
        std::size_t asked = 0;
        for (std::size_t at = position_; at < oids_.size() && asked < kBatchOids; ++at, ++asked) {
            const std::u16string text = oid(at);
            if (!isListedOidText(text)) {
                break;
            }
            if (asked > 0) {
                input += u',';
            }
            input += text;
        }
        DeviceReply reply = link_.InvokeDevice(exports_.readMany, input);
        if (reply.status == kNoSuchExport) {
            batches_ = false;
            return 0;
        }
        // A reply that is no document holds no item.
        if (!reply.succeeded() || !xml_.LoadXml(replyText(reply))) {
            return 0;
        }
        std::size_t held = 0;
        for (XMLNode record = xml_.GetFirstChild(xml_.GetRoot()); record && held < asked;
             record = xml_.GetNextSibling(record)) {
            if (xml_.IsElement(record)) {
                take(record);
                ++held;
            }
        }
        return held;
    }

    void readOne() {
        DeviceReply reply = link_.InvokeDevice(exports_.read, oid(position_));
        if (!reply.succeeded()) {
            fail(link_.MessageText(reply.status));
            return;
        }
        xml_.LoadXml(replyText(reply));
        take(recordElement_(xml_));
    }

    // The item at position_ from its record element, then the next position. The record
    // keeps the hash of the element as the handheld gave it, which a later write over the
    // item carries. A document the reader rejects (a value that does not convert) fails the
    // item alone, as a failed read does.
    void take(XMLNode element) {
        auto record = std::make_unique<Record>();
        const std::uint64_t hash = itemElementHash(xml_, element);
        bool read = false;
        try {
            read = reader_(element, *record);
        } catch (const common::ConversionError& error) {
            fail(common::oneLine(error.what()));
            return;
        }
        if (read && (!element || !xml_.GetFirstChild(element))) {
            // The handheld answers an item it no longer holds (deleted since it was listed)
            // with a bare record element; a reply that holds no record at all says as little.
            // Nothing of the item was read, and it is no item without a name to copy across.
            fail("it is no longer on the device");
            return;
        }
        if (read) {
            record->asRead.deviceHash = hash;
            items_.records.push_back(std::move(record));
            progress_.after(position_, oids_.size());
            ++position_;
        } else {
            fail("its content cannot be converted");
        }
    }

    void fail(const std::string& failure) {
        const std::u16string text = oid(position_);
        link_.Log(itemName_ + common::utf16ToUtf8(text) + ": " + failure);
        // An OID that is no number names nothing a pair could hold.
        if (std::optional<std::int32_t> number = common::tryParseInteger(text)) {
            items_.unread.push_back(*number);
        }
        ++position_;
    }

    DeviceLink& link_;
    CXMLMgr& xml_;
    LoadProgress& progress_;
    const KindExports& exports_;
    RecordElementOf recordElement_;
    const Reader<Record>& reader_;
    const std::string itemName_;
    CXMLMgr list_;
    std::vector<XMLNode> oids_;  // the list's "Oid" elements
    DeviceItems<Record> items_;
    std::size_t position_ = 0;
    bool batches_ = true;
};

template <typename Record>
std::optional<DeviceItems<Record>> loadItems(DeviceLink& link, CXMLMgr& xml, LoadProgress& progress,
                                             RecordKind kind, RecordElementOf recordElement,
                                             const Reader<Record>& reader) {
    DeviceReply listReply = link.InvokeDevice(kindEntry(kind).exports.list);
    if (!listReply.succeeded()) {
        link.ReportDeviceError(listReply.status);
        return std::nullopt;
    }
    return ItemsLoad<Record>(link, xml, progress, kind, recordElement, reader, listReply).run();
}

}  // namespace

std::optional<DeviceItems<xAddrBookData>> LoadDeviceContacts(
    DeviceLink& link, CXMLMgr& xml, LoadProgress progress, const AddDeviceFieldFunction& addField) {
    return loadItems<xAddrBookData>(link, xml, progress, RecordKind::Contacts, firstNode,
                                    [&](XMLNode element, xAddrBookData& contact) {
                                        readContactDocument(xml, element, contact, addField);
                                        return true;
                                    });
}

std::optional<DeviceItems<xAppointmentData>> LoadDeviceAppointments(DeviceLink& link, CXMLMgr& xml,
                                                                    LoadProgress progress) {
    return loadItems<xAppointmentData>(link, xml, progress, RecordKind::Appointments,
                                       documentElement, always(xml, readAppointmentDocument));
}

std::optional<DeviceItems<xTaskData>> LoadDeviceTasks(DeviceLink& link, CXMLMgr& xml,
                                                      LoadProgress progress) {
    return loadItems<xTaskData>(link, xml, progress, RecordKind::Tasks, firstNode,
                                always(xml, readTaskDocument));
}

std::optional<DeviceItems<xNoteData>> LoadDeviceNotes(DeviceLink& link, CXMLMgr& xml,
                                                      LoadProgress progress,
                                                      richink::InkConverter& converter,
                                                      std::string_view notesFolder) {
    DeviceReply pathReply =
        link.InvokeDevice(exportname::SetNotesPath, common::utf8ToUtf16(notesFolder));
    if (!pathReply.succeeded()) {
        link.ReportDeviceError(pathReply.status);
        return std::nullopt;
    }
    return loadItems<xNoteData>(link, xml, progress, RecordKind::Notes, firstNode,
                                [&](XMLNode element, xNoteData& note) {
                                    return readNoteDocument(xml, element, note, converter);
                                });
}
