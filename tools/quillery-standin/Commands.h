#pragma once
// The commands of `quillery-standin`, the stand-in for the organizer: making its database and
// its settings, editing its records as the organizer would, and staying open as its main
// window. Each command returns the process's exit status (0 done, 1 failed, 2 not a command)
// after one clear line on the error stream when it fails.

#include <cstddef>
#include <filesystem>
#include <iosfwd>
#include <optional>
#include <string>
#include <vector>

namespace standin {

using Arguments = std::vector<std::string>;

struct Console {
    std::istream& in;
    std::ostream& out;
    std::ostream& err;
};

// What holds for every command.
struct Options {
    std::optional<std::filesystem::path> database;  // --db, else the one the settings name
    bool passwordFromStdin = false;                 // --password-stdin
    std::filesystem::path programFile;              // the organizer's program, for its settings
};

// The whole command line after the program's name.
int runStandin(const Arguments& arguments, const std::filesystem::path& programFile,
               Console& console);

int runInit(const Options& options, const Arguments& arguments, Console& console);
// `tasks`, `calendar` or `notes`, with the kind as the first argument.
int runRecords(const Options& options, const std::string& kind, const Arguments& arguments,
               Console& console);
int runContacts(const Options& options, const Arguments& arguments, Console& console);
int runWindow(const Arguments& arguments, Console& console);

// Throws UsageError unless `arguments` (a subcommand and what follows it) number from
// `least` to `most`.
void requireArgumentCount(const Arguments& arguments, std::size_t least, std::size_t most);

}  // namespace standin
