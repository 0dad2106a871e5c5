#pragma once
// What every export of the device library shares: the library-wide document manager, the
// desktop's input, the reply buffer, the session with the Pocket Outlook store, the lookup
// of an item by its OID, and the frames of the exports that read, write and delete.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "cebridge/Exports.h"
#include "cebridge/xml/XMLMgr.h"
#include "common/Status.h"
#include "common/Wire.h"
#include "platform/device/pim/PocketOutlook.h"

namespace cebridge {

// The one manager of the library, constructed when the host loads it and destroyed when it
// unloads it. It is global because the host loads one library and every export that
// produces a document renders its reply through it: each starts it afresh, and the last
// document stays until the next call. Everything else (a write's input, a check's render)
// works in a manager of its own and takes the node it works on.
CXMLMgr& xmlManager();

// Writes the children of a kind's record element for `item` under `record`, in `xml`.
using ChildrenWriter = std::function<void(CXMLMgr& xml, poom::PimItem& item, XMLNode record)>;

// The desktop's input as text: up to its first zero character, read only within its byte
// count (an odd last byte is ignored).
std::u16string inputText(DWORD cbInput, const BYTE* pInput);

// Starts `xml`'s document: the version instruction, then the record element.
void beginDocument(CXMLMgr& xml, const char16_t* rootName);

// The replies. A document reply is the markup of the library manager's root element with its
// terminating zero; an OID reply is four little-endian bytes; "nothing" sets the byte
// count to 0 and the buffer to none. E_OUTOFMEMORY when the local heap has no room (then
// no reply is set).
common::HRESULT replyDocument(DWORD* pcbOutput, BYTE** ppOutput);
common::HRESULT replyOid(common::Oid oid, DWORD* pcbOutput, BYTE** ppOutput);
void replyNothing(DWORD* pcbOutput, BYTE** ppOutput);

// The handheld's store and one of its default folders, for one call. The status tells
// whether the items can be used. The library logs on once and stays logged on while it is
// loaded; each session first checks that the file at the store's path is still the one it
// opened: one that has gone fails the call (it must not read as an empty store), one that
// was replaced is opened afresh. Another process's writes are seen by the next call, since
// no lock is held between calls.
class StoreSession {
public:
    explicit StoreSession(int folderId);
    ~StoreSession();
    StoreSession(const StoreSession&) = delete;
    StoreSession& operator=(const StoreSession&) = delete;

    common::HRESULT status() const { return status_; }
    const poom::Items& items() const { return *items_; }

private:
    std::optional<poom::Items> items_;
    common::HRESULT status_;
};

// The item whose OID `oidText` gives, through the restriction "[Oid]=" and the text exactly
// as received. The restriction is built in a buffer of 255 characters: a text too long for
// it finds nothing. Answers the lookup's status; `item` is none when nothing was found.
common::HRESULT findByOid(const poom::Items& items, std::u16string_view oidText,
                          std::optional<poom::PimItem>& item);

// The frame of a list function: a "root" document with one "Oid" per item of the folder,
// in the store's order. A store that cannot be opened or read answers its failing status
// and no reply: an empty list would tell the desktop that the handheld holds nothing.
common::HRESULT replyOidList(int folderId, DWORD* pcbOutput, BYTE** ppOutput);

// The frame of a read function: a document of the record element `rootName`, filled by
// `writeChildren` when the OID text names an item; the bare element when it names none.
// A store that cannot be opened, or a lookup that fails, answers its failing status and no
// reply. Status 1 without input.
common::HRESULT replyItemDocument(int folderId, const char16_t* rootName, DWORD cbInput,
                                  const BYTE* pInput, DWORD* pcbOutput, BYTE** ppOutput,
                                  const ChildrenWriter& writeChildren);

// Whether `item`, as it would be stored, could be read back within one reply: renders its
// read document in a manager of its own and measures it. A write refuses an item that does
// not fit, since the desktop could never read it again.
bool fitsInReply(const char16_t* rootName, poom::PimItem& item,
                 const ChildrenWriter& writeChildren);

// The hash a write's record element carries in its first "ReadHash" child: the item it goes
// over as the desktop read it (cebridge/xml/ItemHash.h). None when it carries none, as
// older desktops send, or one that is no hash; the write then goes ahead as it always has.
std::optional<std::uint64_t> readHashOf(const CXMLMgr& xml, XMLNode element);

// Whether a write may go over `item` (none: the item has gone) when the desktop read it as
// `expected`: the item's read document, as a read of it would answer now, hashes to
// `expected`. The document is rendered in a manager of its own, so the document the write
// came in stays as it is.
bool isAsRead(std::uint64_t expected, std::optional<poom::PimItem>& item, const char16_t* rootName,
              const ChildrenWriter& writeChildren);

// Rolls back the store group begun on `items` when the scope ends without its commit, an
// exception included: the library's logon outlives the call, and a group left open would take
// every later write. After a commit there is no group left to abort.
struct AbortGroupUnlessCommitted {
    const poom::Items& items;
    ~AbortGroupUnlessCommitted() { items.AbortGroup(); }
};

// Runs `write` in one store transaction of `items`, so that what it checks is what it
// overwrites: a failing status rolls back whatever it did, a success is committed (and a
// commit that fails answers its status).
common::HRESULT inOneTransaction(const poom::Items& items,
                                 const std::function<common::HRESULT()>& write);

// Stores the record of a single write's document: `document` is the document node of `xml`,
// whose first node is the record. Sets `oid` to the stored item's OID (0 when nothing was
// stored) and answers the write's status.
using StoreWritten = common::HRESULT (*)(const poom::Items& items, CXMLMgr& xml, XMLNode document,
                                         common::Oid& oid);

// The frame of the task and appointment writes: the input parsed in a manager of its own
// (text that is not well-formed stores nothing: E_INVALIDARG), the kind's folder opened,
// then `checked` when the first node carries a "ReadHash", in one transaction so that what
// it checks is what it overwrites, else `unchecked`. The reply is the OID, 0 with the
// store's failure for an item that was not stored. S_FALSE without input.
common::HRESULT writeRecordDocument(int folderId, DWORD cbInput, const BYTE* pInput,
                                    DWORD* pcbOutput, BYTE** ppOutput, StoreWritten checked,
                                    StoreWritten unchecked);

// The frame of a delete function: the status of the lookup; a found item is deleted.
common::HRESULT deleteByOid(int folderId, DWORD cbInput, const BYTE* pInput, DWORD* pcbOutput,
                            BYTE** ppOutput);

}  // namespace cebridge
