// `cedevice notes`: the note files of the handheld's notes folder, each "SUBJECT.pwi", named
// on the command line by the object identifier the handheld's file system gives the file.

#include <charconv>
#include <cstdint>
#include <iostream>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "common/AtomicFile.h"
#include "common/OneLine.h"
#include "common/Status.h"
#include "common/Utf.h"
#include "platform/device/Device.h"
#include "platform/device/FileSystem.h"
#include "platform/device/cedevice/Commands.h"
#include "platform/richink/InkFormat.h"
#include "platform/richtext/Rtf.h"
#include "platform/win/SystemMessages.h"

namespace cedevice {
namespace {

constexpr const char* kNotesUsage =
    "usage: cedevice notes list | show OID | add SUBJECT [--file PATH | --rtf PATH] | delete OID\n"
    "  --file PATH  the note's body is the file's bytes as they are\n"
    "  --rtf PATH   the note's body is the RTF document converted to the handheld's note format\n";
constexpr std::u16string_view kNoteExtension = u".pwi";
// Where the device library keeps the notes folder, and the folder when nothing is set.
constexpr std::string_view kSettingsKey = "Software\\Quillery Sync";
constexpr std::string_view kNotesPathValue = "NotesPath";
constexpr std::u16string_view kDefaultNotesFolder = u"\\My Documents";

int usageError(const std::string& problem) {
    std::cerr << "cedevice notes: " << problem << "\n" << kNotesUsage;
    return 2;
}

int failure(const std::string& message) {
    std::cerr << "cedevice notes: " << message << "\n";
    return 1;
}

std::string errorText(std::uint32_t code) {
    return win::FormatMessage(code, 512);
}

std::string narrow(std::u16string_view text) {
    return common::utf16ToUtf8(text);
}

std::u16string notesFolder() {
    std::optional<win::RegistryKey> key =
        device::registry().openKey(win::RootKey::CurrentUser, kSettingsKey, false);
    std::string folder = key ? key->readString(kNotesPathValue) : std::string();
    return folder.empty() ? std::u16string(kDefaultNotesFolder) : common::utf8ToUtf16(folder);
}

std::u16string inFolder(std::u16string_view folder, std::u16string_view name) {
    return std::u16string(folder) + u"\\" + std::u16string(name);
}

// An OID as the handheld writes it, signed or unsigned decimal.
std::optional<std::uint32_t> parseOid(std::string_view text) {
    std::int64_t value = 0;
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (text.empty() || error != std::errc() || end != text.data() + text.size() ||
        value < INT32_MIN || value > UINT32_MAX) {
        return std::nullopt;
    }
    return static_cast<std::uint32_t>(value);
}

// The note file with `oid` in the notes folder: 0 and its path, or a Win32 error code.
std::uint32_t findNote(std::u16string_view folder, std::uint32_t oid, std::u16string& path) {
    device::FileSearch search(inFolder(folder, u"*") + std::u16string(kNoteExtension));
    for (bool more = search.error() == 0; more; more = search.next()) {
        if (!search.entry().isDirectory && search.entry().objectId == oid) {
            path = inFolder(folder, search.entry().name);
            return 0;
        }
    }
    return search.error() == common::ERROR_NO_MORE_FILES ? common::ERROR_FILE_NOT_FOUND
                                                         : search.error();
}

// The path of the note that `oidText` names: 0 when found, else the exit status, the
// failure already reported.
int locateNote(std::u16string_view folder, const std::string& oidText, std::u16string& path) {
    std::optional<std::uint32_t> oid = parseOid(oidText);
    if (!oid) {
        return usageError("'" + oidText + "' is not an OID");
    }
    std::uint32_t error = findNote(folder, *oid, path);
    if (error == 0) {
        return 0;
    }
    if (error == common::ERROR_FILE_NOT_FOUND) {
        return failure("no note has the OID " + oidText);
    }
    return failure("cannot search the notes folder '" + narrow(folder) + "': " + errorText(error));
}

int listNotes(std::u16string_view folder) {
    device::FileSearch search(inFolder(folder, u"*") + std::u16string(kNoteExtension));
    if (search.error() == common::ERROR_FILE_NOT_FOUND) {
        return 0;
    }
    if (search.error() != 0) {
        return failure("cannot search the notes folder '" + narrow(folder) +
                       "': " + errorText(search.error()));
    }
    do {
        const device::FindEntry& entry = search.entry();
        if (!entry.isDirectory) {
            std::u16string_view name = entry.name;
            std::cout << entry.objectId << '\t'
                      << common::oneLine(
                             narrow(name.substr(0, name.size() - kNoteExtension.size())))
                      << '\n';
        }
    } while (search.next());
    return 0;
}

int showNote(std::u16string_view folder, const std::string& oidText) {
    std::u16string path;
    if (int status = locateNote(folder, oidText, path); status != 0) {
        return status;
    }
    device::File file;
    if (std::uint32_t error = device::openExisting(path, file); error != 0) {
        return failure("cannot open '" + narrow(path) + "': " + errorText(error));
    }
    std::vector<std::uint8_t> buffer(64 * 1024);
    std::size_t bytesRead = 0;
    do {
        if (std::uint32_t error = file.read(buffer, bytesRead); error != 0) {
            return failure("cannot read '" + narrow(path) + "': " + errorText(error));
        }
        std::cout.write(reinterpret_cast<const char*>(buffer.data()),
                        static_cast<std::streamsize>(bytesRead));
    } while (bytesRead == buffer.size());
    std::cout.flush();
    return std::cout ? 0 : failure("cannot write the note to the standard output");
}

// The body of a note made from an RTF document, as the handheld's own note editor would
// store it: the same conversion the desktop's ink converter makes. A document read only in
// part still makes a note, with what could be read, and the problem is told; a file that
// is no RTF at all makes none.
std::optional<std::string> inkFromRtf(const std::string& file, const std::string& rtf) {
    richtext::Document document;
    richtext::RtfReadResult result = richtext::readRtf(rtf, document);
    if (!result.isRtf) {
        return std::nullopt;
    }
    if (!result.clean()) {
        std::cerr << "cedevice notes: " << file << ": " << result.problem()
                  << "; the note keeps the text that could be read\n";
    }
    std::vector<std::uint8_t> ink = richink::saveInk(document);
    return std::string(ink.begin(), ink.end());
}

int addNote(std::u16string_view folder, const std::vector<std::string>& arguments) {
    std::optional<std::string> subjectText;
    std::optional<std::string> sourceFile;
    bool sourceIsRtf = false;
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        const std::string& argument = arguments[i];
        bool sourceOption = argument == "--file" || argument == "--rtf";
        if (sourceOption && i + 1 < arguments.size() && !sourceFile) {
            sourceIsRtf = argument == "--rtf";
            sourceFile = arguments[++i];
        } else if (!subjectText && !sourceOption) {
            subjectText = argument;
        } else {
            return usageError("unexpected argument '" + argument + "'");
        }
    }
    if (!subjectText || subjectText->empty()) {
        return usageError("notes add needs a subject");
    }
    std::u16string subject = common::utf8ToUtf16(*subjectText);
    if (narrow(subject) != *subjectText) {
        return failure("the subject is not valid UTF-8");
    }
    if (subject.find_first_of(std::u16string_view(u"\\/\0", 3)) != std::u16string::npos) {
        return failure("a subject cannot hold '\\' or '/': '" + *subjectText + "'");
    }
    // The content is read whole before the note is touched, so that a source that cannot
    // be read leaves an existing note as it was.
    std::string content;
    if (sourceFile) {
        try {
            if (!common::readWholeFile(*sourceFile, content)) {
                return failure("no such file: " + *sourceFile);
            }
        } catch (const common::FileError& error) {
            return failure(error.what());
        }
    }
    if (sourceIsRtf) {
        std::optional<std::string> ink = inkFromRtf(*sourceFile, content);
        if (!ink) {
            return failure(*sourceFile + " is not an RTF document ({\\rtf1 ...)");
        }
        content = std::move(*ink);
    }
    std::u16string path = inFolder(folder, subject + std::u16string(kNoteExtension));
    // Whole or not at all, as the handheld's editor saves: a full handheld keeps the old
    // note, or none.
    auto bytes = reinterpret_cast<const std::uint8_t*>(content.data());
    std::uint32_t error = device::replaceFile(path, std::span(bytes, content.size()));
    std::uint32_t oid = 0;
    if (error == 0) {
        error = device::objectIdentifier(path, oid);
    }
    if (error != 0) {
        return failure("cannot write '" + narrow(path) + "': " + errorText(error));
    }
    std::cout << oid << '\n';
    return 0;
}

int deleteNote(std::u16string_view folder, const std::string& oidText) {
    std::u16string path;
    if (int status = locateNote(folder, oidText, path); status != 0) {
        return status;
    }
    if (std::uint32_t error = device::deleteFile(path); error != 0) {
        return failure("cannot delete '" + narrow(path) + "': " + errorText(error));
    }
    return 0;
}

}  // namespace

int runNotes(const GlobalOptions& options, const Arguments& arguments) {
    if (arguments.empty()) {
        return usageError("a notes command is missing");
    }
    const std::string& command = arguments[0];
    std::vector<std::string> rest(arguments.begin() + 1, arguments.end());
    bool takesOneOid = command == "show" || command == "delete";
    if ((command == "list" && !rest.empty()) || (takesOneOid && rest.size() != 1)) {
        return usageError("wrong number of arguments for notes " + command);
    }
    if (command != "list" && command != "add" && !takesOneOid) {
        return usageError("unknown notes command '" + command + "'");
    }

    device::initialize(options.root, std::cout);
    std::u16string folder;
    try {
        folder = notesFolder();
    } catch (const win::RegistryError& error) {
        return failure(std::string("cannot read the notes folder setting: ") + error.what());
    }
    if (command == "list") {
        return listNotes(folder);
    }
    if (command == "show") {
        return showNote(folder, rest[0]);
    }
    if (command == "add") {
        return addNote(folder, rest);
    }
    return deleteNote(folder, rest[0]);
}

}  // namespace cedevice
