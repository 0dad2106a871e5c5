#include "RemoteCalls.h"

#include <stdexcept>
#include <string_view>

#include "cebridge/BatchWriteResults.h"
#include "common/Utf.h"
#include "common/ExportNames.h"
#include "common/Wire.h"
#include "convert/Kinds.h"

namespace benchfloor {
namespace {

// The run's own exports of each kind, so that the floor calls what a run calls.
const KindExports& exportsOf(Kind kind) {
    static constexpr RecordKind kRecordKinds[] = {RecordKind::Contacts, RecordKind::Tasks,
                                                  RecordKind::Appointments, RecordKind::Notes};
    return kindEntry(kRecordKinds[static_cast<int>(kind)]).exports;
}

// As many OIDs as a run's loader asks one batch read for.
constexpr std::size_t kBatchOids = 2000;
// As many records, and as many input bytes, as a run's batch send puts in one batch write.
constexpr std::size_t kBatchRecords = 500;
constexpr std::size_t kBatchInputBytes = 1u << 20;

DeviceReply call(DeviceLink& link, std::u16string_view name,
                 std::optional<std::u16string_view> input, Traffic& traffic) {
    DeviceReply reply = link.InvokeDevice(name, input);
    ++traffic.calls;
    traffic.bytesSent += input ? (input->size() + 1) * 2 : 0;
    traffic.bytesReceived += reply.bytes.size();
    if (!reply.succeeded()) {
        throw std::runtime_error("the handheld refused " + common::utf16ToUtf8(name) + ": " +
                                 link.MessageText(reply.status));
    }
    return reply;
}

// The texts between <Oid> and </Oid>, in order. The list replies are flat, so a scan
// finds what the run's document reader finds.
std::vector<std::u16string> oidTexts(const std::u16string& list) {
    constexpr std::u16string_view open = u"<Oid>";
    constexpr std::u16string_view close = u"</Oid>";
    std::vector<std::u16string> oids;
    for (std::size_t at = list.find(open); at != std::u16string::npos; at = list.find(open, at)) {
        std::size_t end = list.find(close, at + open.size());
        if (end == std::u16string::npos) {
            break;
        }
        oids.push_back(list.substr(at + open.size(), end - at - open.size()));
        at = end + close.size();
    }
    return oids;
}

// The record elements of a batch reply, in order: the markup of each child of its root. The
// handheld's replies hold elements and escaped text only, so counting tags finds them.
std::vector<std::u16string> recordElements(const std::u16string& reply) {
    std::vector<std::u16string> records;
    std::size_t depth = 0;
    std::size_t start = 0;
    for (std::size_t at = reply.find(u'<'); at != std::u16string::npos;
         at = reply.find(u'<', at + 1)) {
        std::size_t end = reply.find(u'>', at);
        if (end == std::u16string::npos) {
            break;
        }
        bool closing = reply[at + 1] == u'/';
        bool empty = !closing && reply[end - 1] == u'/';
        if (!closing && depth == 1) {
            start = at;
        }
        if (closing) {
            --depth;
        } else if (!empty) {
            ++depth;
        }
        if (depth == 1 && (closing || empty)) {
            records.push_back(reply.substr(start, end + 1 - start));
        }
        at = end;
    }
    return records;
}

// The document without its Oid element, so that the handheld adds it as a new item.
std::u16string withoutOid(std::u16string document) {
    std::size_t at = document.find(u"<Oid>");
    std::size_t end = document.find(u"</Oid>");
    if (at != std::u16string::npos && end != std::u16string::npos && end > at) {
        document.erase(at, end + 6 - at);
    }
    return document;
}

}  // namespace

void loadKind(DeviceLink& link, Kind kind, const std::string& notesFolder, bool writeBack,
              Traffic& traffic) {
    const KindExports& exports = exportsOf(kind);
    if (kind == Kind::Notes) {
        std::u16string folder = common::utf8ToUtf16(notesFolder);
        call(link, exportname::SetNotesPath, folder, traffic);
    }
    DeviceReply list = call(link, exports.list, std::nullopt, traffic);
    const std::vector<std::u16string> oids = oidTexts(common::decodeWireText(list.bytes));
    std::vector<std::u16string> documents;
    // The batches as the loader asks them: from the first item not yet read, up to
    // kBatchOids OIDs, of which the handheld answers a prefix.
    for (std::size_t position = 0; position < oids.size();) {
        std::u16string input;
        for (std::size_t at = position; at < oids.size() && at < position + kBatchOids; ++at) {
            input += (at > position ? u"," : u"") + oids[at];
        }
        DeviceReply batch = call(link, exports.readMany, input, traffic);
        std::vector<std::u16string> records = recordElements(common::decodeWireText(batch.bytes));
        if (records.empty()) {
            throw std::runtime_error("the handheld answered a batch without an item");
        }
        position += records.size();
        if (writeBack) {
            for (std::u16string& record : records) {
                documents.push_back(withoutOid(std::move(record)));
            }
        }
    }
    // The writes come after the whole load, as a run's do: through the kind's batch write,
    // as many documents to a call as a run's batch send puts there, from the first one no
    // reply has answered yet.
    if (exports.writeMany.empty()) {
        for (const std::u16string& document : documents) {
            DeviceReply written = call(link, exports.write, document, traffic);
            if (written.bytes.size() != 4) {
                throw std::runtime_error("the handheld answered a write without an OID");
            }
        }
        return;
    }
    for (std::size_t position = 0; position < documents.size();) {
        std::u16string input = u"<root>";
        std::size_t count = 0;
        for (std::size_t at = position; at < documents.size() && count < kBatchRecords;
             ++at, ++count) {
            if (count > 0 &&
                2 * (input.size() + documents[at].size() + 8) > kBatchInputBytes) {
                break;
            }
            input += documents[at];
        }
        input += u"</root>";
        DeviceReply written = call(link, exports.writeMany, input, traffic);
        const auto results = cebridge::decodeBatchWriteResults(written.bytes);
        if (!results || results->empty() || results->size() > count) {
            throw std::runtime_error("the handheld answered a batch write without its results");
        }
        for (const cebridge::BatchWriteResult& result : *results) {
            if (result.status != common::S_OK) {
                throw std::runtime_error("the handheld refused an item of a batch write: " +
                                         link.MessageText(result.status));
            }
        }
        position += results->size();
    }
}

}  // namespace benchfloor
