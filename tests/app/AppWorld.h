#pragma once
// What the main window starts in, for one test: a registry of its own, the organizer
// installed (a program file and an empty database beside it, the organizer's default place),
// the program's folder with the shipped contact field map and help pages, a private run-time folder for the
// window messages, and recorders for the shell, the pause and the message boxes, so that no
// browser opens, no program starts and no box waits for a person.
//
// The including target defines FIELD_MAP_FILE and HELP_FOLDER (the program's help pages).

#include <stdlib.h>
#include <sys/stat.h>

#include <QUrl>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "OrganizerFile.h"
#include "OrganizerPreferences.h"
#include "TempFolder.h"
#include "app/MainForm.h"
#include "platform/win/Registry.h"
#include "platform/win/Reporting.h"

class AppWorld {
public:
    struct Options {
        bool organizer = true;  // the organizer's program file is registered and exists
        bool database = true;   // its database exists at the default place
    };

    AppWorld() : AppWorld(Options{}) {}
    explicit AppWorld(Options options) {
        std::filesystem::create_directories(programFolder());
        std::filesystem::copy_file(FIELD_MAP_FILE, programFolder() / "ab_fields.map");
        std::filesystem::copy(HELP_FOLDER, programFolder() / "help",
                              std::filesystem::copy_options::recursive);
        const std::filesystem::path run = temp_ / "run";
        std::filesystem::create_directory(run);
        ::chmod(run.c_str(), 0700);
        ::setenv("XDG_RUNTIME_DIR", run.c_str(), 1);
        // No handheld answers here: a run ends at once with "Unable connect to device".
        ::setenv("DESKBRIDGE_DEVICE", ("unix:" + (run / "no-device.sock").string()).c_str(), 1);
        if (options.organizer) {
            std::filesystem::create_directories(organizerProgram().parent_path());
            std::ofstream(organizerProgram()) << "#!/bin/sh\n";
            organizerKey("").writeString("File", organizerProgram().string());
            writeOrganizerPreferences(registry);
        }
        if (options.database) {
            createOrganizerFile(databasePath());
        }
    }

    std::filesystem::path folder() const { return temp_.path(); }
    std::filesystem::path programFolder() const { return temp_ / "program"; }
    std::filesystem::path programFile() const { return programFolder() / "deskbridge"; }
    std::filesystem::path organizerProgram() const { return temp_ / "organizer" / "quillery"; }
    std::filesystem::path databasePath() const { return temp_ / "organizer" / "quillery.qdb"; }

    // A key below the organizer's own ("" for that key itself), created when missing.
    win::RegistryKey organizerKey(const std::string& below) {
        return *registry.openKey(win::RootKey::CurrentUser,
                                 "\\Software\\Brackenfold\\QuilleryPro" +
                                     (below.empty() ? "" : "\\" + below),
                                 true);
    }
    // The program's own key, or none when it does not exist.
    std::optional<win::RegistryKey> programKey() {
        return registry.openKey(win::RootKey::CurrentUser,
                                "\\Software\\Brackenfold\\QY PocketPC Sync", false);
    }

    app::MainFormSetup setup() {
        app::MainFormSetup setup;
        setup.registry = &registry;
        setup.programFile = programFile();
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

    TempFolder temp_{"deskbridge-app"};
    win::Registry registry{temp_ / "registry"};
    win::RecordingReporting boxes;
    std::vector<QUrl> openedUrls;
    std::vector<std::filesystem::path> startedPrograms;
    std::vector<std::chrono::milliseconds> pauses;
};
