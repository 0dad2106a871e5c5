/*
 * Reads whole files, replaces them in one step and locks them between processes, on plain POSIX
 * calls. A write goes to a temporary file beside the target, is flushed, and is then renamed over
 * it. The lock is separate: neither reading nor writing takes it, so a caller that reads, changes
 * and writes back must hold a FileLock around all three steps.
 */
#include "common/AtomicFile.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace common {
namespace {

// Takes the error number as an argument because clean-up calls such as close and unlink may change
// errno before the message is built.
[[noreturn]] void fail(const std::string& what, const std::filesystem::path& path, int error) {
    throw FileError(what + " " + path.string() + ": " + std::strerror(error));
}

void writeAll(int descriptor, std::string_view contents, const std::filesystem::path& path) {
    while (!contents.empty()) {
        // write may accept only part of the data; the loop drops what was taken and offers the
        // rest.
        ssize_t written = ::write(descriptor, contents.data(), contents.size());
        if (written < 0) {
            if (errno == EINTR) {
                continue;
            }
            fail("cannot write", path, errno);
        }
        contents.remove_prefix(static_cast<std::size_t>(written));
    }
}

}  // namespace

// `contents` is assigned only after the last chunk has been read, so it stays unchanged on false
// or on an exception. Only a missing file gives false; other failures to open throw.
bool readWholeFile(const std::filesystem::path& path, std::string& contents) {
    int descriptor = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (descriptor < 0) {
        if (errno == ENOENT) {
            return false;
        }
        fail("cannot open", path, errno);
    }
    std::string result;
    char chunk[65536];
    for (;;) {
        ssize_t got = ::read(descriptor, chunk, sizeof chunk);
        if (got < 0) {
            if (errno == EINTR) {
                continue;
            }
            int readError = errno;
            ::close(descriptor);
            fail("cannot read", path, readError);
        }
        if (got == 0) {
            break;
        }
        result.append(chunk, static_cast<std::size_t>(got));
    }
    ::close(descriptor);
    contents = std::move(result);
    return true;
}

void writeFileAtomically(const std::filesystem::path& path, std::string_view contents) {
    std::error_code error;
    if (path.has_parent_path()) {
        std::filesystem::create_directories(path.parent_path(), error);
        if (error) {
            fail("cannot create the folder of", path, error.value());
        }
    }
    // The temporary file is in the target's own folder because rename cannot cross file systems.
    // mkstemp overwrites the six X's in this string, which then holds the real name.
    std::string temporary = path.string() + ".XXXXXX";
    int descriptor = ::mkstemp(temporary.data());
    if (descriptor < 0) {
        fail("cannot create a temporary file for", path, errno);
    }
    try {
        // Keep the permissions of the file being replaced; a new file gets 0644 less umask,
        // as an ordinary create would.
        struct stat existing {};
        if (::stat(path.c_str(), &existing) == 0) {
            ::fchmod(descriptor, existing.st_mode & 07777);
        } else {
            // The umask can be read only by setting another, so it is put back at once. A mask of
            // 077 turns 0644 into 0600.
            mode_t mask = ::umask(0);
            ::umask(mask);
            ::fchmod(descriptor, 0644 & ~mask);
        }
        writeAll(descriptor, contents, path);
        // Flushed before the rename, so that the new name does not come to stand for data that
        // never reached the disk.
        if (::fsync(descriptor) != 0) {
            fail("cannot flush", path, errno);
        }
    } catch (...) {
        ::close(descriptor);
        ::unlink(temporary.c_str());
        throw;
    }
    ::close(descriptor);
    if (::rename(temporary.c_str(), path.c_str()) != 0) {
        int renameError = errno;
        ::unlink(temporary.c_str());
        fail("cannot replace", path, renameError);
    }
}

// The lock is on a companion file because a rename puts a new file at `path`, and a lock on the
// old one would no longer exclude anybody. Waits without a time limit until the lock is free.
FileLock::FileLock(const std::filesystem::path& path) {
    std::filesystem::path lockPath = path;
    lockPath += ".lock";
    std::error_code error;
    if (lockPath.has_parent_path()) {
        std::filesystem::create_directories(lockPath.parent_path(), error);
    }
    // A failure to create the folder is not checked above, since it shows up here as a failed
    // open.
    descriptor_ = ::open(lockPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (descriptor_ < 0) {
        fail("cannot open the lock file", lockPath, errno);
    }
    while (::flock(descriptor_, LOCK_EX) != 0) {
        if (errno != EINTR) {
            int lockError = errno;
            ::close(descriptor_);
            // The destructor does not run when a constructor throws, so the descriptor was closed
            // by hand.
            fail("cannot lock", lockPath, lockError);
        }
    }
}

FileLock::~FileLock() {
    ::flock(descriptor_, LOCK_UN);
    ::close(descriptor_);
}

}  // namespace common
