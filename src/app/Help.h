#pragma once
// The program's help: a small user guide, one HTML page per topic, in the folder "help" beside
// the program file, opened in the desktop's browser.

#include <filesystem>

#include "app/Shell.h"
#include "platform/win/Reporting.h"

namespace app {

// Help topics by the context numbers the windows ask for.
inline constexpr int kHelpContents = 0;
inline constexpr int kHelpMainWindow = 1;
inline constexpr int kHelpContactFields = 2;

// The page of a topic in `helpFolder`: index.html for the contents, one page for each other
// topic; the contents for a number without a topic.
std::filesystem::path helpPage(const std::filesystem::path& helpFolder, int context);

// Opens the topic's page. When the page is missing or cannot be opened: the box "Cannot open
// Help file." with the caption "QY PPC Sync" and a warning icon, and false.
bool openHelp(int context, const std::filesystem::path& helpFolder, const UrlOpener& open,
              win::MessageBoxes& boxes);

}  // namespace app
