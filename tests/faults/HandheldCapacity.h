#pragma once
// The handheld's storage capacity, which `cedevice capacity` sets on a handheld that exists
// (a number of bytes, or "none" for no limit). Its file system and its store refuse what
// would go past it, as a full handheld does. Set while no `cedevice serve` runs on the
// handheld, which reads it when it starts.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>

#include "HandheldProcess.h"
#include "TempFolder.h"

namespace faults {

// The bytes the handheld's files hold.
inline std::uintmax_t bytesHeld(const std::filesystem::path& root) {
    std::uintmax_t total = 0;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(root)) {
        if (entry.is_regular_file()) {
            total += entry.file_size();
        }
    }
    return total;
}

inline void setHandheldCapacity(const std::filesystem::path& root,
                                std::optional<std::uintmax_t> bytes) {
    const handheld_process::Finished set = handheld_process::run(
        {"--root", root.string(), "capacity", bytes ? std::to_string(*bytes) : "none"});
    if (set.exitStatus != 0) {
        throw std::runtime_error("cedevice capacity failed (status " +
                                 std::to_string(set.exitStatus) + "): " + set.output);
    }
}

// Why the capacity cannot be set with this build's `cedevice`, or nothing: a `cedevice`
// without the command answers a handheld's capacity with its usage (status 2).
inline std::string handheldCapacityUnavailable() {
    TempFolder folder("capacity");
    const std::string root = (folder / "handheld").string();
    if (handheld_process::run({"--root", root, "init"}).exitStatus != 0) {
        return "cedevice init fails";
    }
    if (handheld_process::run({"--root", root, "capacity", "none"}).exitStatus == 2) {
        return "this cedevice has no `capacity` command to make its storage full";
    }
    return {};
}

}  // namespace faults
