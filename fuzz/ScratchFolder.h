#pragma once
// A private folder for a fuzz target that must work on files: in RAM where the machine
// offers it (/dev/shm), so that the thousands of writes per second of a fuzzing run never
// reach a disk, and removed when the fuzzer exits.

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

namespace fuzz {

inline const std::filesystem::path& scratchFolder() {
    // Never destroyed, so that the exit handler still finds it.
    static const auto* folder = [] {
        std::error_code error;
        std::filesystem::path base = "/dev/shm";
        if (!std::filesystem::is_directory(base, error) || ::access(base.c_str(), W_OK) != 0) {
            base = std::filesystem::temp_directory_path();
        }
        std::string pattern = (base / "deskbridge-fuzz-XXXXXX").string();
        if (::mkdtemp(pattern.data()) == nullptr) {
            std::abort();
        }
        std::atexit([] {
            std::error_code ignored;
            std::filesystem::remove_all(scratchFolder(), ignored);
        });
        return new std::filesystem::path(pattern);
    }();
    return *folder;
}

}  // namespace fuzz
