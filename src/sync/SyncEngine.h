#pragma once
// The synchronizer's engine: everything a Synchronize command works with, from the
// program's start to its end (the options, the handheld link, the organizer's database with
// its queries, the converters, the contact field map), and the command itself. The window
// and the command line both drive this one object; it knows nothing of either.

#include <cstddef>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "common/Clock.h"
#include "convert/Kinds.h"
#include "devicelink/DeviceLink.h"
#include "organizerdb/FieldMap.h"
#include "organizerdb/OrganizerDatabase.h"
#include "organizerdb/OrganizerLocation.h"
#include "organizerdb/PasswordPrompt.h"
#include "organizerdb/RichTextConverter.h"
#include "platform/richink/InkConverter.h"
#include "platform/win/Registry.h"
#include "platform/win/Reporting.h"
#include "sync/RunPlan.h"
#include "sync/RunSummary.h"
#include "sync/Stage.h"
#include "sync/SyncOptions.h"

// Where the organizer is on this machine, as the program finds it once at its start.
struct OrganizerSetup {
    std::filesystem::path programFile;  // empty when the organizer is not installed
    OrganizerSettings settings;
    std::filesystem::path databasePath;
    std::filesystem::path converterFolder;  // empty when no ink converter is registered
};

// The look-ups in the registry and the organizer's settings. Throws win::RegistryError when
// a value has another type than the organizer gives it.
OrganizerSetup LocateOrganizer(win::Registry& registry);

// How a run ended: "Done" written; ran to its end with items or kinds not synchronized (its
// last line says how many); or ended early (the log says why).
enum class RunResult { Done, Incomplete, Ended, AlreadyRunning };

// What a dry run would have moved, per kind that ran its stage.
using DryRunCounts = std::map<RecordKind, StageCounts>;

class SyncEngine {
public:
    // `commandLineArgument` is the program's first argument, which may carry the database
    // password as "/pass=PASSWORD".
    SyncEngine(win::Registry& registry, OrganizerSetup setup, std::string commandLineArgument,
               FieldMap fieldMap, PasswordPrompt& prompt, win::Reporter reporter,
               common::Clock clock = common::localNow);

    // Read once at the start of each run; the front end may change them between runs.
    SyncOptions options;

    // True while a run is in progress: the window keeps processing its messages during a
    // run, so a second command can arrive in the middle of one.
    bool busy() const { return running_; }

    // One Synchronize command. An error of the database or the handheld that escapes a
    // stage ends the run and is shown in the standard error box; the log's last line then
    // says which items and kinds were not synchronized. A record whose values cannot be
    // converted fails alone, with a line of its own, and the run goes on. Before the log's
    // last line, one line per kind that moved something (summaryLines). `plan`, when given,
    // receives the actions the run carried out.
    RunResult synchronize(RunPlan* plan = nullptr);

    // Loads, pairs and applies both rules like a run, and counts what would travel instead
    // of writing it. The handheld gets only the notes folder setting; the organizer's
    // database only what opening it writes, the rest rolled back. `plan`, when given,
    // receives the actions the run would carry out.
    RunResult dryRun(DryRunCounts& counts, RunPlan* plan = nullptr);

    // The Fields command's first step: opens the organizer's database as a run does, asking
    // for the password when the file is protected. False, with "OpenDatabase failed" in the
    // log, when it cannot; false at once while a run is busy.
    bool openDatabase();

    const FieldMap& fieldMap() const { return fieldMap_; }

    // Makes these organizer field names the contact field selection, in the file and for the
    // following runs (SaveFieldSelection). Throws std::logic_error while a run is busy, so that
    // the map never changes in the middle of one, and common::FileError when the file cannot
    // be written (the selection then stays as it was).
    void chooseContactFields(const std::vector<std::string>& organizerNames);

    // How many times each kind's equivalence test ran in the last run: what the pairing
    // cost, for the benchmarks.
    const std::map<RecordKind, std::size_t>& equivalenceTests() const { return equivalenceTests_; }

    const OrganizerSetup& setup() const { return setup_; }
    DeviceLink& deviceLink() { return link_; }

private:
    RunResult run(DryRunCounts* counts, RunPlan* plan);
    // `listFields`: whether the caller asked for the plan, and so for the values each
    // replacement changes.
    RunResult runStages(const SyncOptions& options, DryRunCounts* counts, RunPlan& plan,
                        bool listFields);
    // The last line of a run, after the summary lines of a real one.
    void endLog(const std::string& lastLine, const RunPlan& plan, bool dryRun);
    // OpenDatabase, with "OpenDatabase failed" in the log when it fails.
    bool openDatabaseOrSay();

    win::Registry& registry_;
    OrganizerSetup setup_;
    FieldMap fieldMap_;
    win::Reporter reporter_;
    common::Clock clock_;
    OrganizerDatabase database_;
    RichTextConverter richText_;
    richink::InkConverter ink_;
    DeviceLink link_;
    bool running_ = false;
    std::map<RecordKind, std::size_t> equivalenceTests_;
};
