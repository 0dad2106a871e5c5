#include "cebridge/Frame.h"

#include <sys/stat.h>

#include <cstring>
#include <exception>
#include <filesystem>
#include <string>
#include <vector>

#include "cebridge/xml/ItemHash.h"
#include "common/DebugOutput.h"
#include "common/ExchangeNames.h"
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
// order and the reverse. The manager is the library's one global document: the host loads
// one library, and the exports that produce a document render their replies through it.
ThreadApartment apartment;
CXMLMgr manager(&apartment);

// The library's logon to the store, kept from the first call until the library is unloaded:
// opening the file, checking its format and preparing the statements cost more than most
// calls. The file's identity (device and inode), taken just before it was opened, tells
// whether the path still names it; taken before rather than after, a file replaced in
// between is reopened by the next call instead of being taken for the one opened.
class LibraryStore {
public:
    // The logged-on application for this call, or the failing status of the logon.
    common::HRESULT logon(poom::Application*& application) {
        application = nullptr;
        const std::filesystem::path path = device::storePath();
        struct stat file {};
        const bool present = ::stat(path.c_str(), &file) == 0;
        if (application_ && identified_ && present && path == path_ && file.st_dev == device_ &&
            file.st_ino == inode_) {
            application = &*application_;
            return common::S_OK;
        }
        // Gone, replaced or not yet opened: log off from what was open and log on as a call
        // of its own would. A missing file fails here, and is not made anew.
        application_.reset();
        identified_ = false;
        application_.emplace(path, poom::MissingStore::Fail);
        common::HRESULT status = application_->Logon();
        if (common::FAILED(status)) {
            application_.reset();
            return status;
        }
        path_ = path;
        device_ = file.st_dev;
        inode_ = file.st_ino;
        identified_ = present;  // a file that appeared after the look is looked at again
        application = &*application_;
        return status;
    }

private:
    std::optional<poom::Application> application_;
    std::filesystem::path path_;
    bool identified_ = false;
    dev_t device_ = 0;
    ino_t inode_ = 0;
};

LibraryStore libraryStore;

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

// A document reply of `text`: the text in UTF-16 with its terminating zero.
common::HRESULT replyText(std::u16string_view text, DWORD* pcbOutput, BYTE** ppOutput) {
    std::vector<std::uint8_t> bytes = common::encodeWireText(text);
    return reply(bytes.data(), bytes.size(), pcbOutput, ppOutput);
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

void beginDocument(CXMLMgr& xml, const char16_t* rootName) {
    xml.CreateDocument();
    xml.AddVersionInstruction();
    xml.CreateRoot(rootName, nullptr);
}

common::HRESULT replyDocument(DWORD* pcbOutput, BYTE** ppOutput) {
    return replyText(manager.GetXml(manager.GetRoot()), pcbOutput, ppOutput);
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
StoreSession::StoreSession(int folderId) {
    poom::Application* application = nullptr;
    status_ = libraryStore.logon(application);
    if (common::FAILED(status_)) {
        return;
    }
    poom::Folder folder;
    status_ = application->GetDefaultFolder(folderId, folder);
    if (common::SUCCEEDED(status_)) {
        items_.emplace(folder.GetItems());
    }
}

// The logon stays for the next call.
StoreSession::~StoreSession() = default;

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
    StoreSession session(folderId);
    if (common::FAILED(session.status())) {
        return session.status();
    }
    // One read: a list cut short by a failing read must not pass for the whole list.
    std::vector<common::Oid> oids;
    common::HRESULT status = session.items().Oids(oids);
    if (common::FAILED(status)) {
        return status;
    }
    // The markup the document manager gives such a document, written directly: no
    // whitespace, and the bare element when the folder is empty. OIDs are decimal digits
    // with a leading minus at most, which need no escaping.
    const std::u16string root = xmlname::root;
    const std::u16string open = u"<" + std::u16string(xmlname::Oid) + u">";
    const std::u16string close = u"</" + std::u16string(xmlname::Oid) + u">";
    std::u16string text = u"<" + root;
    if (oids.empty()) {
        text += u"/>";
    } else {
        // Each OID takes at most 11 characters ("-2147483648").
        text.reserve(2 * root.size() + 5 + oids.size() * (open.size() + close.size() + 11));
        text += u">";
        for (common::Oid value : oids) {
            text += open;
            text += common::formatOid(value);
            text += close;
        }
        text += u"</" + root + u">";
    }
    return replyText(text, pcbOutput, ppOutput);
}

common::HRESULT replyItemDocument(int folderId, const char16_t* rootName, DWORD cbInput,
                                  const BYTE* pInput, DWORD* pcbOutput, BYTE** ppOutput,
                                  const ChildrenWriter& writeChildren) {
    replyNothing(pcbOutput, ppOutput);
    if (cbInput == 0) {
        return common::S_FALSE;
    }
    beginDocument(manager, rootName);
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
            writeChildren(manager, *item, manager.GetRoot());
        }
    }
    // A reply that could not be allocated is no success: the desktop would read nothing.
    return replyDocument(pcbOutput, ppOutput);
}

bool fitsInReply(const char16_t* rootName, poom::PimItem& item,
                 const ChildrenWriter& writeChildren) {
    CXMLMgr rendered;
    beginDocument(rendered, rootName);
    writeChildren(rendered, item, rendered.GetRoot());
    // The reply is the root's markup in UTF-16 with its terminator. A new item has OID 0
    // until it is stored; its real OID may take up to 11 characters.
    std::size_t units = rendered.GetXml(rendered.GetRoot()).size() + 1 + 11;
    return units <= device::kMaxRemoteReplyBytes / 2;
}

std::optional<std::uint64_t> readHashOf(const CXMLMgr& xml, XMLNode element) {
    for (XMLNode child = element ? xml.GetFirstChild(element) : XMLNode(); child;
         child = xml.GetNextSibling(child)) {
        if (xml.IsElement(child) && xml.GetNodeName(child) == xmlname::ReadHash) {
            return parseItemHash(xml.GetElementText(child));
        }
    }
    return std::nullopt;
}

bool isAsRead(std::uint64_t expected, std::optional<poom::PimItem>& item, const char16_t* rootName,
              const ChildrenWriter& writeChildren) {
    if (!item) {
        return false;
    }
    CXMLMgr rendered;
    beginDocument(rendered, rootName);
    writeChildren(rendered, *item, rendered.GetRoot());
    return itemMarkupHash(rendered.GetXml(rendered.GetRoot())) == expected;
}

common::HRESULT inOneTransaction(const poom::Items& items,
                                 const std::function<common::HRESULT()>& write) {
    common::HRESULT status = items.BeginGroup();
    if (common::FAILED(status)) {
        return status;
    }
    AbortGroupUnlessCommitted abortUnlessCommitted{items};
    status = write();
    if (common::FAILED(status)) {
        return status;
    }
    common::HRESULT committed = items.CommitGroup();
    return common::FAILED(committed) ? committed : status;
}

common::HRESULT writeRecordDocument(int folderId, DWORD cbInput, const BYTE* pInput,
                                    DWORD* pcbOutput, BYTE** ppOutput, StoreWritten checked,
                                    StoreWritten unchecked) {
    replyNothing(pcbOutput, ppOutput);
    if (cbInput == 0) {
        return common::S_FALSE;
    }
    CXMLMgr input;
    if (!input.LoadXml(inputText(cbInput, pInput))) {
        return common::E_INVALIDARG;
    }
    StoreSession session(folderId);
    common::Oid oid = 0;
    common::HRESULT status = session.status();
    const XMLNode document = input.GetDocument();
    if (common::SUCCEEDED(status) &&
        readHashOf(input, document ? input.GetFirstChild(document) : XMLNode())) {
        status = inOneTransaction(session.items(),
                                  [&] { return checked(session.items(), input, document, oid); });
    } else if (common::SUCCEEDED(status)) {
        status = unchecked(session.items(), input, document, oid);
    }
    // An item that was not stored answers OID 0 with the store's failure, never success.
    bool stored = common::SUCCEEDED(status);
    common::HRESULT replied = replyOid(oid, pcbOutput, ppOutput);
    return stored ? replied : status;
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
