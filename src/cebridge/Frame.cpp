#include "cebridge/Frame.h"

#include <cstring>
#include <exception>
#include <string>

#include "common/DebugOutput.h"
#include "common/OneLine.h"
#include "common/Utf.h"
#include "platform/device/Device.h"
#include "platform/device/LocalHeap.h"
#include "platform/device/RemoteExports.h"

namespace cebridge {
namespace {

// The component-model set-up of the thread that loads the library. The handheld here has
// no component model to start, so the apartment only keeps the count of initialisations
// that a real one would balance.
class ThreadApartment final : public ComApartment {
public:
    common::HRESULT initialize() override {
        ++initialisations_;
        return common::S_OK;
    }
    void uninitialize() override { --initialisations_; }

private:
    int initialisations_ = 0;
};

// Constructed when the host loads the library and destroyed when it unloads it, in this
// order and the reverse.
ThreadApartment apartment;
CXMLMgr manager(&apartment);

constexpr std::size_t kRestrictionBuffer = 255;
constexpr std::u16string_view kRestrictionPrefix = u"[Oid]=";

common::HRESULT reply(const void* bytes, std::size_t size, DWORD* pcbOutput, BYTE** ppOutput) {
    replyNothing(pcbOutput, ppOutput);
    if (pcbOutput == nullptr || ppOutput == nullptr) {
        return common::E_INVALIDARG;
    }
    auto* buffer = static_cast<BYTE*>(device::LocalAlloc(size));
    if (buffer == nullptr) {
        return common::E_OUTOFMEMORY;
    }
    std::memcpy(buffer, bytes, size);
    *ppOutput = buffer;
    *pcbOutput = static_cast<DWORD>(size);
    return common::S_OK;
}

}  // namespace

CXMLMgr& xmlManager() {
    return manager;
}

std::u16string inputText(DWORD cbInput, const BYTE* pInput) {
    if (pInput == nullptr) {
        return {};
    }
    return common::decodeWireText({pInput, cbInput});
}

void beginDocument(const char16_t* rootName) {
    manager.CreateDocument();
    manager.AddVersionInstruction();
    manager.CreateRoot(rootName, nullptr);
}

common::HRESULT replyDocument(DWORD* pcbOutput, BYTE** ppOutput) {
    std::vector<std::uint8_t> bytes = common::encodeWireText(manager.GetXml(manager.GetRoot()));
    return reply(bytes.data(), bytes.size(), pcbOutput, ppOutput);
}

common::HRESULT replyOid(common::Oid oid, DWORD* pcbOutput, BYTE** ppOutput) {
    auto bytes = common::encodeWriteReply(oid);
    return reply(bytes.data(), bytes.size(), pcbOutput, ppOutput);
}

void replyNothing(DWORD* pcbOutput, BYTE** ppOutput) {
    if (pcbOutput != nullptr) {
        *pcbOutput = 0;
    }
    if (ppOutput != nullptr) {
        *ppOutput = nullptr;
    }
}

// The store `cedevice init` made: one that has gone missing fails every call rather than
// reading as a handheld that holds nothing.
StoreSession::StoreSession(int folderId)
    : application_(device::storePath(), poom::MissingStore::Fail) {
    status_ = application_.Logon();
    if (common::FAILED(status_)) {
        return;
    }
    poom::Folder folder;
    status_ = application_.GetDefaultFolder(folderId, folder);
    if (common::SUCCEEDED(status_)) {
        items_.emplace(folder.GetItems());
    }
}

StoreSession::~StoreSession() {
    application_.Logoff();
}

common::HRESULT findByOid(const poom::Items& items, std::u16string_view oidText,
                          std::optional<poom::PimItem>& item) {
    item.reset();
    // The restriction and its terminator must fit the buffer; a longer text names no item.
    if (kRestrictionPrefix.size() + oidText.size() + 1 > kRestrictionBuffer) {
        return common::S_OK;
    }
    std::u16string restriction = std::u16string(kRestrictionPrefix) + std::u16string(oidText);
    common::HRESULT status = items.Find(common::utf16ToUtf8(restriction), item);
    // A text that is no number restricts to nothing, as the store's own parser would.
    return status == common::E_INVALIDARG ? common::S_OK : status;
}

common::HRESULT replyOidList(int folderId, DWORD* pcbOutput, BYTE** ppOutput) {
    replyNothing(pcbOutput, ppOutput);
    beginDocument(u"root");
    StoreSession session(folderId);
    if (common::FAILED(session.status())) {
        return session.status();
    }
    // The count first: past the last item the store answers a failure too, and a list cut
    // short by a failing read must not pass for the whole list.
    int count = 0;
    common::HRESULT status = session.items().Count(count);
    std::optional<poom::PimItem> item;
    for (int index = 1; common::SUCCEEDED(status) && index <= count; ++index) {
        status = session.items().Item(index, item);
        if (common::SUCCEEDED(status) && !item) {
            status = common::E_FAIL;
        }
        if (common::SUCCEEDED(status)) {
            manager.AddElement(u"Oid", common::formatOid(item->Oid()).c_str(), manager.GetRoot(),
                               true);
        }
    }
    if (common::FAILED(status)) {
        return status;
    }
    return replyDocument(pcbOutput, ppOutput);
}

common::HRESULT replyItemDocument(
    int folderId, const char16_t* rootName, DWORD cbInput, const BYTE* pInput, DWORD* pcbOutput,
    BYTE** ppOutput, const std::function<void(poom::PimItem&, XMLNode)>& writeChildren) {
    replyNothing(pcbOutput, ppOutput);
    if (cbInput == 0) {
        return common::S_FALSE;
    }
    beginDocument(rootName);
    {
        StoreSession session(folderId);
        if (common::FAILED(session.status())) {
            return session.status();
        }
        std::optional<poom::PimItem> item;
        common::HRESULT status = findByOid(session.items(), inputText(cbInput, pInput), item);
        if (common::FAILED(status)) {
            return status;
        }
        if (item) {
            writeChildren(*item, manager.GetRoot());
        }
    }
    // A reply that could not be allocated is no success: the desktop would read nothing.
    return replyDocument(pcbOutput, ppOutput);
}

bool fitsInReply(const char16_t* rootName, poom::PimItem& item,
                 const std::function<void(poom::PimItem&, XMLNode)>& writeChildren) {
    beginDocument(rootName);
    writeChildren(item, manager.GetRoot());
    // The reply is the root's markup in UTF-16 with its terminator. A new item has OID 0
    // until it is stored; its real OID may take up to 11 characters.
    std::size_t units = manager.GetXml(manager.GetRoot()).size() + 1 + 11;
    return units <= device::kMaxRemoteReplyBytes / 2;
}

common::HRESULT guardExport(const char* name, ExportBody body, DWORD cbInput, BYTE* pInput,
                            DWORD* pcbOutput, BYTE** ppOutput, void* pStream) noexcept {
    try {
        return body(cbInput, pInput, pcbOutput, ppOutput, pStream);
    } catch (const std::exception& error) {
        common::OutputDebugString(std::string(name) + " failed: " + common::oneLine(error.what()) +
                                  "\n");
    } catch (...) {
        common::OutputDebugString(std::string(name) + " failed\n");
    }
    if (ppOutput != nullptr) {
        device::LocalFree(*ppOutput);
    }
    replyNothing(pcbOutput, ppOutput);
    return common::E_FAIL;
}

common::HRESULT deleteByOid(int folderId, DWORD cbInput, const BYTE* pInput, DWORD* pcbOutput,
                            BYTE** ppOutput) {
    replyNothing(pcbOutput, ppOutput);
    if (cbInput == 0) {
        return common::S_FALSE;
    }
    StoreSession session(folderId);
    if (common::FAILED(session.status())) {
        return session.status();
    }
    std::optional<poom::PimItem> item;
    common::HRESULT status = findByOid(session.items(), inputText(cbInput, pInput), item);
    if (item) {
        item->Delete();
    }
    return status;
}

}  // namespace cebridge
