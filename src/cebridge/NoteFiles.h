#pragma once
// The notes folder and its files as the notes exports read them: the folder's path from the
// handheld's registry, the search for a note's file by its identifier, and the note element
// a read answers. Shared by the single read and the batch read, so that both give the same
// element for a note.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

#include "cebridge/xml/XMLMgr.h"
#include "platform/device/RemoteExports.h"

namespace cebridge {

inline constexpr const char* kNotesSettingsKey = "SOFTWARE\\Quillery Sync";
inline constexpr const char* kNotesPathValue = "NotesPath";
inline constexpr std::u16string_view kNoteExtension = u".pwi";
// The path is read into 260 bytes: 129 characters and the terminator. SetNotesPath stores
// no longer path, since it could never be read back whole.
inline constexpr std::size_t kNotesPathCharacters = 129;
// Room in a note's reply for everything but its content: the element names, the subject
// (a file name, at most 255 characters, each at most 6 when escaped) and the OID.
inline constexpr std::size_t kNoteReplyOverhead = 4096;
// The longest note file whose reply fits: each byte travels as two hexadecimal digits of
// two bytes each.
inline constexpr std::size_t kMaxNoteBytes =
    (device::kMaxRemoteReplyBytes - kNoteReplyOverhead) / 4;

// The notes folder, or the empty text when it is not set, too long to read, or the
// registry cannot be read.
std::u16string ReadNotesPath();

// The full path of the note file whose identifier is `oid`, or none: the first file of the
// folder's "*.pwi" search (not a folder) with that identifier.
std::optional<std::u16string> FindNoteFile(const std::u16string& folder, std::uint32_t oid);

// The same answers as FindNoteFile for many identifiers, from one search of the folder made
// when the index is: a batch read looks up each note without searching the folder again.
class NoteFileIndex {
public:
    explicit NoteFileIndex(const std::u16string& folder);
    std::optional<std::u16string> find(std::uint32_t oid) const;

private:
    std::unordered_map<std::uint32_t, std::u16string> paths_;
};

// The identifier an OID text names: its decimal value, as the handheld reads numbers (0,
// which no file has, when the text is not a number).
std::uint32_t NoteOidOf(std::u16string_view text);

// Fills `xml`'s note element `note` for the file at `path` (none: the bare element):
// "Subject" (the file's name), "Oid" (`oidText` exactly as received) and "NoteContent" (the
// whole file in hexadecimal, left out when the file is empty). False when the file cannot
// be read whole or is too long to be sent: such a read fails rather than answering an
// empty note, which the desktop would take as the note's content.
bool WriteNoteChildren(CXMLMgr& xml, const std::optional<std::u16string>& path,
                       std::u16string_view oidText, XMLNode note);

}  // namespace cebridge
