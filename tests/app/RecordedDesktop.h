#pragma once
// The desktop a window test gives the main window: the program's folder as it is installed
// (the shipped contact field map and help pages beside the program file), the handheld's
// address and the run-time folder in the environment, and recorders for the shell, the pause
// and the message boxes, so that no browser opens, no program starts and no box waits for a
// person.
//
// The including target defines FIELD_MAP_FILE and HELP_FOLDER (the program's help pages).

#include <stdlib.h>

#include <QUrl>

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "app/MainForm.h"
#include "platform/win/Registry.h"
#include "platform/win/Reporting.h"

class RecordedDesktop {
public:
    // Installs the program in `programFolder` and points the window at `deviceAddress`, with
    // `runtimeFolder` (private, 0700) for its window messages.
    RecordedDesktop(const std::filesystem::path& programFolder,
                    const std::filesystem::path& runtimeFolder, const std::string& deviceAddress)
        : programFile_(programFolder / "deskbridge") {
        std::filesystem::create_directories(programFolder);
        std::filesystem::copy_file(FIELD_MAP_FILE, programFolder / "ab_fields.map");
        std::filesystem::copy(HELP_FOLDER, programFolder / "help",
                              std::filesystem::copy_options::recursive);
        ::setenv("XDG_RUNTIME_DIR", runtimeFolder.c_str(), 1);
        ::setenv("DESKBRIDGE_DEVICE", deviceAddress.c_str(), 1);
    }

    const std::filesystem::path& programFile() const { return programFile_; }

    // The window's setup on `registry`, every desktop service recorded here.
    app::MainFormSetup setup(win::Registry& registry, std::string commandLineArgument = {}) {
        app::MainFormSetup setup;
        setup.registry = &registry;
        setup.commandLineArgument = std::move(commandLineArgument);
        setup.programFile = programFile_;
        setup.openUrl = [this](const QUrl& url) {
            openedUrls.push_back(url);
            return true;
        };
        setup.startProgram = [this](const std::filesystem::path& program) {
            startedPrograms.push_back(program);
            return true;
        };
        setup.pause = [this](std::chrono::milliseconds pause) { pauses.push_back(pause); };
        setup.boxes = &boxes;
        return setup;
    }

    win::RecordingReporting boxes;
    std::vector<QUrl> openedUrls;
    std::vector<std::filesystem::path> startedPrograms;
    std::vector<std::chrono::milliseconds> pauses;

private:
    std::filesystem::path programFile_;
};
