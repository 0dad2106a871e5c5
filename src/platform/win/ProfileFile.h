#pragma once
// Profile (.ini) files as the platform reads and writes them: the organizer's settings file
// and the program's contact field map. Section and key names are compared without regard to
// ASCII case, the first section or key of a name wins on read, and a write changes only the
// lines it must, so that comments, unknown lines, the line-end style and the spelling of
// existing names stay as the file's author left them.
//
// An object holds a snapshot of the file. Each write is one step against the file on disk:
// under the file's lock it reads the file afresh (another process may have changed it),
// applies the change, replaces the file atomically and refreshes the snapshot.

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace win {
namespace detail {
struct ProfileContents;
}

class ProfileFile {
public:
    // Loads a snapshot; a missing or unreadable file behaves as an empty one.
    explicit ProfileFile(std::filesystem::path path);

    const std::filesystem::path& path() const { return path_; }

    // True when a regular file was at the path when the snapshot was taken.
    bool exists() const { return exists_; }

    // The key's value without surrounding blanks and without one pair of enclosing quotes;
    // `defaultValue` when the section or key is missing or the key has no "=".
    std::string readString(std::string_view section, std::string_view key,
                           std::string_view defaultValue) const;

    // The value as a decimal integer; `defaultValue` when missing, not wholly a decimal
    // integer, or out of range.
    std::int32_t readInteger(std::string_view section, std::string_view key,
                             std::int32_t defaultValue) const;

    // The value as a finite number with "." as the decimal point; `defaultValue` otherwise.
    double readFloat(std::string_view section, std::string_view key, double defaultValue) const;

    bool sectionExists(std::string_view section) const;

    // True when the section has the key, with or without a value.
    bool valueExists(std::string_view section, std::string_view key) const;

    // Each name once, as first spelt, in file order.
    std::vector<std::string> sectionNames() const;
    std::vector<std::string> keyNames(std::string_view section) const;

    // Sets the key to `value`: rewrites the key's line, or adds a line after the section's
    // last key, or adds the section at the end of the file. Names must be non-empty, without
    // surrounding blanks or line breaks; a section name may not hold "]", and a key may not
    // hold "=" nor begin like a comment or a section header; a value may not hold a line
    // break. Throws std::invalid_argument for such names or values and common::FileError,
    // naming the path, when the file cannot be read, locked or replaced.
    void writeString(std::string_view section, std::string_view key, std::string_view value);

    // Removes every section of that name: its header and each line up to the next header.
    // Throws common::FileError as writeString does.
    void eraseSection(std::string_view section);

    // Replaces every section of that name with one section holding `entries` (key, value), in
    // order, at the end of the file; no entries leaves no section. One step on disk, so a
    // failure leaves the old section whole. Names and values as writeString requires, checked
    // before anything is written; throws as writeString does.
    void replaceSection(std::string_view section,
                        const std::vector<std::pair<std::string, std::string>>& entries);

private:
    std::filesystem::path path_;
    bool exists_ = false;
    std::shared_ptr<const detail::ProfileContents> contents_;  // never null
};

}  // namespace win
