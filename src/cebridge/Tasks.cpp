// The task exports: the list, the document of one task, the writer that always stores a
// new task, and the delete.

#include <optional>
#include <string_view>

#include "cebridge/Exports.h"
#include "cebridge/Frame.h"
#include "cebridge/RecordStores.h"
#include "cebridge/RecordWriters.h"
#include "cebridge/Recurrence.h"
#include "common/ExchangeNames.h"

namespace cebridge {

common::HRESULT storeTaskDocument(const poom::Items& items, common::Oid& oid) {
    oid = 0;
    CXMLMgr& xml = xmlManager();
    std::optional<poom::PimItem> task;
    common::HRESULT status = items.Add(task);
    if (common::FAILED(status) || !task) {
        return common::FAILED(status) ? status : common::E_FAIL;
    }
    if (XMLNode element = xml.GetFirstChild(xml.GetDocument())) {
        ApplyTaskChildren(xml, element, *task);
    }
    status = fitsInReply(xmlname::task, *task, writeTaskChildren) ? task->Save()
                                                                   : common::E_OUTOFMEMORY;
    if (common::SUCCEEDED(status)) {
        oid = task->Oid();
    }
    return status;
}

common::HRESULT replaceTaskDocument(const poom::Items& items, common::Oid& oid) {
    oid = 0;
    CXMLMgr& xml = xmlManager();
    const XMLNode document = xml.GetDocument();
    const XMLNode element = document ? xml.GetFirstChild(document) : XMLNode();
    std::optional<poom::PimItem> previous;
    for (XMLNode child = element ? xml.GetFirstChild(element) : XMLNode(); child;
         child = xml.GetNextSibling(child)) {
        if (xml.IsElement(child) && xml.GetNodeName(child) == xmlname::Oid) {
            common::HRESULT found = findByOid(items, xml.GetElementText(child), previous);
            // Without a check, a task the store cannot find is simply not deleted, as between
            // the desktop's two calls; with one, a lookup that fails decides nothing.
            if (common::FAILED(found) && readHashOf(xml, element)) {
                return found;
            }
            break;
        }
    }
    // Checked before anything is deleted: a task changed or deleted since the desktop read
    // it stays as it is, and none is added in its place.
    if (std::optional<std::uint64_t> expected = readHashOf(xml, element)) {
        if (!isAsRead(*expected, previous, xmlname::task, writeTaskChildren)) {
            return common::E_ITEM_CHANGED;
        }
    }
    if (previous) {
        previous->Delete();
    }
    return storeTaskDocument(items, oid);
}

}  // namespace cebridge

using namespace cebridge;

CEBRIDGE_FUNCTION(ReadTaskOidsList) {
    (void)cbInput, (void)pInput, (void)pStream;
    return replyOidList(poom::kFolderTasks, pcbOutput, ppOutput);
}

CEBRIDGE_FUNCTION(ReadTaskByOid) {
    (void)pStream;
    return replyItemDocument(poom::kFolderTasks, xmlname::task, cbInput, pInput, pcbOutput,
                             ppOutput, writeTaskChildren);
}

// Always stores a new task: the desktop deletes the previous version first. A text that is
// not well-formed stores nothing (E_INVALIDARG); a document whose first node is not the task
// element stores a task with none of its values. A task too large to be read back is
// refused with E_OUTOFMEMORY. A task element that carries a "ReadHash" replaces the task of
// its "Oid" itself, in one transaction: only that task as the desktop read it, else
// E_ITEM_CHANGED and nothing changes (the desktop then sends no delete first).
CEBRIDGE_FUNCTION(WriteTask) {
    (void)pStream;
    replyNothing(pcbOutput, ppOutput);
    if (cbInput == 0) {
        return common::S_FALSE;
    }
    CXMLMgr& xml = xmlManager();
    if (!xml.LoadXml(inputText(cbInput, pInput))) {
        return common::E_INVALIDARG;
    }
    StoreSession session(poom::kFolderTasks);
    common::Oid oid = 0;
    common::HRESULT status = session.status();
    const XMLNode document = xml.GetDocument();
    if (common::SUCCEEDED(status) &&
        readHashOf(xml, document ? xml.GetFirstChild(document) : XMLNode())) {
        status = inOneTransaction(session.items(),
                                  [&] { return replaceTaskDocument(session.items(), oid); });
    } else if (common::SUCCEEDED(status)) {
        status = storeTaskDocument(session.items(), oid);
    }
    // A task that was not stored answers OID 0 with the store's failure, never success.
    bool stored = common::SUCCEEDED(status);
    common::HRESULT replied = replyOid(oid, pcbOutput, ppOutput);
    return stored ? replied : status;
}

CEBRIDGE_FUNCTION(DeleteTaskByOid) {
    (void)pStream;
    return deleteByOid(poom::kFolderTasks, cbInput, pInput, pcbOutput, ppOutput);
}
