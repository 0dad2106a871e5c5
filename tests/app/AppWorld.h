#pragma once
// What the main window starts in, for one test: a registry of its own, the organizer
// installed (a program file and an empty database beside it, the organizer's default place),
// the program installed with the desktop's services recorded (RecordedDesktop), a private
// run-time folder for the window messages, and no handheld.
//
// The including target defines FIELD_MAP_FILE and HELP_FOLDER (the program's help pages).

#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

#include "OrganizerFile.h"
#include "OrganizerPreferences.h"
#include "RecordedDesktop.h"
#include "TempFolder.h"
#include "app/MainForm.h"
#include "platform/win/Registry.h"

// The world's folder, made before RecordedDesktop installs the program in it.
struct AppWorldFolder {
    TempFolder temp_{"deskbridge-app"};
};

class AppWorld : private AppWorldFolder, public RecordedDesktop {
public:
    struct Options {
        bool organizer = true;  // the organizer's program file is registered and exists
        bool database = true;   // its database exists at the default place
    };

    AppWorld() : AppWorld(Options{}) {}
    explicit AppWorld(Options options)
        : RecordedDesktop(temp_ / "program", privateFolder(temp_ / "run"),
                          // No handheld answers here: a run ends at once with "Unable connect
                          // to device".
                          "unix:" + (temp_ / "run" / "no-device.sock").string()) {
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

    app::MainFormSetup setup() { return RecordedDesktop::setup(registry); }

    win::Registry registry{temp_ / "registry"};

private:
    static std::filesystem::path privateFolder(const std::filesystem::path& folder) {
        std::filesystem::create_directory(folder);
        ::chmod(folder.c_str(), 0700);
        return folder;
    }
};
