#pragma once
// The handheld's storage capacity, which `cedevice capacity` sets on a handheld that exists
// (a number of bytes, or "none" for no limit): its files and its store together may hold no
// more, and a write that would go past it fails whole, as on a full handheld. Set while no
// `cedevice serve` runs on the handheld.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>

#include "HandheldProcess.h"
#include "TempFolder.h"

namespace faults {

// The bytes the handheld holds, as its capacity counts them: its files and its store.
inline std::uintmax_t bytesHeld(const std::filesystem::path& root) {
    std::uintmax_t total = 0;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(root / "fs")) {
        if (entry.is_regular_file() && !entry.is_symlink()) {
            total += entry.file_size();
        }
    }
    for (const char* store : {"pim.vol", "pim.vol-journal", "pim.vol-wal"}) {
        if (std::filesystem::is_regular_file(root / store)) {
            total += std::filesystem::file_size(root / store);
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
