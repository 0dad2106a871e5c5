// The notes functions: a note is a ".pwi" file in the notes folder, its subject the file's
// name, its identity the file's object identifier, its content the file's bytes, which
// travel as hexadecimal. The folder's path lives in the handheld's registry, where the
// desktop puts it before it asks for notes.

#include <exception>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "cebridge/Frame.h"
#include "common/DebugOutput.h"
#include "common/ExchangeNames.h"
#include "common/Hex.h"
#include "common/Number.h"
#include "common/Utf.h"
#include "platform/device/Device.h"
#include "platform/device/FileSystem.h"
#include "platform/device/MessageBox.h"
#include "platform/device/RemoteExports.h"

using namespace cebridge;

namespace {

constexpr const char* kSettingsKey = "SOFTWARE\\Quillery Sync";
constexpr const char* kNotesPathValue = "NotesPath";
constexpr std::u16string_view kNoteExtension = u".pwi";
// The path is read into 260 bytes: 129 characters and the terminator. SetNotesPath stores
// no longer path, since it could never be read back whole.
constexpr std::size_t kNotesPathCharacters = 129;
// A note's file is read in pieces of this size.
constexpr std::size_t kNoteReadPiece = 64 * 1024;
// Room in a note's reply for everything but its content: the element names, the subject
// (a file name, at most 255 characters, each at most 6 when escaped) and the OID.
constexpr std::size_t kNoteReplyOverhead = 4096;
// The longest note file whose reply fits: each byte travels as two hexadecimal digits of
// two bytes each.
constexpr std::size_t kMaxNoteBytes = (device::kMaxRemoteReplyBytes - kNoteReplyOverhead) / 4;

// The notes folder, or the empty text when it is not set, too long to read, or the
// registry cannot be read.
std::u16string ReadNotesPath() {
    try {
        std::optional<win::RegistryKey> key =
            device::registry().openKey(win::RootKey::CurrentUser, kSettingsKey, false);
        if (!key) {
            return {};
        }
        std::optional<win::RegistryValue> value = key->queryValue(kNotesPathValue);
        if (!value || value->type != win::RegistryType::String) {
            return {};
        }
        std::u16string path = common::utf8ToUtf16(std::string_view(
            reinterpret_cast<const char*>(value->data.data()), value->data.size()));
        return path.size() <= kNotesPathCharacters ? path : std::u16string();
    } catch (const std::exception& error) {
        common::OutputDebugString(std::string("cannot read the notes path: ") + error.what() +
                                  "\n");
        return {};
    }
}

// The whole file at `path`; false when it cannot be read or is too long to be sent.
bool ReadNoteFile(const std::u16string& path, std::vector<std::uint8_t>& bytes) {
    device::File file;
    if (device::openExisting(path, file) != 0) {
        return false;
    }
    bytes.clear();
    while (bytes.size() <= kMaxNoteBytes) {
        std::size_t start = bytes.size();
        bytes.resize(start + kNoteReadPiece);
        std::size_t bytesRead = 0;
        if (file.read(std::span(bytes).subspan(start), bytesRead) != 0) {
            return false;
        }
        bytes.resize(start + bytesRead);
        if (bytesRead < kNoteReadPiece) {
            return bytes.size() <= kMaxNoteBytes;
        }
    }
    return false;
}

// The full path of the note file whose identifier is `oid`, or none.
std::optional<std::u16string> FindNoteFile(const std::u16string& folder, std::uint32_t oid) {
    device::FileSearch search(folder + u"\\*" + std::u16string(kNoteExtension));
    for (bool more = search.error() == 0; more; more = search.next()) {
        if (!search.entry().isDirectory && search.entry().objectId == oid) {
            return folder + u"\\" + search.entry().name;
        }
    }
    return std::nullopt;
}

// The identifier an OID text names: its decimal value, as the handheld reads numbers (0,
// which no file has, when the text is not a number).
std::uint32_t oidOf(std::u16string_view text) {
    return static_cast<std::uint32_t>(common::tryParseInteger(text).value_or(0));
}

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

// The file's name without its folder and without its four-character extension.
std::u16string subjectOf(std::u16string_view path) {
    std::size_t slash = path.find_last_of(u'\\');
    std::u16string_view name = slash == std::u16string_view::npos ? path : path.substr(slash + 1);
    return std::u16string(name.substr(0, name.size() >= 4 ? name.size() - 4 : 0));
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
        device::registry().openKey(win::RootKey::CurrentUser, kSettingsKey, true);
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
    CXMLMgr& xml = xmlManager();
    std::optional<std::u16string> path = FindNoteFile(ReadNotesPath(), oidOf(oidText));
    if (path) {
        xml.AddElement(xmlname::Subject, subjectOf(*path).c_str(), xml.GetRoot(), true);
        xml.AddElement(xmlname::Oid, oidText.c_str(), xml.GetRoot(), true);
        // The whole file travels; one that cannot be read is a failed read, not an empty
        // note, which the desktop would take as the note's content.
        std::vector<std::uint8_t> bytes;
        if (!ReadNoteFile(*path, bytes)) {
            device::MessageBox(*path, u"Open Error");
            return common::HRESULT_FROM_WIN32(common::ERROR_READ_FAULT);
        }
        std::u16string content = common::EncodeHex(bytes);
        if (!content.empty()) {
            xml.AddElement(xmlname::NoteContent, content.c_str(), xml.GetRoot(), true);
        }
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
            FindNoteFile(ReadNotesPath(), oidOf(inputText(cbInput, pInput)))) {
        device::deleteFile(*path);
    }
    return common::S_OK;
}
