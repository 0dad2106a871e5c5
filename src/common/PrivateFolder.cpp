/*
 * Chooses the run-time folder's path and, as a separate step, creates and checks it; callers need
 * the second step before they put anything there.
 */
#include "common/PrivateFolder.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <system_error>

namespace common {

std::filesystem::path runtimeFolder() {
    // An unset, empty or relative value falls through to the /tmp path.
    if (const char* runtime = std::getenv("XDG_RUNTIME_DIR"); runtime && *runtime == '/') {
        return std::filesystem::path(runtime) / "deskbridge";
    }
    return "/tmp/deskbridge-" + std::to_string(::getuid());
}

void preparePrivateFolder(const std::filesystem::path& folder) {
    std::error_code error;
    if (!std::filesystem::exists(folder, error)) {
        std::filesystem::create_directories(folder, error);
        if (error) {
            throw PrivateFolderError("cannot create the folder " + folder.string() + ": " +
                                     error.message());
        }
        ::chmod(folder.c_str(), 0700);
    }
    // These checks also run on a folder created just above, so a chmod that had no effect is
    // caught here. lstat does not follow links, so a symbolic link to a folder is refused.
    struct stat status {};
    if (::lstat(folder.c_str(), &status) != 0 || !S_ISDIR(status.st_mode)) {
        throw PrivateFolderError("the folder " + folder.string() + " is not a folder");
    }
    if (status.st_uid != ::getuid() || (status.st_mode & 0077) != 0) {
        throw PrivateFolderError("the folder " + folder.string() +
                                 " must belong to this user and be closed to others (mode 0700)");
    }
}

}  // namespace common
