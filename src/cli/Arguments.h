#pragma once
// The command line of deskbridge-cli: what to run and which options replace the saved ones
// for this run only.

#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "sync/SyncOptions.h"

class UsageError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

struct Arguments {
    // "/pass=PASSWORD" when the first argument is one, as the organizer starts the program.
    std::string passwordArgument;
    bool help = false;
    bool passwordFromStdin = false;
    bool dryRun = false;
    // With --dry-run: after the count lines, one line per planned action (--list), or the
    // plan as one JSON document alone on standard output (--json).
    bool list = false;
    bool json = false;
    // Options the command line sets; each one left empty keeps the saved value.
    std::optional<std::vector<RecordKind>> kinds;
    std::optional<SyncDirection> direction;
    std::optional<bool> deleteRecords;
    std::optional<std::string> notesFolder;

    // The saved options with this command line's replacements.
    SyncOptions applyTo(SyncOptions saved) const;
};

// Parses the arguments after the program name. Throws UsageError with a message for the
// person when they are not a valid command line.
Arguments parseArguments(const std::vector<std::string>& arguments);

// The text of --help.
std::string usageText();
