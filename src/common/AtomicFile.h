#pragma once
// Files that other processes read while we write them: a write replaces the whole file
// in one step (temporary file, flush, rename), and a lock file serialises the writers
// that read, change and write back the same file.

#include <filesystem>
#include <stdexcept>
#include <string>
#include <string_view>

namespace common {

// Thrown when a file cannot be read, written or locked; the message names the path.
class FileError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Reads the whole file into `contents`; returns false when the file does not exist.
bool readWholeFile(const std::filesystem::path& path, std::string& contents);

// Replaces `path` with `contents` so that a reader sees either the old or the new file,
// never a part of either. Creates missing parent folders.
void writeFileAtomically(const std::filesystem::path& path, std::string_view contents);

// An exclusive advisory lock on `path` + ".lock", held for the object's lifetime.
class FileLock {
public:
    explicit FileLock(const std::filesystem::path& path);
    ~FileLock();
    FileLock(const FileLock&) = delete;
    FileLock& operator=(const FileLock&) = delete;

private:
    int descriptor_;
};

}  // namespace common
