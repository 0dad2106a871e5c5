// The notes functions: a note is a ".pwi" file in the notes folder, its subject the file's
// name, its identity the file's object identifier, its content the file's bytes, which
// travel as hexadecimal. The folder's path lives in the handheld's registry, where the
// desktop puts it before it asks for notes.

#include <optional>
#include <string>
#include <vector>

#include "cebridge/Frame.h"
#include "cebridge/NoteFiles.h"
#include "cebridge/xml/ItemHash.h"
#include "common/ExchangeNames.h"
#include "common/Hex.h"
#include "common/Utf.h"
#include "platform/device/Device.h"
#include "platform/device/FileSystem.h"
#include "platform/device/MessageBox.h"
#include "platform/device/RemoteExports.h"

using namespace cebridge;

namespace {

// A subject that names a file directly in the notes folder and nowhere else.
bool isPlainFileName(std::u16string_view subject) {
    if (subject.empty()) {
        return false;
    }
    for (char16_t c : subject) {
        if (c == u'\\' || c == u'/' || c == u'\0') {
            return false;
        }
    }
    std::u16string name = std::u16string(subject) + std::u16string(kNoteExtension);
    return name != u"." && name != u"..";
}

// Whether the note file at `path` is as the desktop read it: the note element a read of it
// would answer now hashes to `expected`. A note that cannot be read is not.
// Rendered in a manager of its own, so the write's input stays as it is.
bool isNoteAsRead(const std::u16string& path, std::uint64_t expected) {
    CXMLMgr rendered;
    beginDocument(rendered, xmlname::note);
    const bool read = WriteNoteChildren(rendered, path, u"", rendered.GetRoot());
    return read && itemMarkupHash(rendered.GetXml(rendered.GetRoot())) == expected;
}

}  // namespace

CEBRIDGE_FUNCTION(SetNotesPath) {
    (void)pStream;
    replyNothing(pcbOutput, ppOutput);
    std::u16string path = inputText(cbInput, pInput);
    if (path.size() > kNotesPathCharacters) {
        return common::HRESULT_FROM_WIN32(common::ERROR_FILENAME_EXCED_RANGE);
    }
    std::optional<win::RegistryKey> key =
        device::registry().openKey(win::RootKey::CurrentUser, kNotesSettingsKey, true);
    if (key) {
        key->writeString(kNotesPathValue, common::utf16ToUtf8(path));
    }
    // The desktop names the folder before it reads or writes any note: what a write cut
    // short left there goes now (a folder that is not there yet has none).
    device::removeTemporaryFiles(path);
    return common::S_OK;
}

CEBRIDGE_FUNCTION(ReadNotesOidList) {
    (void)cbInput, (void)pInput, (void)pStream;
    replyNothing(pcbOutput, ppOutput);
    std::u16string folder = ReadNotesPath();
    if (folder.empty() ||
        device::FileSearch(folder, device::SearchLimit::DirectoriesOnly).error() != 0) {
        return static_cast<common::HRESULT>(common::ERROR_PATH_NOT_FOUND);
    }
    CXMLMgr& xml = xmlManager();
    beginDocument(xml, xmlname::root);
    device::FileSearch search(folder + u"\\*" + std::u16string(kNoteExtension));
    for (bool more = search.error() == 0; more; more = search.next()) {
        if (!search.entry().isDirectory) {
            xml.AddElement(
                xmlname::Oid,
                common::formatOid(common::oidFromObjectId(search.entry().objectId)).c_str(),
                xml.GetRoot(), true);
        }
    }
    return replyDocument(pcbOutput, ppOutput);
}

CEBRIDGE_FUNCTION(ReadNoteByOid) {
    (void)pStream;
    replyNothing(pcbOutput, ppOutput);
    if (cbInput == 0) {
        return common::S_FALSE;
    }
    std::u16string oidText = inputText(cbInput, pInput);
    CXMLMgr& xml = xmlManager();
    beginDocument(xml, xmlname::note);
    std::optional<std::u16string> path = FindNoteFile(ReadNotesPath(), NoteOidOf(oidText));
    if (!WriteNoteChildren(xml, path, oidText, xml.GetRoot())) {
        device::MessageBox(*path, u"Open Error");
        return common::HRESULT_FROM_WIN32(common::ERROR_READ_FAULT);
    }
    return replyDocument(pcbOutput, ppOutput);
}

// Writes the note file named by the subject, whole or not at all (a full handheld keeps the
// old file, or none): OID reply on success. A subject that is no plain file name stores
// nothing and answers S_FALSE; a note that could not be stored answers the file system's
// status (ERROR_DISK_FULL when there is no room); one whose "Oid" and "ReadHash" name a
// note that has changed or gone since the desktop read it answers E_ITEM_CHANGED.
CEBRIDGE_FUNCTION(WriteNote) {
    (void)pStream;
    replyNothing(pcbOutput, ppOutput);
    if (cbInput == 0) {
        return common::S_FALSE;
    }
    CXMLMgr xml;
    std::u16string subject;
    std::u16string content;
    std::optional<std::u16string> oidText;
    std::optional<std::uint64_t> expected;
    if (xml.LoadXml(inputText(cbInput, pInput))) {
        XMLNode note = xml.GetFirstChild(xml.GetDocument());
        for (XMLNode child = xml.GetFirstChild(note); child; child = xml.GetNextSibling(child)) {
            std::u16string name = xml.GetNodeName(child);
            if (name == xmlname::Subject) {
                subject = xml.GetNodeText(child);
            } else if (name == xmlname::NoteContent) {
                content = xml.GetNodeText(child);
            } else if (name == xmlname::Oid && !oidText) {
                oidText = xml.GetNodeText(child);
            }
        }
        expected = readHashOf(xml, note);
    }
    // The subject names the file; one that would put it anywhere but directly in the notes
    // folder is refused, and nothing is written.
    if (!isPlainFileName(subject)) {
        return common::S_FALSE;
    }
    std::vector<std::uint8_t> bytes = common::DecodeHex(content);
    // A note longer than a reply can carry could never be read back: nothing is written.
    if (bytes.size() > kMaxNoteBytes) {
        return common::E_OUTOFMEMORY;
    }
    const std::u16string folder = ReadNotesPath();
    std::u16string path = folder + u"\\" + subject + std::u16string(kNoteExtension);
    // A write based on a read of a note (its "Oid" and "ReadHash") replaces that note, and
    // only as it was read: a note changed or deleted since is left as it is.
    std::optional<std::u16string> previous;
    if (expected) {
        previous = FindNoteFile(folder, NoteOidOf(oidText.value_or(u"")));
        if (!previous || !isNoteAsRead(*previous, *expected)) {
            return common::E_ITEM_CHANGED;
        }
    }
    device::MessageBox(path, u"Caption");
    // Written beside and renamed over: a write that fails, for want of room say, leaves the
    // note as it was (or none), never a note cut short.
    // A name the file system refuses is a subject refused, as above; any other failure (no
    // room, no folder) answers its own status, whose text the desktop logs.
    if (std::uint32_t error = device::replaceFile(path, bytes); error != 0) {
        return error == common::ERROR_INVALID_NAME ? common::S_FALSE
                                                   : common::HRESULT_FROM_WIN32(error);
    }
    std::uint32_t objectId = 0;
    if (device::objectIdentifier(path, objectId) != 0) {
        return common::S_FALSE;
    }
    // A note renamed: the file it was goes (the same name keeps the same file and OID).
    if (previous && objectId != NoteOidOf(*oidText)) {
        device::deleteFile(*previous);
    }
    return replyOid(common::oidFromObjectId(objectId), pcbOutput, ppOutput);
}

CEBRIDGE_FUNCTION(DeleteNoteByOid) {
    (void)pStream;
    replyNothing(pcbOutput, ppOutput);
    if (cbInput == 0) {
        return common::S_FALSE;
    }
    if (std::optional<std::u16string> path =
            FindNoteFile(ReadNotesPath(), NoteOidOf(inputText(cbInput, pInput)))) {
        device::deleteFile(*path);
    }
    return common::S_OK;
}
