#pragma once
// The libraries that `cedevice` installed on the handheld, the only ones its host loads.
//
// Anything the desktop can write to the handheld's file system (a note, say) must not
// become code the host runs. So an install records, outside the file system, in the device
// root's "installed-libraries" file, the library's device path with the identity of the file
// it wrote (inode, size, modification time); a library is loadable only while the file at
// that path is still that file. One line per library: path, inode, size, time, tab-separated.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string_view>

namespace device::host {

// Copies `source` to `devicePath` (a file path such as "\SDMMC\cebridge.dll" whose folder
// exists) on the current handheld and records it. Throws std::runtime_error on failure.
void installLibrary(const std::filesystem::path& source, std::u16string_view devicePath);

// The host file of the library at `devicePath` (ASCII case ignored, repeated backslashes
// as one), when it was installed and is still the file installed; nothing otherwise.
std::optional<std::filesystem::path> installedLibraryFile(std::u16string_view devicePath);

}  // namespace device::host
