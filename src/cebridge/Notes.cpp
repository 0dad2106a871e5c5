// The notes functions: a note is a ".pwi" file in the notes folder, its subject the file's
// name, its identity the file's object identifier, its content the file's bytes, which
// travel as hexadecimal. The folder's path lives in the handheld's registry, where the
// desktop puts it before it asks for notes.

#include <optional>
#include <string>
#include <vector>

#include "cebridge/Frame.h"
#include "cebridge/NoteFiles.h"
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
    beginDocument(xmlname::root);
    CXMLMgr& xml = xmlManager();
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
    beginDocument(xmlname::note);
    std::optional<std::u16string> path = FindNoteFile(ReadNotesPath(), NoteOidOf(oidText));
    if (!WriteNoteChildren(path, oidText, xmlManager().GetRoot())) {
        device::MessageBox(*path, u"Open Error");
        return common::HRESULT_FROM_WIN32(common::ERROR_READ_FAULT);
    }
    return replyDocument(pcbOutput, ppOutput);
}

CEBRIDGE_FUNCTION(WriteNote) {
    (void)pStream;
    replyNothing(pcbOutput, ppOutput);
    if (cbInput == 0) {
        return common::S_FALSE;
    }
    CXMLMgr& xml = xmlManager();
    std::u16string subject;
    std::u16string content;
    if (xml.LoadXml(inputText(cbInput, pInput))) {
        XMLNode note = xml.GetFirstChild(xml.GetDocument());
        for (XMLNode child = xml.GetFirstChild(note); child; child = xml.GetNextSibling(child)) {
            std::u16string name = xml.GetNodeName(child);
            if (name == xmlname::Subject) {
                subject = xml.GetNodeText(child);
            } else if (name == xmlname::NoteContent) {
                content = xml.GetNodeText(child);
            }
            // "Oid" is read past: a note's file is found by its name.
        }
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
    std::u16string path = ReadNotesPath() + u"\\" + subject + std::u16string(kNoteExtension);
    device::MessageBox(path, u"Caption");
    device::File file;
    if (device::createAlways(path, file) != 0) {
        return common::S_FALSE;
    }
    std::uint32_t written = file.write(bytes);
    file.close();
    std::uint32_t objectId = 0;
    if (written != 0 || device::objectIdentifier(path, objectId) != 0) {
        return common::S_FALSE;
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
