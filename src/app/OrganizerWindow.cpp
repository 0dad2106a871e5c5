/*
 * Detects the organizer by its window title, and leaves the waiting and the starting to functions
 * the caller passes in.
 */
#include "app/OrganizerWindow.h"

#include <system_error>

#include "platform/win/WindowMessages.h"

namespace app {

bool askOrganizerToClose(const Pause& pause) {
    if (!win::FindWindow(kOrganizerWindowTitle)) {
        return false;
    }
    win::PostMessage(kOrganizerWindowTitle, kOrganizerCloseRequest, 0, 0);
    if (win::FindWindow(kOrganizerWindowTitle)) {
        pause(std::chrono::seconds(1));
    }
    return true;
}

bool startOrganizer(const std::filesystem::path& programFile, const ProgramStarter& start) {
    std::error_code error;
    // With the error code given, a path that cannot be examined counts as no file instead of
    // throwing.
    if (programFile.empty() || !std::filesystem::is_regular_file(programFile, error)) {
        return false;
    }
    return start(programFile);
}

}  // namespace app
