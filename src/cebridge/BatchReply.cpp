/*
 * Answers a batch read with as many records as fit, in the order asked. The input is split into
 * OID texts and refused whole if one is malformed; each text is then looked up in one store
 * session and rendered as a child of the library's shared document. That document is restarted by
 * constructing a BatchReply, so two replies must not be built at once. Markup size and elapsed
 * time decide where the batch stops.
 */
#include "cebridge/BatchReply.h"

#include "cebridge/Frame.h"
#include "common/ExchangeNames.h"
#include "common/Number.h"
#include "common/Wire.h"
#include "platform/device/RemoteExports.h"

namespace cebridge {
namespace {

// The markup around the records: the root element's tags.
constexpr std::u16string_view kOpen = u"<root>";
constexpr std::u16string_view kClose = u"</root>";

// The bytes of a reply of `units` characters of markup: UTF-16 and its terminating zero.
constexpr std::size_t replyBytes(std::size_t units) {
    return 2 * (units + 1);
}

bool isOidText(std::u16string_view text) {
    // The parser takes blanks and a plus sign; only the list's own form may pass here.
    std::optional<std::int32_t> number = common::tryParseInteger(text);
    // The round trip refuses other spellings of a number: "007" parses to 7, which formats as "7"
    // and differs.
    return number && common::formatOid(*number) == text;
}

}  // namespace

// The views point into `text`, which must outlive them. After a trailing comma, as in "12,", the
// last piece is empty and the whole input is refused.
std::optional<std::vector<std::u16string_view>> parseOidTexts(std::u16string_view text) {
    std::vector<std::u16string_view> oids;
    for (std::size_t start = 0;;) {
        std::size_t comma = text.find(u',', start);
        std::u16string_view oid = text.substr(
            start, comma == std::u16string_view::npos ? std::u16string_view::npos : comma - start);
        if (!isOidText(oid)) {
            return std::nullopt;
        }
        oids.push_back(oid);
        if (comma == std::u16string_view::npos) {
            return oids;
        }
        start = comma + 1;
    }
}

BatchReply::BatchReply() : units_(kOpen.size() + kClose.size()) {
    beginDocument(xmlManager(), xmlname::root);
}

bool BatchReply::wantsMore() const {
    return empty() || !budget_.isSpent();
}

XMLNode BatchReply::addRecord(const char16_t* name) {
    CXMLMgr& xml = xmlManager();
    xml.AddElement(name, nullptr, xml.GetRoot(), true);
    return xml.GetLastElement();
}

bool BatchReply::keep(XMLNode record) {
    std::size_t units = units_ + xmlManager().GetXml(record).size();
    // With 13 units of root tags, a first record of 100 units makes 113, or 228 bytes with the
    // terminator. `units_` changes only after this check, so a dropped record costs nothing.
    if (replyBytes(units) > (empty() ? device::kMaxRemoteReplyBytes : kBatchReplyBytes)) {
        drop(record);
        return false;
    }
    units_ = units;
    ++count_;
    return true;
}

void BatchReply::drop(XMLNode record) {
    xmlManager().RemoveChild(record, xmlManager().GetRoot());
}

common::HRESULT BatchReply::send(DWORD* pcbOutput, BYTE** ppOutput) {
    return replyDocument(pcbOutput, ppOutput);
}

common::HRESULT replyItemDocuments(int folderId, const char16_t* rootName, DWORD cbInput,
                                   const BYTE* pInput, DWORD* pcbOutput, BYTE** ppOutput,
                                   const ChildrenWriter& writeChildren) {
    replyNothing(pcbOutput, ppOutput);
    const std::u16string input = inputText(cbInput, pInput);
    const std::optional<std::vector<std::u16string_view>> oids = parseOidTexts(input);
    if (!oids) {
        return common::E_INVALIDARG;
    }
    BatchReply reply;
    {
        StoreSession session(folderId);
        if (common::FAILED(session.status())) {
            return session.status();
        }
        std::optional<poom::PimItem> item;
        for (std::u16string_view oid : *oids) {
            if (!reply.wantsMore()) {
                break;
            }
            common::HRESULT status = findByOid(session.items(), oid, item);
            if (common::FAILED(status)) {
                if (reply.empty()) {
                    return status;
                }
                // The records already kept are sent as a success; asked again, the failing OID
                // comes first and its status is returned.
                break;
            }
            XMLNode record = reply.addRecord(rootName);
            // An OID without an item still takes its place as a bare record, so records and OIDs
            // stay matched by position.
            if (item) {
                writeChildren(xmlManager(), *item, record);
            }
            if (!reply.keep(record)) {
                break;
            }
        }
    }
    return reply.send(pcbOutput, ppOutput);
}

}  // namespace cebridge
