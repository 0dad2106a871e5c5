// The batch writes: many records of one kind stored in one call and one store transaction,
// each exactly as its single write stores it (WriteContact, WriteApp, and for tasks
// DeleteTaskByOid of the element's "Oid" then WriteTask), so that a desktop writing through
// them gets the items and OIDs it would have got record by record, for one durable commit
// per call instead of one per record.
//
// The input is one "root" document whose children are the kind's record elements, each the
// document its single write takes, and nothing else: any other input (no document, another
// root, another element, text or a comment among them, no element at all) is E_INVALIDARG
// and stores nothing. Each element is stored within its own savepoint of the call's
// transaction (StoreFile's), so an element the store refuses (one too large to be read
// back, say) is left out and answers its status while the others are kept. Elements are
// started while the call is within its time budget (BatchBudget.h); the reply
// (BatchWriteResults.h) answers those handled, and the desktop sends the rest again. The
// reply is prepared before the commit and sent only after it: a commit that fails answers
// its status, no reply, and leaves nothing of the call in the store.

#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "cebridge/BatchBudget.h"
#include "cebridge/BatchWriteResults.h"
#include "cebridge/Exports.h"
#include "cebridge/Frame.h"
#include "cebridge/RecordStores.h"
#include "common/ExchangeNames.h"
#include "platform/device/LocalHeap.h"

namespace cebridge {
namespace {

// Stores one record element of the input, where it stands in `xml`; see RecordStores.h.
using StoreElement = common::HRESULT (*)(const poom::Items& items, CXMLMgr& xml, XMLNode element,
                                         common::Oid& oid);

// The record elements of a batch input loaded in `xml`, in order; none unless the input is
// a document of one "root" element whose children are `elementName` elements only, at
// least one.
std::optional<std::vector<XMLNode>> recordElementsOf(CXMLMgr& xml, std::u16string_view input,
                                                     std::u16string_view elementName) {
    if (!xml.LoadXml(input)) {
        return std::nullopt;
    }
    const XMLNode root = xml.GetFirstChild(xml.GetDocument());
    if (!root || !xml.IsElement(root) || xml.GetNodeName(root) != xmlname::root ||
        xml.GetNextSibling(root)) {
        return std::nullopt;
    }
    std::vector<XMLNode> elements;
    for (XMLNode child = xml.GetFirstChild(root); child; child = xml.GetNextSibling(child)) {
        if (!xml.IsElement(child) || xml.GetNodeName(child) != elementName) {
            return std::nullopt;
        }
        elements.push_back(child);
    }
    if (elements.empty()) {
        return std::nullopt;
    }
    return elements;
}

// The frame of every batch write. The input stays in a manager of its own, and each element
// is stored straight from it: the stores take the element where it stands and render what
// they check in managers of their own, so the document being walked is never replaced.
common::HRESULT writeBatch(int folderId, const char16_t* elementName, DWORD cbInput,
                           const BYTE* pInput, DWORD* pcbOutput, BYTE** ppOutput,
                           StoreElement store) {
    replyNothing(pcbOutput, ppOutput);
    if (pcbOutput == nullptr || ppOutput == nullptr) {
        return common::E_INVALIDARG;
    }
    const BatchBudget budget;
    CXMLMgr input;
    const std::optional<std::vector<XMLNode>> elements =
        recordElementsOf(input, inputText(cbInput, pInput), elementName);
    if (!elements) {
        return common::E_INVALIDARG;
    }
    StoreSession session(folderId);
    if (common::FAILED(session.status())) {
        return session.status();
    }
    const poom::Items& items = session.items();
    common::HRESULT status = items.BeginGroup();
    if (common::FAILED(status)) {
        return status;
    }
    AbortGroupUnlessCommitted abortUnlessCommitted{items};
    std::vector<std::uint8_t> results;
    for (XMLNode element : *elements) {
        if (!results.empty() && budget.isSpent()) {
            break;
        }
        BatchWriteResult result{};
        result.status = store(items, input, element, result.oid);
        appendBatchWriteResult(results, result);
    }
    // Allocated before the commit: a call whose items were stored always answers them, so
    // the desktop never sends them again as new ones.
    auto* buffer = static_cast<BYTE*>(device::LocalAlloc(results.size()));
    if (buffer == nullptr) {
        items.AbortGroup();
        return common::E_OUTOFMEMORY;
    }
    status = items.CommitGroup();
    if (common::FAILED(status)) {
        device::LocalFree(buffer);
        return status;
    }
    std::memcpy(buffer, results.data(), results.size());
    *ppOutput = buffer;
    *pcbOutput = static_cast<DWORD>(results.size());
    return common::S_OK;
}

// A batch's appointment names its item by the first "Oid" within its own element.
common::HRESULT storeAppointment(const poom::Items& items, CXMLMgr& xml, XMLNode element,
                                 common::Oid& oid) {
    return storeAppointmentDocument(items, xml, element, element, oid);
}

}  // namespace
}  // namespace cebridge

using namespace cebridge;

CEBRIDGE_FUNCTION(WriteContacts) {
    (void)pStream;
    return writeBatch(poom::kFolderContacts, xmlname::contact, cbInput, pInput, pcbOutput, ppOutput,
                      storeContactDocument);
}

CEBRIDGE_FUNCTION(WriteTasks) {
    (void)pStream;
    // What sendTask does in two calls: the task of the element's "Oid" deleted (the delete
    // stands whether or not the new task is stored, as it does between the two calls), then
    // the element stored as a new task.
    return writeBatch(poom::kFolderTasks, xmlname::task, cbInput, pInput, pcbOutput, ppOutput,
                      replaceTaskDocument);
}

CEBRIDGE_FUNCTION(WriteApps) {
    (void)pStream;
    return writeBatch(poom::kFolderCalendar, xmlname::appointment, cbInput, pInput, pcbOutput,
                      ppOutput, storeAppointment);
}
