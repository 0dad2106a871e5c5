/*
 * Reports the first thing found missing, program file before database; an empty path, a folder or
 * a failed look-up counts as missing too.
 */
#include "sync/StartupChecks.h"

#include <system_error>

namespace {

bool fileExists(const std::filesystem::path& path) {
    std::error_code ignored;
    return !path.empty() && std::filesystem::is_regular_file(path, ignored);
}

}  // namespace

std::optional<std::string_view> startupProblem(const OrganizerSetup& setup) {
    if (!fileExists(setup.programFile)) {
        return kMissingOrganizerText;
    }
    if (!fileExists(setup.databasePath)) {
        return kMissingDatabaseText;
    }
    return std::nullopt;
}
