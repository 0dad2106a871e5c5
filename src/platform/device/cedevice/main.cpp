// cedevice: the emulated handheld. It keeps a handheld in a folder, cradles it for the
// desktop (`serve`), and lets a person look at and change what the handheld holds.

#include <cstdlib>
#include <exception>
#include <iostream>
#include <stdexcept>
#include <string>

#include "platform/device/cedevice/Commands.h"

namespace {

// Goes to stdout with status 0 when help is asked for, and to stderr with status 2 when the
// command is missing or unknown.
constexpr const char* kUsage =
    "usage: cedevice [--root DIR] [--device ADDR] COMMAND ...\n"
    "  init [--name NAME] [--capacity BYTES]    make a new handheld (with a storage capacity)\n"
    "  capacity [BYTES|none]                    set or clear the storage capacity; show it\n"
    "  serve [--listen ADDR] [--frame-timeout S] [--idle-yield S]\n"
    "                                           cradle the handheld for the desktop\n"
    "  call FUNCTION [--text TEXT | --file PATH]  call a device library export\n"
    "  contacts|tasks|calendar list | show OID | add P=V... | set OID P=V... | delete OID\n"
    "  calendar exception OID --date YYYY-MM-DD (--deleted | P=V...)\n"
    "  notes list | show OID | add SUBJECT [--file PATH] | delete OID\n";

// CEDEVICE_ROOT is taken as it stands, while a data directory gets "cedevice/default" appended:
// HOME=/home/u gives /home/u/.local/share/cedevice/default. A variable that is set but empty
// counts as unset.
std::filesystem::path defaultRoot() {
    if (const char* root = std::getenv("CEDEVICE_ROOT"); root && *root) {
        return root;
    }
    std::filesystem::path data;
    // A relative XDG_DATA_HOME is ignored and HOME is tried instead, so this variable cannot make
    // the root depend on the current directory.
    if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg && *xdg == '/') {
        data = xdg;
    } else if (const char* home = std::getenv("HOME"); home && *home) {
        data = std::filesystem::path(home) / ".local" / "share";
    } else {
        throw std::runtime_error("no device root: set --root, CEDEVICE_ROOT or HOME");
    }
    return data / "cedevice" / "default";
}

int run(int argc, char** argv) {
    cedevice::GlobalOptions options;
    int index = 1;
    for (; index < argc; ++index) {
        std::string option = argv[index];
        // Global options must come before the command, since the loop stops at the first word it
        // does not know. An option that lacks its value also stops it, so a final "--root" is
        // reported as an unknown command.
        if ((option == "--root" || option == "--device") && index + 1 < argc) {
            if (option == "--root") {
                options.root = argv[++index];
            } else {
                options.deviceAddress = argv[++index];
            }
        } else if (option == "--help" || option == "-h") {
            std::cout << kUsage;
            return EXIT_SUCCESS;
        } else {
            break;
        }
    }
    if (index >= argc) {
        std::cerr << kUsage;
        return 2;
    }
    // The environment is consulted only when --root gave nothing, so an explicit root works even
    // where HOME is not set.
    if (options.root.empty()) {
        options.root = defaultRoot();
    }
    std::string command = argv[index++];
    // index has already moved past the command, so the handlers receive only what follows it; for
    // the store commands the first element is the subcommand.
    cedevice::Arguments arguments(argv + index, argv + argc);
    if (command == "init") {
        return cedevice::runInit(options, arguments);
    }
    if (command == "capacity") {
        return cedevice::runCapacity(options, arguments);
    }
    if (command == "serve") {
        return cedevice::runServe(options, arguments);
    }
    if (command == "call") {
        return cedevice::runCall(options, arguments);
    }
    if (command == "contacts" || command == "tasks" || command == "calendar") {
        return cedevice::runStore(options, command, arguments);
    }
    if (command == "notes") {
        return cedevice::runNotes(options, arguments);
    }
    std::cerr << "cedevice: unknown command '" << command << "'\n" << kUsage;
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    try {
        return run(argc, argv);
    } catch (const std::exception& error) {
        // Catches what the command handlers let through, such as defaultRoot finding no directory
        // to use.
        std::cerr << "cedevice: " << error.what() << "\n";
        return EXIT_FAILURE;
    }
}
