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
// refused with E_OUTOFMEMORY.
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
    if (common::SUCCEEDED(status)) {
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
