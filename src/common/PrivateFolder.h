#pragma once
// The user's private run-time folder, where the program's sockets and lock files live:
// $XDG_RUNTIME_DIR/deskbridge, or /tmp/deskbridge-UID when the session has no run-time
// folder. Private means owned by this user and closed to everyone else, so that no other
// user can put a socket or a lock of their own in its place.

#include <filesystem>
#include <stdexcept>

namespace common {

class PrivateFolderError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The folder's path; nothing is created.
std::filesystem::path runtimeFolder();

// Creates `folder` with mode 0700 when it is missing; throws PrivateFolderError when it
// cannot be created, is no folder, or belongs to another user or is open to others.
void preparePrivateFolder(const std::filesystem::path& folder);

}  // namespace common
