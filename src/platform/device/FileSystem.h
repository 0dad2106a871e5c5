#pragma once
// The handheld's file system: its files and folders under the device root's fs/ folder,
// reached through device paths such as "\My Documents\Ideas.pwi".
//
// Device paths are absolute whether or not they begin with a backslash; repeated
// backslashes count as one and a trailing one is ignored. Each component is matched
// against the names that exist without regard to ASCII case, and a new file keeps the
// case it was created with. A path never leaves the device root: a component "." or "..",
// or one holding a character the handheld does not allow in names (/ \ : * ? " < > |,
// NUL and other control characters), is an invalid name, and symbolic links are never
// followed: the handheld has none, so searches skip them and naming one is refused.
//
// Every operation answers 0 or a Win32 error code, as the platform's GetLastError does.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "common/Status.h"

namespace device {

// One entry of a folder as a search reports it. The object identifier belongs to the file,
// so files put there by any means have one: it is never 0, differs between files, stays the
// same while the file is rewritten in place or moved, and is never given to another file
// after this one is deleted.
struct FindEntry {
    std::u16string name;
    bool isDirectory = false;
    std::uint64_t size = 0;
    std::uint32_t objectId = 0;
};

enum class SearchLimit { None, DirectoriesOnly };

// Find-first/next: the entries of one folder whose names match the last component of a
// pattern ("\My Documents\*.pwi"; "*" is any run of characters, "?" one character, ASCII
// case ignored), ordered by name. The entries are read when the search is made.
class FileSearch {
public:
    explicit FileSearch(std::u16string_view pattern, SearchLimit limit = SearchLimit::None);

    // 0 while an entry is current; otherwise why not: ERROR_PATH_NOT_FOUND (the folder does
    // not exist), common::ERROR_INVALID_NAME, ERROR_FILE_NOT_FOUND (nothing matched), or
    // common::ERROR_NO_MORE_FILES (next() went past the last entry).
    std::uint32_t error() const { return error_; }
    // The current entry; only while error() is 0.
    const FindEntry& entry() const { return entries_[position_]; }
    // Moves to the next entry; false, with error() common::ERROR_NO_MORE_FILES, after the last.
    bool next();

private:
    std::vector<FindEntry> entries_;
    std::size_t position_ = 0;
    std::uint32_t error_ = 0;
};

// An open file, closed when the object goes.
class File {
public:
    File() = default;
    ~File();
    File(File&& other) noexcept;
    File& operator=(File&& other) noexcept;
    File(const File&) = delete;
    File& operator=(const File&) = delete;

    bool isOpen() const { return descriptor_ >= 0; }
    // Reads until `buffer` is full or the file ends; `bytesRead` tells how far it got.
    std::uint32_t read(std::span<std::uint8_t> buffer, std::size_t& bytesRead);
    // Writes all of `bytes` at the current position; a write that would take the handheld
    // past its storage capacity (common/StorageCapacity.h) writes nothing and answers
    // common::ERROR_DISK_FULL.
    std::uint32_t write(std::span<const std::uint8_t> bytes);
    void close();

private:
    friend std::uint32_t openExisting(std::u16string_view path, File& file);
    friend std::uint32_t createAlways(std::u16string_view path, File& file);
    explicit File(int descriptor) : descriptor_(descriptor) {}

    int descriptor_ = -1;
};

// Opens an existing file for reading. Others may go on reading and writing it.
std::uint32_t openExisting(std::u16string_view path, File& file);
// Opens a file for writing, creating it or emptying the existing one in place, so that its
// object identifier stays the same. The folder must exist.
std::uint32_t createAlways(std::u16string_view path, File& file);
// Removes a file; folders are refused with ERROR_ACCESS_DENIED.
std::uint32_t deleteFile(std::u16string_view path);
// Makes a folder whose parent exists; common::ERROR_ALREADY_EXISTS when the name is taken.
std::uint32_t createDirectory(std::u16string_view path);
// The object identifier of the file or folder at `path`.
std::uint32_t objectIdentifier(std::u16string_view path, std::uint32_t& objectId);

// Replaces the file at `path` (or makes it) with `bytes` whole, or leaves it as it was: the
// bytes go to a temporary file beside it, which is renamed over it once written whole. An
// existing file keeps its object identifier; a new one gets one when it is first seen. A
// failure (the disk full among them) removes the temporary file and leaves the old file, or
// none. The temporary file's name holds a character no device name may hold, so no search
// lists it and no path names it; one left by a process that ended mid-write is removed by
// removeTemporaryFiles. (On a file system without user attributes an identifier is the
// file's inode number, which a rename would change: there an existing file is rewritten in
// place, after the same check of the capacity.)
std::uint32_t replaceFile(std::u16string_view path, std::span<const std::uint8_t> bytes);
// Removes the temporary files replaceFile left in the folder at `folder`. 0, or the error of
// reaching the folder.
std::uint32_t removeTemporaryFiles(std::u16string_view folder);

}  // namespace device
