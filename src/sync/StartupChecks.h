#pragma once
// What the program checks before it offers to synchronize: that it runs only once, that the
// organizer is installed and that its database exists. The window and the command line
// both start this way.

#include <optional>
#include <string_view>

#include "sync/SyncEngine.h"

inline constexpr std::string_view kProgramTitle = "QY Pocket PC Sync";
// The mutex that one running instance of the program holds.
inline constexpr std::string_view kInstanceMutexName = "QY_deskbridge_Mutex_24002";

inline constexpr std::string_view kMissingOrganizerText =
    "Cannot find Quillery. Make sure that Quillery Professional v4.0 or later is installed on "
    "your computer.\n\rIf Quillery is installed, please run QY Pocket PC Sync using the "
    "\"Tools - Synchronization with Pocket PC\" Quillery main menu item.";
inline constexpr std::string_view kMissingDatabaseText =
    "Cannot find Quillery database. To fix this problem, please run QY Pocket PC Sync using the "
    "\"Tools - Synchronization with Pocket PC\" Quillery main menu item.";

// The start-up message for what is missing, or none when the program can start.
std::optional<std::string_view> startupProblem(const OrganizerSetup& setup);
