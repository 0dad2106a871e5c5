/*
 * Holds a mutex as an open descriptor with an exclusive flock on it. tryAcquire opens the file,
 * locks it without waiting and passes the descriptor to the object it returns. Moves hand it on
 * and leave -1 behind, so that one object closes it.
 */
#include "platform/win/NamedMutex.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <system_error>
#include <utility>

#include "common/PrivateFolder.h"

namespace win {

std::filesystem::path NamedMutex::lockFile(std::string_view name) {
    return common::runtimeFolder() / (std::string(name) + ".lock");
}

std::optional<NamedMutex> NamedMutex::tryAcquire(std::string_view name) {
    std::filesystem::path file = lockFile(name);
    common::preparePrivateFolder(file.parent_path());
    // O_CLOEXEC matters for the lock: a program started by exec would otherwise inherit the
    // descriptor and keep the mutex held after this process has ended.
    int descriptor = ::open(file.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (descriptor < 0) {
        throw std::system_error(errno, std::generic_category(),
                                "cannot open the lock file " + file.string());
    }
    if (::flock(descriptor, LOCK_EX | LOCK_NB) != 0) {
        // Saved first, because close may overwrite errno.
        int error = errno;
        ::close(descriptor);
        if (error == EWOULDBLOCK) {
            return std::nullopt;
        }
        throw std::system_error(error, std::generic_category(),
                                "cannot lock the file " + file.string());
    }
    return NamedMutex(descriptor);
}

NamedMutex::NamedMutex(NamedMutex&& other) noexcept
    : descriptor_(std::exchange(other.descriptor_, -1)) {}

NamedMutex& NamedMutex::operator=(NamedMutex&& other) noexcept {
    if (this != &other) {
        // The mutex held so far is released before the other one is taken over.
        if (descriptor_ >= 0) {
            ::close(descriptor_);
        }
        descriptor_ = std::exchange(other.descriptor_, -1);
    }
    return *this;
}

NamedMutex::~NamedMutex() {
    // Closing the file releases the lock; the file stays, so that the next instance locks
    // the same file rather than racing to create it anew.
    if (descriptor_ >= 0) {
        ::close(descriptor_);
    }
}

}  // namespace win
