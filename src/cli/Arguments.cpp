/*
 * Turns the words after the program name into an Arguments value in one pass from left to right,
 * and lays such a value over the saved options. The parser takes an optional password argument
 * first, then help or the command word, then the options, and its helpers translate kind and
 * direction words. A word that none of them accepts ends the parse with a UsageError. Rules that
 * join two options wait until the loop is over, so the order of the options does not matter.
 */
#include "cli/Arguments.h"

#include <algorithm>
#include <string>
#include <string_view>
#include <utility>

namespace {

constexpr std::string_view kPasswordPrefix = "/pass=";

// The words of every kind, in the order of a run: "notes, tasks, calendar, contacts".
std::string kindWords() {
    std::string words;
    for (RecordKind kind : kStageOrder) {
        // The separator goes in front of each word except the first, so no trailing comma has to
        // be cut off.
        words += (words.empty() ? "" : ", ") + std::string(kindEntry(kind).word);
    }
    return words;
}

RecordKind kindNamed(std::string_view name) {
    if (const KindEntry* entry = kindOfWord(name))
        return entry->kind;
    throw UsageError("unknown kind '" + std::string(name) + "' (use " + kindWords() + ")");
}

std::vector<RecordKind> kindList(std::string_view text) {
    std::vector<RecordKind> kinds;
    // Each round takes the text up to the next comma; when none is left, substr(0, npos) takes the
    // rest and the loop ends. An empty piece, as after the comma in "notes,", is looked up like
    // any other word. Duplicates stay in the list, which does no harm because applyTo only asks
    // whether a kind is in it.
    while (true) {
        std::size_t comma = text.find(',');
        kinds.push_back(kindNamed(text.substr(0, comma)));
        if (comma == std::string_view::npos)
            break;
        text.remove_prefix(comma + 1);
    }
    return kinds;
}

// The whole text is compared, so "01" or "1 " is refused instead of being read as a number.
SyncDirection directionNamed(std::string_view text) {
    if (text == "0")
        return SyncDirection::ToOrganizer;
    if (text == "1")
        return SyncDirection::ToDevice;
    if (text == "2")
        return SyncDirection::Both;
    throw UsageError("the direction must be 0, 1 or 2, not '" + std::string(text) + "'");
}

}  // namespace

SyncOptions Arguments::applyTo(SyncOptions saved) const {
    if (kinds) {
        auto chosen = [&](RecordKind kind) {
            return std::find(kinds->begin(), kinds->end(), kind) != kinds->end();
        };
        // Every entry of the table is written, so a kind that --kinds leaves out is switched off
        // even if the saved options had it on.
        for (const KindEntry& entry : kKindTable) {
            saved.*entry.chosen = chosen(entry.kind);
        }
    }
    if (direction)
        saved.direction = *direction;
    // The optional tells --no-delete (a stored false, which overrides a saved true) from neither
    // option being given.
    if (deleteRecords)
        saved.deleteRecords = *deleteRecords;
    if (notesFolder)
        saved.notesPath = *notesFolder;
    return saved;
}

Arguments parseArguments(const std::vector<std::string>& arguments) {
    Arguments parsed;
    std::size_t next = 0;
    // Recognized only in first place; later on, the same word fails as a command or an option. The
    // prefix stays in the stored text.
    if (next < arguments.size() && arguments[next].starts_with(kPasswordPrefix)) {
        parsed.passwordArgument = arguments[next++];
    }
    if (next < arguments.size() && (arguments[next] == "--help" || arguments[next] == "-h")) {
        parsed.help = true;
        return parsed;
    }
    if (next >= arguments.size() || arguments[next] != "sync") {
        throw UsageError("the command must be 'sync'");
    }
    ++next;
    // Moves `next` onto the value, and the loop's own increment then steps past it. The word is
    // taken as it stands, so in "--notes-folder --list" the folder is "--list".
    auto valueOf = [&](const std::string& option) -> std::string {
        if (next + 1 >= arguments.size()) {
            throw UsageError(option + " needs a value");
        }
        return arguments[++next];
    };
    for (; next < arguments.size(); ++next) {
        // Refers to the element, not to the position, so it still names the option after valueOf
        // has moved `next`. A repeated option overwrites the earlier one: "--delete --no-delete"
        // ends as false.
        const std::string& option = arguments[next];
        if (option == "--kinds") {
            parsed.kinds = kindList(valueOf(option));
        } else if (option == "--direction") {
            parsed.direction = directionNamed(valueOf(option));
        } else if (option == "--delete") {
            parsed.deleteRecords = true;
        } else if (option == "--no-delete") {
            parsed.deleteRecords = false;
        } else if (option == "--notes-folder") {
            parsed.notesFolder = valueOf(option);
        } else if (option == "--password-stdin") {
            parsed.passwordFromStdin = true;
        } else if (option == "--dry-run") {
            parsed.dryRun = true;
        } else if (option == "--list") {
            parsed.list = true;
        } else if (option == "--json") {
            parsed.json = true;
        } else if (option == "--help" || option == "-h") {
            parsed.help = true;
        } else {
            throw UsageError("unknown option '" + option + "'");
        }
    }
    // Help skips the checks of combinations below, but an unknown option anywhere on the line has
    // already thrown by now.
    if (parsed.help) {
        return parsed;
    }
    // Only a dry run has a plan to show before anything happens.
    for (const auto& [option, given] :
         {std::pair{"--list", parsed.list}, {"--json", parsed.json}}) {
        if (given && !parsed.dryRun) {
            throw UsageError(std::string(option) + " goes with --dry-run");
        }
    }
    if (parsed.list && parsed.json) {
        throw UsageError("--list and --json show the same plan; choose one");
    }
    return parsed;
}

std::string usageText() {
    // A raw string, so the backslashes in the sample folder are printed as written and must not be
    // doubled.
    return R"(Usage: deskbridge-cli [/pass=PASSWORD] sync [options]

Synchronizes the organizer's database with the handheld once, with the options saved by
the program; each option below replaces one of them for this run only.

  --kinds LIST          the kinds to synchronize, comma-separated: notes,tasks,calendar,contacts
  --direction N         0 "Pocket PC => Quillery", 1 "Quillery => Pocket PC", 2 "Both"
  --delete, --no-delete delete records without counterpart in the target (one-way runs only)
  --notes-folder PATH   the notes folder on the handheld, such as "\My documents\"
  --password-stdin      read the database password from the first line of standard input
  --dry-run             decide everything, write nothing, and count what would travel
  --list                with --dry-run: after the counts, one line per action it would take
  --json                with --dry-run: the counts and the actions as one JSON document on
                        standard output, the log on standard error
  --help                show this text

The database password: "/pass=PASSWORD" as the first argument is how the organizer starts
the program, but other processes of the same user can read it in the process list; prefer
--password-stdin in scripts. Without either, the password is asked on the terminal.

Exit status: 0 when every item was synchronized (the last line is "Done"); 1 when the run
ended early or when some items or kinds were not synchronized (the last line says how many);
2 for a usage error, a missing organizer or database, or another instance already running.
)";
}
