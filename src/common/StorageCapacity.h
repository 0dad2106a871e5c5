#pragma once
// A handheld's storage capacity: how many bytes its file system and its store may hold
// together, like the memory of a real handheld, so that "storage full" can be met on purpose.
// It is a setting of the handheld's device root (the file `capacity` there, outside the
// handheld's file system, holding the decimal number of bytes); without it there is no limit.
//
// What counts as used: every regular file under fs/, and the store pim.vol with its journal.
// A file write that would go past the capacity fails whole with the disk-full error; the
// store may grow to the capacity less what the file system holds when it is opened (SQLite's
// max_page_count), so a store write past it fails whole as well.

#include <cstdint>
#include <filesystem>
#include <optional>

namespace common {

// The capacity of the handheld at `deviceRoot`; none when it has none (no setting, or one
// that is not a number).
std::optional<std::uint64_t> storageCapacity(const std::filesystem::path& deviceRoot);

// Sets the capacity, or clears it (none). Throws common::FileError or
// std::filesystem::filesystem_error when the setting cannot be written.
void setStorageCapacity(const std::filesystem::path& deviceRoot,
                        std::optional<std::uint64_t> capacity);

// The bytes in use: the regular files under fs/ (symbolic links are not followed), plus the
// store's when `withStore`.
std::uint64_t usedStorageBytes(const std::filesystem::path& deviceRoot, bool withStore);

}  // namespace common
