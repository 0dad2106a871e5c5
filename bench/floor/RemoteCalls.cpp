#include "RemoteCalls.h"

#include <stdexcept>
#include <string_view>

#include "common/Utf.h"
#include "common/Wire.h"

namespace benchfloor {
namespace {

struct Exports {
    std::u16string_view list;
    std::u16string_view read;
    std::u16string_view write;
};

Exports exportsOf(Kind kind) {
    switch (kind) {
        case Kind::Contacts:
            return {u"ReadContactOidsList", u"ReadContactByOid", u"WriteContact"};
        case Kind::Tasks:
            return {u"ReadTaskOidsList", u"ReadTaskByOid", u"WriteTask"};
        case Kind::Calendar:
            return {u"ReadAppOidsList", u"ReadAppByOid", u"WriteApp"};
        case Kind::Notes:
            return {u"ReadNotesOidList", u"ReadNoteByOid", u"WriteNote"};
    }
    return {};
}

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
    const Exports exports = exportsOf(kind);
    if (kind == Kind::Notes) {
        std::u16string folder = common::utf8ToUtf16(notesFolder);
        call(link, u"SetNotesPath", folder, traffic);
    }
    DeviceReply list = call(link, exports.list, std::nullopt, traffic);
    std::vector<std::u16string> documents;
    for (const std::u16string& oid : oidTexts(common::decodeWireText(list.bytes))) {
        DeviceReply item = call(link, exports.read, oid, traffic);
        if (writeBack) {
            documents.push_back(withoutOid(common::decodeWireText(item.bytes)));
        }
    }
    // The writes come after the whole load, as a run's do.
    for (const std::u16string& document : documents) {
        DeviceReply written = call(link, exports.write, document, traffic);
        if (written.bytes.size() != 4) {
            throw std::runtime_error("the handheld answered a write without an OID");
        }
    }
}

}  // namespace benchfloor
