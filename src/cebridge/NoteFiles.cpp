#include "cebridge/NoteFiles.h"

#include <exception>
#include <span>
#include <string>
#include <vector>

#include "common/DebugOutput.h"
#include "common/ExchangeNames.h"
#include "common/Hex.h"
#include "common/Number.h"
#include "common/Utf.h"
#include "platform/device/Device.h"
#include "platform/device/FileSystem.h"

namespace cebridge {
namespace {

// A note's file is read in pieces of this size.
constexpr std::size_t kNoteReadPiece = 64 * 1024;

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

// The file's name without its folder and without its four-character extension.
std::u16string subjectOf(std::u16string_view path) {
    std::size_t slash = path.find_last_of(u'\\');
    std::u16string_view name = slash == std::u16string_view::npos ? path : path.substr(slash + 1);
    return std::u16string(name.substr(0, name.size() >= 4 ? name.size() - 4 : 0));
}

// Calls `visit(entry)` for each file of the folder's note search, in its order, until it
// answers true.
template <typename Visit>
void searchNoteFiles(const std::u16string& folder, Visit visit) {
    device::FileSearch search(folder + u"\\*" + std::u16string(kNoteExtension));
    for (bool more = search.error() == 0; more; more = search.next()) {
        if (!search.entry().isDirectory && visit(search.entry())) {
            return;
        }
    }
}

}  // namespace

std::u16string ReadNotesPath() {
    try {
        std::optional<win::RegistryKey> key =
            device::registry().openKey(win::RootKey::CurrentUser, kNotesSettingsKey, false);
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

std::optional<std::u16string> FindNoteFile(const std::u16string& folder, std::uint32_t oid) {
    // The file system gives no file the identifier 0, and the desktop asks for it for every
    // new note it sends (it deletes the note of the record's OID first): answering without a
    // search of the whole folder keeps sending many notes from costing a search each.
    if (oid == 0) {
        return std::nullopt;
    }
    std::optional<std::u16string> found;
    searchNoteFiles(folder, [&](const device::FindEntry& entry) {
        if (entry.objectId == oid) {
            found = folder + u"\\" + entry.name;
        }
        return found.has_value();
    });
    return found;
}

NoteFileIndex::NoteFileIndex(const std::u16string& folder) {
    // The first file with an identifier wins, as in FindNoteFile's search.
    searchNoteFiles(folder, [&](const device::FindEntry& entry) {
        if (!paths_.contains(entry.objectId)) {
            paths_.emplace(entry.objectId, folder + u"\\" + entry.name);
        }
        return false;
    });
}

std::optional<std::u16string> NoteFileIndex::find(std::uint32_t oid) const {
    auto found = paths_.find(oid);
    return found == paths_.end() ? std::nullopt : std::optional(found->second);
}

std::uint32_t NoteOidOf(std::u16string_view text) {
    return static_cast<std::uint32_t>(common::tryParseInteger(text).value_or(0));
}

bool WriteNoteChildren(CXMLMgr& xml, const std::optional<std::u16string>& path,
                       std::u16string_view oidText, XMLNode note) {
    if (!path) {
        return true;
    }
    xml.AddElement(xmlname::Subject, subjectOf(*path).c_str(), note, true);
    xml.AddElement(xmlname::Oid, std::u16string(oidText).c_str(), note, true);
    std::vector<std::uint8_t> bytes;
    if (!ReadNoteFile(*path, bytes)) {
        return false;
    }
    std::u16string content = common::EncodeHex(bytes);
    if (!content.empty()) {
        xml.AddElement(xmlname::NoteContent, content.c_str(), note, true);
    }
    return true;
}

}  // namespace cebridge
