#pragma once
// The one handheld of this process. The host (`cedevice`) initialises it before it serves,
// and the device library, loaded into the same process, reaches the same handheld through
// these functions: they live in the shared platform library that both link.
//
// A handheld is a folder, its device root:
//   fs/         the handheld's file system ("\My Documents" is fs/My Documents)
//   registry/   its registry hives (HKEY_LOCAL_MACHINE.reg, HKEY_CURRENT_USER.reg, ...)
//   pim.vol     its Pocket Outlook store
// Nothing outside fs/ is reachable through device paths.

#include <filesystem>
#include <iosfwd>

#include "platform/win/Registry.h"

namespace device {

// Makes `root` the handheld of this process and `console` the screen its message boxes
// appear on. Creates the root's folders when they are missing.
void initialize(const std::filesystem::path& root, std::ostream& console);
bool isInitialized();

const std::filesystem::path& root();
std::filesystem::path fileSystemRoot();
std::filesystem::path storePath();
win::Registry& registry();
std::ostream& console();

}  // namespace device
