// Feeds whole input buffers to the device library's writers in process, as the host calls
// them: the first byte chooses WriteContact, WriteTask, WriteApp, WriteNote or SetNotesPath
// (the first three also as the same input to their batch write, and their read-back document
// through it), the rest is the desktop's input exactly as it came off the wire (any byte count,
// odd, unterminated or empty). Every input meets the same handheld: a scratch device root in RAM,
// put back between inputs to one stored contact, task and appointment and a notes folder
// with one note, so that the store neither grows nor reaches a disk.
//
// Nothing is caught: an exception that leaves an export would end the host, and is a fault
// like a crash, a hang or a leak. A reply is nothing or a four-byte OID. A write that answers
// S_OK must have stored an item that reads back as a document of its kind (the batch read
// giving the same element), and that document written back must store an item that reads
// back the same, and again with the hash of the item as read (with any other hash it must be
// refused and leave the item); any other status must have stored nothing. After SetNotesPath the
// notes list answers a document of files inside the handheld, or "path not found".

#include <sqlcipher/sqlite3.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <ostream>
#include <string>
#include <system_error>
#include <vector>

#include "ScratchFolder.h"
#include "cebridge/BatchWriteResults.h"
#include "cebridge/Exports.h"
#include "cebridge/xml/ItemHash.h"
#include "cebridge/xml/XMLMgr.h"
#include "common/Wire.h"
#include "platform/device/Device.h"
#include "platform/device/FileSystem.h"
#include "platform/device/LocalHeap.h"
#include "platform/device/pim/PocketOutlook.h"

namespace {

using cebridge::BYTE;
using cebridge::DWORD;
using Export = common::HRESULT (*)(DWORD, BYTE*, DWORD*, BYTE**, void*);

struct Kind {
    Export write;
    Export read;
    Export list;
    Export readMany;
    Export writeMany;  // none for notes
    const char16_t* element;
};

const Kind kKinds[] = {
    {WriteContact, ReadContactByOid, ReadContactOidsList, ReadContactsByOids, WriteContacts, u"contact"},
    {WriteTask, ReadTaskByOid, ReadTaskOidsList, ReadTasksByOids, WriteTasks, u"task"},
    {WriteApp, ReadAppByOid, ReadAppOidsList, ReadAppsByOids, WriteApps, u"appointment"},
    {WriteNote, ReadNoteByOid, ReadNotesOidList, ReadNotesByOids, nullptr, u"note"},
};

struct Call {
    common::HRESULT status;
    std::vector<std::uint8_t> reply;
};

// Calls an export as the host does and takes its reply off the local heap. A reply buffer
// whose presence disagrees with its byte count is a fault of the frame.
Call call(Export function, std::vector<std::uint8_t> input) {
    DWORD size = 0xDEADBEEF;
    BYTE* output = nullptr;
    common::HRESULT status =
        function(static_cast<DWORD>(input.size()), input.empty() ? nullptr : input.data(), &size,
                 &output, nullptr);
    if ((output == nullptr) != (size == 0)) {
        std::abort();
    }
    Call result{status, std::vector<std::uint8_t>(output, output + size)};
    device::LocalFree(output);
    return result;
}

Call call(Export function, std::u16string_view text) {
    return call(function, common::encodeWireText(text));
}

// The element a document reply holds, or none when the reply is no document.
std::optional<std::u16string> documentElement(const std::vector<std::uint8_t>& reply) {
    CXMLMgr xml;
    if (!xml.LoadXml(common::decodeWireText(reply))) {
        return std::nullopt;
    }
    XMLNode element = xml.GetFirstChild(xml.GetDocument());
    return element ? std::optional(xml.GetNodeName(element)) : std::nullopt;
}

// The OIDs a list reply names, in its order.
std::vector<std::u16string> oidsIn(const std::vector<std::uint8_t>& reply) {
    CXMLMgr xml;
    std::vector<std::u16string> oids;
    if (xml.LoadXml(common::decodeWireText(reply))) {
        XMLNode root = xml.GetFirstChild(xml.GetDocument());
        for (XMLNode oid = xml.GetFirstChild(root); oid; oid = xml.GetNextSibling(oid)) {
            oids.push_back(xml.GetNodeText(oid));
        }
    }
    return oids;
}

struct Stored {
    common::Oid oid;
    std::u16string document;  // as the read function answers it
    std::size_t count;        // items of the kind after the write
};

// Writes `input` with the kind's write function and checks what the store then holds
// against the status: S_OK must have stored an item, in the list and readable as a
// document of the kind; any other status must have left `itemsBefore` items. None when
// the write was refused.
std::optional<Stored> storeAndRead(const Kind& kind, std::vector<std::uint8_t> input,
                                   std::size_t itemsBefore) {
    Call written = call(kind.write, std::move(input));
    if (!written.reply.empty() && written.reply.size() != 4) {
        std::abort();
    }
    std::vector<std::u16string> oids = oidsIn(call(kind.list, std::vector<std::uint8_t>{}).reply);
    if (written.status != common::S_OK) {
        if (oids.size() != itemsBefore) {
            std::abort();  // a refused write stored something
        }
        return std::nullopt;
    }
    std::optional<common::Oid> oid = common::decodeWriteReply(written.reply);
    if (!oid || *oid == 0 ||
        std::find(oids.begin(), oids.end(), common::formatOid(*oid)) == oids.end()) {
        std::abort();  // success without a stored item
    }
    Call read = call(kind.read, common::formatOid(*oid));
    if (read.status != common::S_OK || documentElement(read.reply) != kind.element) {
        std::abort();
    }
    // The batch read gives the same element, twice when asked twice.
    const std::u16string element = common::decodeWireText(read.reply);
    Call batch = call(kind.readMany, common::formatOid(*oid) + u"," + common::formatOid(*oid));
    if (batch.status != common::S_OK ||
        common::decodeWireText(batch.reply) != u"<root>" + element + element + u"</root>") {
        std::abort();
    }
    return Stored{*oid, common::decodeWireText(read.reply), oids.size()};
}

// The document with its item's OID elements blanked: a task or an appointment written
// twice is two items.
std::u16string withoutOid(std::u16string document, common::Oid oid) {
    const std::u16string element = u"<Oid>" + common::formatOid(oid) + u"</Oid>";
    for (std::size_t at = document.find(element); at != std::u16string::npos;
         at = document.find(element, at)) {
        document.replace(at, element.size(), u"<Oid/>");
    }
    return document;
}

// The kind's batch write given `input` as it came: a refusal stores nothing; a success
// answers a whole number of 8-byte results, at least one, and the list grows by no more
// than the results that stored an item.
void checkBatchWrite(const Kind& kind, std::vector<std::uint8_t> input) {
    const std::size_t before = oidsIn(call(kind.list, std::vector<std::uint8_t>{}).reply).size();
    Call written = call(kind.writeMany, std::move(input));
    const std::size_t after = oidsIn(call(kind.list, std::vector<std::uint8_t>{}).reply).size();
    if (written.status != common::S_OK) {
        if (!written.reply.empty() || after != before) {
            std::abort();
        }
        return;
    }
    if (written.reply.empty() || written.reply.size() % 8 != 0 ||
        after > before + written.reply.size() / 8) {
        std::abort();
    }
}

// The item's document as read, written back with a "ReadHash": with the hash of the
// document it goes through (the library finds the same hash for the unchanged item) and the
// item reads back the same; with any other hash it is refused and the item stays as it was.
void checkReadHash(const Kind& kind, const Stored& stored) {
    const std::size_t close = stored.document.rfind(u"</");
    if (close == std::u16string::npos) {
        return;
    }
    auto withHash = [&](std::uint64_t hash) {
        std::u16string document = stored.document;
        document.insert(close, u"<ReadHash>" + formatItemHash(hash) + u"</ReadHash>");
        return document;
    };
    const std::uint64_t asRead = itemMarkupHash(stored.document);
    Call refused = call(kind.write, withHash(asRead ^ 1));
    Call unchanged = call(kind.read, common::formatOid(stored.oid));
    // A refused write answers no OID: nothing, or the OID 0 the contact write answers for
    // every write it did not store.
    const bool noOid = refused.reply.empty() ||
                       refused.reply == std::vector<std::uint8_t>(4, std::uint8_t{0});
    if (refused.status != common::E_ITEM_CHANGED || !noOid ||
        common::decodeWireText(unchanged.reply) != stored.document) {
        std::abort();
    }
    std::optional<Stored> written =
        storeAndRead(kind, common::encodeWireText(withHash(asRead)), stored.count);
    if (!written || written->count != stored.count ||
        withoutOid(written->document, written->oid) != withoutOid(stored.document, stored.oid)) {
        std::abort();
    }
}

std::ostream& nowhere() {
    static std::ostream stream(nullptr);  // message boxes are answered unseen
    return stream;
}

class ScratchHandheld {
public:
    ScratchHandheld()
        : pristine_(fuzz::scratchFolder() / "pristine"), root_(fuzz::scratchFolder() / "root") {
        // Every call opens the store afresh, and by default each connection sets up a page
        // cache and a lookaside arena far larger than a scratch store needs, which would
        // cost most of an execution. Neither changes what the store does.
        sqlite3_config(SQLITE_CONFIG_PAGECACHE, nullptr, 0, 0);
        sqlite3_config(SQLITE_CONFIG_LOOKASIDE, 0, 0);
        device::initialize(pristine_, nowhere());
        // The store is made as `cedevice init` makes it: the device library never makes one.
        poom::Application store(device::storePath());
        if (common::FAILED(store.Logon())) {
            std::abort();
        }
        store.Logoff();
        std::filesystem::create_directories(pristine_ / "fs" / "My Documents" / "Notes");
        expect(call(SetNotesPath, u"\\My Documents\\Notes"), common::S_OK);
        expect(call(WriteContact, u"<contact><FirstName>Ann</FirstName></contact>"), 4);
        expect(call(WriteTask, u"<task><Subject>Call Bob</Subject></task>"), 4);
        expect(call(WriteApp, u"<appointment><Subject>Lunch</Subject></appointment>"), 4);
        expect(call(WriteNote,
                    u"<note><Subject>Ideas</Subject><NoteContent>7b5c7274667d"
                    u"</NoteContent></note>"),
               4);
        for (const Kind& kind : kKinds) {
            counts_.push_back(oidsIn(call(kind.list, std::vector<std::uint8_t>{}).reply).size());
        }
        reset();
        device::initialize(root_, nowhere());
    }

    // The handheld as it was after set-up, whatever the last input did to it.
    void reset() {
        // A signal of the fuzzer's own can interrupt the copy (seen as "Interrupted system
        // call"); the copy is then made again from the start.
        for (int attempt = 1;; ++attempt) {
            try {
                std::filesystem::remove_all(root_);
                std::filesystem::copy(pristine_, root_, std::filesystem::copy_options::recursive);
                return;
            } catch (const std::filesystem::filesystem_error& error) {
                if (error.code() != std::errc::interrupted || attempt == 10) {
                    throw;
                }
            }
        }
    }

    // The OID texts of every file and folder in the handheld's file system.
    std::vector<std::u16string> fileOids() const {
        std::vector<std::u16string> oids;
        const std::filesystem::path files = root_ / "fs";
        for (const auto& entry : std::filesystem::recursive_directory_iterator(files)) {
            std::u16string path;
            for (const std::filesystem::path& part : entry.path().lexically_relative(files)) {
                path += u"\\" + part.u16string();
            }
            std::uint32_t objectId = 0;
            if (device::objectIdentifier(path, objectId) == 0) {
                oids.push_back(common::formatOid(common::oidFromObjectId(objectId)));
            }
        }
        return oids;
    }

    // How many items of a kind there were after set-up. (A note's OID is its file's, which
    // the copy changes, so only the count can be compared.)
    std::size_t pristineCount(std::size_t kind) const { return counts_[kind]; }

private:
    static void expect(const Call& result, std::size_t replyBytes) {
        if (result.status != common::S_OK || result.reply.size() != replyBytes) {
            std::abort();
        }
    }

    std::filesystem::path pristine_;
    std::filesystem::path root_;
    std::vector<std::size_t> counts_;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static ScratchHandheld handheld;
    if (size == 0) {
        return -1;
    }
    handheld.reset();
    const std::size_t choice = data[0] % 5;
    std::vector<std::uint8_t> input(data + 1, data + size);

    if (choice == 4) {
        Call set = call(SetNotesPath, input);
        Call list = call(ReadNotesOidList, std::vector<std::uint8_t>{});
        if (!set.reply.empty() ||
            (list.status == common::S_OK
                 ? documentElement(list.reply) != u"root"
                 : list.status != static_cast<common::HRESULT>(common::ERROR_PATH_NOT_FOUND) ||
                       !list.reply.empty())) {
            std::abort();
        }
        // Whatever the path, the notes listed are files of this handheld.
        std::vector<std::u16string> inside = handheld.fileOids();
        for (const std::u16string& oid : oidsIn(list.reply)) {
            if (std::find(inside.begin(), inside.end(), oid) == inside.end()) {
                std::abort();
            }
        }
        return 0;
    }

    const Kind& kind = kKinds[choice];
    std::optional<Stored> first = storeAndRead(kind, input, handheld.pristineCount(choice));
    if (first) {
        // What the handheld answers for an item, written back, must store the same item: the
        // desktop sends back what it read, and the two sides must agree on every character.
        std::optional<Stored> second =
            storeAndRead(kind, common::encodeWireText(first->document), first->count);
        if (!second ||
            withoutOid(second->document, second->oid) != withoutOid(first->document, first->oid)) {
            std::abort();
        }
        checkReadHash(kind, *second);
    }
    if (kind.writeMany == nullptr) {
        return 0;
    }
    if (first) {
        // The same document through the batch write stores the same item.
        Call written = call(kind.writeMany, u"<root>" + first->document + u"</root>");
        auto results = cebridge::decodeBatchWriteResults(written.reply);
        if (written.status != common::S_OK || !results || results->size() != 1 ||
            (*results)[0].status != common::S_OK) {
            std::abort();
        }
        const common::Oid oid = (*results)[0].oid;
        Call read = call(kind.read, common::formatOid(oid));
        if (withoutOid(common::decodeWireText(read.reply), oid) !=
            withoutOid(first->document, first->oid)) {
            std::abort();
        }
    }
    checkBatchWrite(kind, input);
    return 0;
}
