// The command line of the stand-in organizer: its options, wherever they stand, and the
// command they go with.

#include <exception>
#include <ostream>

#include "Commands.h"
#include "Values.h"
#include "platform/db/DatabaseError.h"

namespace standin {
namespace {

// Printed to the output when asked for with --help, and to the error stream after a UsageError.
constexpr const char* kUsage =
    "usage: quillery-standin [--db PATH] [--password-stdin] COMMAND ...\n"
    "  init --db PATH [--password-stdin]      make a new organizer database and settings\n"
    "  run                                    stay open as the organizer's main window\n"
    "                                         (also when started without a command)\n"
    "  tasks|calendar|notes|contacts list | show ID | add P=V... | set ID P=V... | delete ID\n"
    "Properties are the organizer's column names (Title, B_Date, End_Date, Remind, Repeat,\n"
    "Week_Days, ...; Description as text, and Rtf for a note's formatted body); a contact\n"
    "takes Birthday, Description and the field names of the organizer's catalogue\n"
    "(\"First Name\", \"E-mail\", ...). Dates are YYYY-MM-DD [HH:MM[:SS]]; an empty value\n"
    "clears a property. The database is the one the organizer's settings name unless --db\n"
    "gives one; --password-stdin reads its password from the first line of the input.\n";

}  // namespace

// Both limits are inclusive. The message names the first argument, so the list must not be empty
// when the check fails.
void requireArgumentCount(const Arguments& arguments, std::size_t least, std::size_t most) {
    if (arguments.size() < least || arguments.size() > most) {
        throw UsageError("wrong number of arguments for '" + arguments.front() + "'");
    }
}

// Separates options from the command, runs it and turns exceptions into exit codes: 2 with the
// usage text for a wrong command line, 1 for other failures, else the command's own result.
int runStandin(const Arguments& arguments, const std::filesystem::path& programFile,
               Console& console) {
    Options options;
    options.programFile = programFile;
    Arguments rest;
    try {
        // Options are taken out wherever they stand, so "tasks list --db x" equals "--db x tasks
        // list". Only whole arguments match. When --db is repeated, the last path stays.
        for (std::size_t index = 0; index < arguments.size(); ++index) {
            const std::string& argument = arguments[index];
            if (argument == "--db") {
                // The next argument is the path whatever it looks like: "--db --help" names a file
                // called "--help".
                if (index + 1 >= arguments.size() || arguments[index + 1].empty()) {
                    throw UsageError("--db needs a path");
                }
                options.database = arguments[++index];
            } else if (argument == "--password-stdin") {
                options.passwordFromStdin = true;
            } else if (argument == "--help" || argument == "-h") {
                console.out << kUsage;
                // Leaves at once, so arguments after --help are not looked at.
                return 0;
            } else {
                rest.push_back(argument);
            }
        }
        std::string command = rest.empty() ? "run" : rest.front();
        // With nothing left over, begin() + 1 would point past the end, hence the separate case.
        Arguments commandArguments(rest.empty() ? rest.begin() : rest.begin() + 1, rest.end());
        if (command == "init") {
            return runInit(options, commandArguments, console);
        }
        if (command == "run") {
            return runWindow(commandArguments, console);
        }
        // These words are passed on as the names findRecordKind looks up, so a new kind needs an
        // entry here as well as in its table.
        if (command == "tasks" || command == "calendar" || command == "notes") {
            return runRecords(options, command, commandArguments, console);
        }
        if (command == "contacts") {
            return runContacts(options, commandArguments, console);
        }
        throw UsageError("unknown command '" + command + "'");
    } catch (const UsageError& error) {
        console.err << "quillery-standin: " << error.what() << '\n' << kUsage;
        return 2;
    } catch (const std::exception& error) {
        console.err << "quillery-standin: " << error.what() << '\n';
        return 1;
    }
}

}  // namespace standin
