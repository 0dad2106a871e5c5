// The task exports: the list, the document of one task, the writer that always stores a
// new task, and the delete.

#include <optional>
#include <string_view>

#include "cebridge/Exports.h"
#include "cebridge/Frame.h"
#include "cebridge/RecordStores.h"
#include "cebridge/Recurrence.h"
#include "common/ExchangeNames.h"

namespace cebridge {

common::HRESULT storeTaskDocument(const poom::Items& items, CXMLMgr& xml, XMLNode task,
                                  common::Oid& oid) {
    oid = 0;
    std::optional<poom::PimItem> stored;
    common::HRESULT status = items.Add(stored);
    if (common::FAILED(status) || !stored) {
        return common::FAILED(status) ? status : common::E_FAIL;
    }
    if (task) {
        ApplyTaskChildren(xml, task, *stored);
    }
    status = fitsInReply(xmlname::task, *stored, WriteTaskChildren) ? stored->Save()
                                                                    : common::E_OUTOFMEMORY;
    if (common::SUCCEEDED(status)) {
        oid = stored->Oid();
    }
    return status;
}

common::HRESULT replaceTaskDocument(const poom::Items& items, CXMLMgr& xml, XMLNode task,
                                    common::Oid& oid) {
    oid = 0;
    std::optional<poom::PimItem> previous;
    for (XMLNode child = task ? xml.GetFirstChild(task) : XMLNode(); child;
         child = xml.GetNextSibling(child)) {
        if (xml.IsElement(child) && xml.GetNodeName(child) == xmlname::Oid) {
            common::HRESULT found = findByOid(items, xml.GetElementText(child), previous);
            // Without a check, a task the store cannot find is simply not deleted, as between
            // the desktop's two calls; with one, a lookup that fails decides nothing.
            if (common::FAILED(found) && readHashOf(xml, task)) {
                return found;
            }
            break;
        }
    }
    // Checked before anything is deleted: a task changed or deleted since the desktop read
    // it stays as it is, and none is added in its place.
    if (std::optional<std::uint64_t> expected = readHashOf(xml, task)) {
        if (!isAsRead(*expected, previous, xmlname::task, WriteTaskChildren)) {
            return common::E_ITEM_CHANGED;
        }
    }
    if (previous) {
        previous->Delete();
    }
    return storeTaskDocument(items, xml, task, oid);
}

namespace {

// The single write's record is its document's first node.
common::HRESULT storeWrittenTask(const poom::Items& items, CXMLMgr& xml, XMLNode document,
                                 common::Oid& oid) {
    return storeTaskDocument(items, xml, xml.GetFirstChild(document), oid);
}

common::HRESULT replaceWrittenTask(const poom::Items& items, CXMLMgr& xml, XMLNode document,
                                   common::Oid& oid) {
    return replaceTaskDocument(items, xml, xml.GetFirstChild(document), oid);
}

}  // namespace
}  // namespace cebridge

using namespace cebridge;

CEBRIDGE_FUNCTION(ReadTaskOidsList) {
    (void)cbInput, (void)pInput, (void)pStream;
    return replyOidList(poom::kFolderTasks, pcbOutput, ppOutput);
}

CEBRIDGE_FUNCTION(ReadTaskByOid) {
    (void)pStream;
    return replyItemDocument(poom::kFolderTasks, xmlname::task, cbInput, pInput, pcbOutput,
                             ppOutput, WriteTaskChildren);
}

// Always stores a new task: the desktop deletes the previous version first. A text that is
// not well-formed stores nothing (E_INVALIDARG); a document whose first node is not the task
// element stores a task with none of its values. A task too large to be read back is
// refused with E_OUTOFMEMORY. A task element that carries a "ReadHash" replaces the task of
// its "Oid" itself, in one transaction: only that task as the desktop read it, else
// E_ITEM_CHANGED and nothing changes (the desktop then sends no delete first).
CEBRIDGE_FUNCTION(WriteTask) {
    (void)pStream;
    return writeRecordDocument(poom::kFolderTasks, cbInput, pInput, pcbOutput, ppOutput,
                               replaceWrittenTask, storeWrittenTask);
}

CEBRIDGE_FUNCTION(DeleteTaskByOid) {
    (void)pStream;
    return deleteByOid(poom::kFolderTasks, cbInput, pInput, pcbOutput, ppOutput);
}
