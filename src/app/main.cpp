// deskbridge: the window a person starts, normally from the organizer's menu. One instance
// runs at a time; a second start calls the running window to the front and ends.

#include <malloc.h>

#include <QApplication>
#include <QMessageBox>

#include <cstdio>
#include <exception>
#include <filesystem>
#include <optional>
#include <string>
#include <system_error>

#include "app/MainForm.h"
#include "app/Texts.h"
#include "platform/win/NamedMutex.h"
#include "platform/win/Registry.h"
#include "platform/win/WindowMessages.h"
#include "sync/StartupChecks.h"

namespace {

std::filesystem::path runningProgram(const char* argv0) {
    std::error_code error;
    std::filesystem::path program = std::filesystem::read_symlink("/proc/self/exe", error);
    return error ? std::filesystem::absolute(argv0) : program;
}

int run(int argc, char** argv) {
    std::optional<win::NamedMutex> instance = win::NamedMutex::tryAcquire(kInstanceMutexName);
    if (!instance) {
        win::PostMessage(kProgramTitle, app::kRestoreRequest, 0, 0);
        return 0;
    }

    QApplication application(argc, argv);
    QApplication::setApplicationName("deskbridge");
    win::Registry registry(win::Registry::defaultFolder());
    app::MainFormSetup setup;
    setup.registry = &registry;
    setup.commandLineArgument = argc > 1 ? argv[1] : "";
    setup.programFile = runningProgram(argv[0]);
    try {
        app::TMainFrm window(std::move(setup));
        if (window.startupFailed()) {
            return 2;
        }
        window.show();
        // The start-up's allocations are done with; give their pages back to the system.
        malloc_trim(0);
        return QApplication::exec();
    } catch (const std::exception& error) {
        QMessageBox::critical(nullptr, app::qText(kProgramTitle), app::qText(error.what()));
        return 1;
    }
}

}  // namespace

int main(int argc, char** argv) {
    try {
        return run(argc, argv);
    } catch (const std::exception& error) {
        // Before the application exists there is no box to show it in.
        fprintf(stderr, "deskbridge: %s\n", error.what());
        return 1;
    }
}
