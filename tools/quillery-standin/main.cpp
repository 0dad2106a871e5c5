// quillery-standin: the stand-in for the organizer on a machine that has none. It makes the
// organizer's database and settings, edits its records as the organizer would, and stays
// open as its main window, so that the synchronizer meets a real organizer.

#include <filesystem>
#include <iostream>
#include <system_error>

#include "Commands.h"

int main(int argc, char** argv) {
    std::error_code error;
    std::filesystem::path program = std::filesystem::read_symlink("/proc/self/exe", error);
    if (error) {
        program = std::filesystem::absolute(argv[0], error);
    }
    standin::Console console{std::cin, std::cout, std::cerr};
    return standin::runStandin(standin::Arguments(argv + 1, argv + argc), program, console);
}
