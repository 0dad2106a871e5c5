#include "app/Shell.h"

#include <QDesktopServices>
#include <QFile>
#include <QProcess>
#include <QString>

namespace app {

UrlOpener desktopUrlOpener() {
    return [](const QUrl& url) { return QDesktopServices::openUrl(url); };
}

ProgramStarter desktopProgramStarter() {
    return [](const std::filesystem::path& program) {
        // No arguments and an empty working folder: the program starts in this process's
        // folder, as the shell starts a program given no folder.
        return QProcess::startDetached(QFile::decodeName(program.native().c_str()), {}, {});
    };
}

}  // namespace app
