#pragma once
// What the program asks of the desktop's shell: open a web address, a mail address or a local
// page in the program the person chose for it, and start another program. Tests replace both
// with recorders, so that no browser opens and no program starts.

#include <QUrl>

#include <filesystem>
#include <functional>

namespace app {

// Opens `url` with the desktop's handler; false when no handler could be started.
using UrlOpener = std::function<bool(const QUrl& url)>;
// Starts the program file, detached from this process, without arguments; false when it could
// not be started.
using ProgramStarter = std::function<bool(const std::filesystem::path& program)>;

// The desktop's own: QDesktopServices and a detached process.
UrlOpener desktopUrlOpener();
ProgramStarter desktopProgramStarter();

}  // namespace app
