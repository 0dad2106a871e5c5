#pragma once
// What the batch reads share: their input, a list of OID texts, and their reply, one "root"
// document of record elements gathered within a byte budget and a time budget.
//
// A batch answers a prefix of what it was asked: the desktop asks again from the first item
// the reply did not hold. The budgets keep one call well inside what the desktop and the
// host allow: a reply far under device::kMaxRemoteReplyBytes, and a call within its time
// budget (BatchBudget.h).

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "cebridge/BatchBudget.h"
#include "cebridge/Exports.h"
#include "cebridge/Frame.h"
#include "cebridge/xml/XMLMgr.h"
#include "common/Status.h"
#include "platform/device/pim/PocketOutlook.h"

namespace cebridge {

// The reply bytes past which a batch takes no further element.
inline constexpr std::size_t kBatchReplyBytes = 1u << 20;

// The OID texts of a batch input, in order: decimal OIDs as the lists give them ("12",
// "-5": no sign but the minus of a negative one, no leading zero, no blank, within 32 bits),
// each followed by a comma but the last ("12,13,-5"). None for anything else, the empty
// text included; such an input is refused before any lookup.
std::optional<std::vector<std::u16string_view>> parseOidTexts(std::u16string_view text);

// The reply of one batch, built in the library manager's document: a "root" element whose children
// are the record elements added, in order. The manager writes a child element exactly as it
// writes the same element as a document's root, so each is the single read's reply.
class BatchReply {
public:
    // Starts the library manager's document afresh, and the call's time budget.
    BatchReply();

    // Whether another item may be started: always before the first, then while the call is
    // within its time budget.
    bool wantsMore() const;
    // Appends a bare record element `name` to the root, for the caller to fill.
    XMLNode addRecord(const char16_t* name);
    // Keeps the filled `record` when the reply stays within the byte budget; otherwise takes
    // it out again and answers false. The first record is taken out only when even alone it
    // would not fit within what the host can send.
    bool keep(XMLNode record);
    // Takes out a record that could not be filled.
    void drop(XMLNode record);
    bool empty() const { return count_ == 0; }

    // Sends the document: "<root>" with the records kept, or "<root/>" without any.
    common::HRESULT send(DWORD* pcbOutput, BYTE** ppOutput);

private:
    std::size_t units_;  // of the reply's markup with the records kept
    std::size_t count_ = 0;
    BatchBudget budget_;
};

// The frame of a batch read of a store kind: one session with the store for the whole
// call, then for each OID text, in order, the record element `rootName` that
// replyItemDocument would answer for it (filled by `writeChildren` when the text names an
// item, bare otherwise), as many as the budgets allow. A store that cannot be opened
// answers its failing status and no reply. A lookup that fails ends the batch before its
// item; for the first item, the call answers that failure and no reply. E_INVALIDARG for an
// input that parseOidTexts refuses.
common::HRESULT replyItemDocuments(int folderId, const char16_t* rootName, DWORD cbInput,
                                   const BYTE* pInput, DWORD* pcbOutput, BYTE** ppOutput,
                                   const ChildrenWriter& writeChildren);

}  // namespace cebridge
