#pragma once
// The organizer's own window, as the program meets it: a running organizer holds the
// database, so the program asks it to close when its window is shown, and starts it again when
// the program ends, each when the person chose so.

#include <chrono>
#include <filesystem>
#include <functional>
#include <string_view>

#include "app/Shell.h"

namespace app {

// The title of the organizer's main window and the message that asks it to close.
inline constexpr std::string_view kOrganizerWindowTitle = "PopupMenuControlsFrm (Quillery Pro)";
inline constexpr unsigned kOrganizerCloseRequest = 8044;

using Pause = std::function<void(std::chrono::milliseconds)>;

// Posts the close request when the organizer's window exists; when the window is still there
// right after, pauses one second, once: the organizer needs a moment to let go of its file,
// and the program goes on whether it closed or not. False when no window was there (nothing
// posted, no pause).
bool askOrganizerToClose(const Pause& pause);

// Starts the organizer's program when the path names an existing file; false otherwise.
bool startOrganizer(const std::filesystem::path& programFile, const ProgramStarter& start);

}  // namespace app
