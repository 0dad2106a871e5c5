#pragma once
// A mutex named across the user's processes, as a program uses one to run as a single
// instance: a lock file named after the mutex in the user's private run-time folder, held
// with an advisory lock. The system releases the lock when the holding process ends, however
// it ends, so a crashed instance never blocks the next one.

#include <filesystem>
#include <optional>
#include <string_view>

namespace win {

class NamedMutex {
public:
    // Takes the mutex of `name`; none when another process holds it. Throws
    // common::PrivateFolderError when the run-time folder is not private, and
    // std::system_error when the lock file cannot be opened.
    static std::optional<NamedMutex> tryAcquire(std::string_view name);

    NamedMutex(NamedMutex&& other) noexcept;
    NamedMutex& operator=(NamedMutex&& other) noexcept;
    NamedMutex(const NamedMutex&) = delete;
    NamedMutex& operator=(const NamedMutex&) = delete;
    ~NamedMutex();

    // The lock file of a mutex name.
    static std::filesystem::path lockFile(std::string_view name);

private:
    explicit NamedMutex(int descriptor) : descriptor_(descriptor) {}

    int descriptor_ = -1;
};

}  // namespace win
