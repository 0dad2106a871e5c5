#include "devicelink/DeviceSenders.h"

#include <functional>
#include <optional>
#include <string>

#include "cebridge/BatchWriteResults.h"
#include "cebridge/xml/ItemHash.h"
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

// Why a write with `status` did not count, for the log. A write refused because the item
// changed on the handheld says so in words of its own: the system's text for the status
// speaks of files and volumes.
std::string failureText(const DeviceLink& link, common::HRESULT status) {
    if (status == common::E_ITEM_CHANGED) {
        return "the device's item has changed since it was read";
    }
    return link.MessageText(status);
}

std::string writeFailure(const DeviceLink& link, const DeviceReply& reply) {
    return failureText(
        link, reply.succeeded() ? common::HRESULT_FROM_WIN32(kErrorInvalidData) : reply.status);
}

// Whether a write of the record goes over a handheld item it read, and so carries the
// item's hash: only a record with an OID that a load gave a hash.
template <typename Record>
bool carriesReadHash(const Record& record) {
    return record.oid != 0 && record.asRead.deviceHash != 0;
}

// Appends the record's "ReadHash" to its element when it carries one (see carriesReadHash):
// the device library then refuses the write over an item that is no longer as read. An
// older library reads past it.
template <typename Record>
void addReadHash(CXMLMgr& xml, XMLNode root, const Record& record) {
    if (carriesReadHash(record)) {
        xml.AddElement(xmlname::ReadHash, formatItemHash(record.asRead.deviceHash).c_str(), root,
                       true);
    }
}

// One line naming the kind and the record that did not reach the handheld.
void reportNotWritten(DeviceLink& link, RecordKind kind, std::int32_t recId,
                      std::string_view title, std::string_view why) {
    link.Log("Could not write " + std::string(kindLabel(kind)) + " record " +
             std::to_string(recId) + " \"" + std::string(title) + "\" to the device: " +
             std::string(why));
}

// Sends `document` to the kind's write; on success the record takes the answered OID.
template <typename Record>
bool write(DeviceLink& link, RecordKind kind, const std::u16string& document, Record& record,
           std::string_view title) {
    DeviceReply reply = link.InvokeDevice(kindEntry(kind).exports.write, document);
    if (std::optional<common::Oid> oid = writtenOid(reply)) {
        record.oid = *oid;
        return true;
    }
    reportNotWritten(link, kind, record.recId, title, writeFailure(link, reply));
    return false;
}

// The replace of a task or a note whose write carries its "ReadHash": no delete goes first,
// since the delete would act before the check. A library that knows the element checks the
// item and replaces it in the write itself, or refuses; after a stored write the old item
// is deleted all the same, for a library that does not know it and has added the new item
// beside the old. The write's OID may be the old one (a note rewritten under its own name,
// or a store that gives the freed OID again), and then nothing is deleted.
template <typename Record>
bool replaceAfterCheck(DeviceLink& link, RecordKind kind, const std::u16string& document,
                       Record& record, std::string_view title) {
    const common::Oid old = record.oid;
    if (!write(link, kind, document, record, title)) {
        return false;
    }
    if (record.oid != old) {
        link.InvokeDevice(kindEntry(kind).exports.remove, common::formatOid(old));
    }
    return true;
}

constexpr std::size_t kMaxPathCharacters = 259;  // the handheld's path limit, less its terminator
constexpr std::size_t kMaxNameBytes = 255;       // a file name of the host's file system
constexpr std::u16string_view kNoteExtension = u".pwi";

}  // namespace

namespace {

// Each kind's document, as its single send and its batch send build it: one per record.
std::u16string contactDocument(CXMLMgr& xml, xAddrBookData& contact,
                               const IsFieldSelected& isSelected, win::MessageBoxes& boxes) {
    return buildDocument(xml, xmlname::contact, [&](XMLNode root) {
        writeContactDocument(xml, contact, root, isSelected, boxes);
        addReadHash(xml, root, contact);
    });
}

std::u16string taskDocument(CXMLMgr& xml, xTaskData& task) {
    return buildDocument(xml, xmlname::task, [&](XMLNode root) {
        writeTaskDocument(xml, task, root);
        addReadHash(xml, root, task);
    });
}

std::u16string appointmentDocument(CXMLMgr& xml, xAppointmentData& appointment) {
    return buildDocument(xml, xmlname::appointment, [&](XMLNode root) {
        writeAppointmentDocument(xml, appointment, root);
        addReadHash(xml, root, appointment);
    });
}

// Each kind's single send of a record's built document.
bool writeContact(DeviceLink& link, const std::u16string& document, xAddrBookData& contact) {
    // The handheld updates the contact of the document's "Oid" itself, or adds one.
    return write(link, RecordKind::Contacts, document, contact, contact.name);
}

bool writeTask(DeviceLink& link, const std::u16string& document, xTaskData& task) {
    if (carriesReadHash(task)) {
        return replaceAfterCheck(link, RecordKind::Tasks, document, task, task.title);
    }
    // The handheld writes every task as a new one, so the old one goes first; a task it does
    // not have is simply not deleted, which is why the answer does not matter.
    link.InvokeDevice(kindEntry(RecordKind::Tasks).exports.remove, common::formatOid(task.oid));
    return write(link, RecordKind::Tasks, document, task, task.title);
}

bool writeAppointment(DeviceLink& link, const std::u16string& document,
                      xAppointmentData& appointment) {
    return write(link, RecordKind::Appointments, document, appointment, appointment.title);
}

// The most one batch write carries: at most kBatchRecords records, and no more than
// kBatchInputBytes of input unless a single record is larger alone. The handheld answers
// as many as it handles within its time budget.
constexpr std::size_t kBatchRecords = 500;
constexpr std::size_t kBatchInputBytes = 1u << 20;
constexpr std::u16string_view kBatchOpen = u"<root>";
constexpr std::u16string_view kBatchClose = u"</root>";

// The bytes of an input of `characters` characters: UTF-16 and its terminating zero.
constexpr std::size_t inputBytes(std::size_t characters) {
    return 2 * (characters + 1);
}

// The loop of every batch send: the records in order, as many to a call as the budget
// allows, from the first record no reply has answered yet. A record's document is built
// once, as its single send builds it (a contact's may show a box), and sent as built
// whichever way it goes. A call that fails as a whole, or answers no well-formed results,
// has its records sent singly, which gives each its single send's answer and log line; a
// handheld without the batch export gets the rest, and every later group, singly. Only for
// the kinds whose entry names a batch write.
template <typename Record>
class BatchSend {
public:
    using BuildDocument = std::function<std::u16string(Record&)>;
    using WriteOne = bool (*)(DeviceLink&, const std::u16string&, Record&);

    BatchSend(DeviceLink& link, RecordKind kind, std::span<Record* const> records,
              DeviceWriteBatches& batches, BuildDocument build, WriteOne writeOne)
        : link_(link),
          kind_(kind),
          batchExport_(kindEntry(kind).exports.writeMany),
          records_(records),
          batches_(batches),
          build_(std::move(build)),
          writeOne_(writeOne),
          documents_(records.size()),
          stored_(records.size(), false) {}

    std::vector<bool> run() {
        while (position_ < records_.size()) {
            if (!batches_.available) {
                sendSingly(1);
            } else {
                sendBatch();
            }
        }
        return std::move(stored_);
    }

private:
    const std::u16string& document(std::size_t at) {
        if (!documents_[at]) {
            documents_[at] = build_(*records_[at]);
        }
        return *documents_[at];
    }

    void sendBatch() {
        std::u16string input(kBatchOpen);
        std::size_t count = 0;
        for (std::size_t at = position_; at < records_.size() && count < kBatchRecords;
             ++at, ++count) {
            const std::u16string& next = document(at);
            if (count > 0 &&
                inputBytes(input.size() + next.size() + kBatchClose.size()) > kBatchInputBytes) {
                break;
            }
            input += next;
        }
        input += kBatchClose;
        DeviceReply reply = link_.InvokeDevice(batchExport_, input);
        if (reply.status == kNoSuchExport) {
            batches_.available = false;
            return;
        }
        std::optional<std::vector<cebridge::BatchWriteResult>> results;
        if (reply.succeeded()) {
            results = cebridge::decodeBatchWriteResults(reply.bytes);
        }
        if (!results || results->empty() || results->size() > count) {
            sendSingly(count);
            return;
        }
        for (const cebridge::BatchWriteResult& result : *results) {
            Record& record = *records_[position_];
            if (result.status == common::S_OK) {
                record.oid = result.oid;
                stored_[position_] = true;
            } else {
                reportNotWritten(link_, kind_, record.recId, titleOf(record),
                                 failureText(link_, result.status));
            }
            finish();
        }
    }

    void sendSingly(std::size_t count) {
        for (std::size_t sent = 0; sent < count; ++sent) {
            stored_[position_] = writeOne_(link_, document(position_), *records_[position_]);
            finish();
        }
    }

    // The record at position_ is answered: its document goes, and the next comes.
    void finish() {
        documents_[position_].reset();
        ++position_;
    }

    static std::string_view titleOf(const xAddrBookData& contact) { return contact.name; }
    static std::string_view titleOf(const xTaskData& task) { return task.title; }
    static std::string_view titleOf(const xAppointmentData& appointment) {
        return appointment.title;
    }

    DeviceLink& link_;
    RecordKind kind_;
    std::u16string_view batchExport_;
    std::span<Record* const> records_;
    DeviceWriteBatches& batches_;
    BuildDocument build_;
    WriteOne writeOne_;
    std::vector<std::optional<std::u16string>> documents_;
    std::vector<bool> stored_;
    std::size_t position_ = 0;
};

}  // namespace

bool sendContact(DeviceLink& link, CXMLMgr& xml, xAddrBookData& contact,
                 const IsFieldSelected& isSelected, win::MessageBoxes& boxes) {
    return writeContact(link, contactDocument(xml, contact, isSelected, boxes), contact);
}

bool sendTask(DeviceLink& link, CXMLMgr& xml, xTaskData& task) {
    return writeTask(link, taskDocument(xml, task), task);
}

bool sendAppointment(DeviceLink& link, CXMLMgr& xml, xAppointmentData& appointment) {
    return writeAppointment(link, appointmentDocument(xml, appointment), appointment);
}

std::vector<bool> sendContacts(DeviceLink& link, CXMLMgr& xml,
                               std::span<xAddrBookData* const> contacts,
                               const IsFieldSelected& isSelected, win::MessageBoxes& boxes,
                               DeviceWriteBatches& batches) {
    return BatchSend<xAddrBookData>(
               link, RecordKind::Contacts, contacts, batches,
               [&](xAddrBookData& contact) {
                   return contactDocument(xml, contact, isSelected, boxes);
               },
               writeContact)
        .run();
}

std::vector<bool> sendTasks(DeviceLink& link, CXMLMgr& xml, std::span<xTaskData* const> tasks,
                            DeviceWriteBatches& batches) {
    return BatchSend<xTaskData>(
               link, RecordKind::Tasks, tasks, batches,
               [&](xTaskData& task) { return taskDocument(xml, task); }, writeTask)
        .run();
}

std::vector<bool> sendAppointments(DeviceLink& link, CXMLMgr& xml,
                                   std::span<xAppointmentData* const> appointments,
                                   DeviceWriteBatches& batches) {
    return BatchSend<xAppointmentData>(
               link, RecordKind::Appointments, appointments, batches,
               [&](xAppointmentData& appointment) { return appointmentDocument(xml, appointment); },
               writeAppointment)
        .run();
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
        addReadHash(xml, root, note);
    });
    if (!converted) {
        reportNotWritten(link, RecordKind::Notes, note.recId, note.title,
                         "the body cannot be converted for the handheld");
        return false;
    }
    const common::Oid old = note.oid;
    if (carriesReadHash(note)) {
        if (!replaceAfterCheck(link, RecordKind::Notes, document, note, note.title))
            return false;
        names.replace(old, *name, note.oid);
        return true;
    }
    link.InvokeDevice(kindEntry(RecordKind::Notes).exports.remove, common::formatOid(old));
    if (!write(link, RecordKind::Notes, document, note, note.title))
        return false;
    names.replace(old, *name, note.oid);
    return true;
}

bool deleteDeviceItem(DeviceLink& link, RecordKind kind, std::int32_t oid) {
    DeviceReply reply = link.InvokeDevice(kindEntry(kind).exports.remove, common::formatOid(oid));
    if (reply.succeeded())
        return true;
    link.Log("Could not delete " + std::string(kindLabel(kind)) + " item " + std::to_string(oid) +
             " on the device: " + link.MessageText(reply.status));
    return false;
}
