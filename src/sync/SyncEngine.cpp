#include "sync/SyncEngine.h"

#include <array>
#include <exception>
#include <functional>
#include <span>
#include <stdexcept>
#include <string>
#include <utility>

#include "cebridge/xml/XMLMgr.h"
#include "organizerdb/CalendarStore.h"
#include "organizerdb/ContactsStore.h"
#include "organizerdb/MappingTable.h"
#include "organizerdb/NotesStore.h"
#include "organizerdb/ReminderDefaults.h"
#include "organizerdb/TasksStore.h"
#include "platform/db/Transaction.h"
#include "platform/richink/ConverterFolder.h"
#include "sync/StageKinds.h"

namespace {

// Clears a flag when the scope ends, however it ends.
class RunningFlag {
public:
    explicit RunningFlag(bool& flag) : flag_(flag) { flag_ = true; }
    ~RunningFlag() { flag_ = false; }
    RunningFlag(const RunningFlag&) = delete;
    RunningFlag& operator=(const RunningFlag&) = delete;

private:
    bool& flag_;
};

// Ends the handheld connection when a run ends early, so that the next run connects afresh
// and the host is free for others in the meantime.
class ConnectionGuard {
public:
    explicit ConnectionGuard(DeviceLink& link) : link_(link) {}
    ~ConnectionGuard() {
        if (connected_) {
            link_.DisconnectDevice();
        }
    }
    ConnectionGuard(const ConnectionGuard&) = delete;
    ConnectionGuard& operator=(const ConnectionGuard&) = delete;

    void connected() { connected_ = true; }
    void disconnect(win::ProgressLog& log) {
        log.appendLine("Disconnecting...");
        link_.DisconnectDevice();
        connected_ = false;
    }

private:
    DeviceLink& link_;
    bool connected_ = false;
};

// The last line of a run that did not synchronize everything: how many items were not, and
// which kinds did not take part at all.
std::string incompleteLine(const RunFailures& failures) {
    std::string line;
    if (failures.items != 0) {
        line = std::to_string(failures.items) +
               (failures.items == 1 ? " item was" : " items were") + " not synchronized";
    }
    if (!failures.kinds.empty()) {
        line += line.empty() ? "Not synchronized at all: " : "; not synchronized at all: ";
        for (std::size_t i = 0; i < failures.kinds.size(); ++i) {
            line += (i == 0 ? "" : ", ") + std::string(kindLabel(failures.kinds[i]));
        }
    }
    return line;
}

// A kind's stage, as the run finds it by the kind.
struct KindStage {
    RecordKind kind;
    std::function<StageOutcome(StageContext&)> run;
};

template <typename Record>
KindStage stageFor(StageKind<Record>& kind) {
    return {kind.kind(), [&kind](StageContext& context) { return runStage(kind, context); }};
}

const KindStage& stageOf(std::span<const KindStage> stages, RecordKind kind) {
    for (const KindStage& stage : stages) {
        if (stage.kind == kind) {
            return stage;
        }
    }
    throw std::logic_error("no stage for the kind " + std::string(kindLabel(kind)));
}

// The time of day of birthday reminders. A value the organizer's settings do not hold is
// reported once and taken as midnight: it must not keep every other kind from travelling.
common::DateTime birthdayReminderTime(win::Registry& registry, const OrganizerSettings& settings,
                                      win::MessageBoxes& boxes) {
    try {
        return ReadBirthdayReminderTime(registry, settings.useRegistry, settings.iniPath);
    } catch (const win::RegistryError& error) {
        boxes.showError(error.what());
        return 0;
    }
}

}  // namespace

OrganizerSetup LocateOrganizer(win::Registry& registry) {
    OrganizerSetup setup;
    setup.programFile = FindOrganizerProgram(registry);
    setup.settings = LocateOrganizerSettings(setup.programFile);
    setup.databasePath = FindDatabase(registry, setup.settings.useRegistry, setup.settings.iniPath);
    setup.converterFolder = richink::FindConverterFolder(registry);
    return setup;
}

SyncEngine::SyncEngine(win::Registry& registry, OrganizerSetup setup,
                       std::string commandLineArgument, FieldMap fieldMap, PasswordPrompt& prompt,
                       win::Reporter reporter, common::Clock clock)
    : registry_(registry),
      setup_(std::move(setup)),
      fieldMap_(std::move(fieldMap)),
      reporter_(reporter),
      clock_(std::move(clock)),
      database_(setup_.databasePath, std::move(commandLineArgument), prompt, reporter.boxes),
      ink_(setup_.converterFolder),
      link_(reporter.log, reporter.boxes) {}

bool SyncEngine::openDatabase() {
    return !running_ && openDatabaseOrSay();
}

bool SyncEngine::openDatabaseOrSay() {
    if (!database_.OpenDatabase()) {
        reporter_.log.appendLine("OpenDatabase failed");
        return false;
    }
    return true;
}

void SyncEngine::chooseContactFields(const std::vector<std::string>& organizerNames) {
    if (running_) {
        throw std::logic_error("the contact fields cannot change while a run is in progress");
    }
    SaveFieldSelection(fieldMap_, organizerNames);
}

RunResult SyncEngine::synchronize(RunPlan* plan) {
    return run(nullptr, plan);
}

RunResult SyncEngine::dryRun(DryRunCounts& counts, RunPlan* plan) {
    counts.clear();
    return run(&counts, plan);
}

void SyncEngine::endLog(const std::string& lastLine, const RunPlan& plan, bool dryRun) {
    if (!dryRun) {
        for (const std::string& line : summaryLines(plan)) {
            reporter_.log.appendLine(line);
        }
    }
    reporter_.log.appendLine(lastLine);
}

RunResult SyncEngine::run(DryRunCounts* counts, RunPlan* plan) {
    if (running_) {
        return RunResult::AlreadyRunning;
    }
    RunningFlag running(running_);
    const SyncOptions runOptions = options;
    if (!runOptions.anyKind()) {
        reporter_.log.appendLine("No databases selected for synchronization");
        return RunResult::Ended;
    }
    // The run always gathers its actions: its summary lines count them.
    RunPlan ownPlan;
    RunPlan& runPlan = plan ? *plan : ownPlan;
    runPlan.actions.clear();
    try {
        return runStages(runOptions, counts, runPlan, plan != nullptr);
    } catch (const std::exception& error) {
        reporter_.boxes.showError(error.what());
        return RunResult::Ended;
    }
}

RunResult SyncEngine::runStages(const SyncOptions& runOptions, DryRunCounts* counts, RunPlan& plan,
                                bool listFields) {
    CXMLMgr xml;
    const ReminderDefaults defaults = LoadReminderDefaults(registry_);

    reporter_.log.clear();
    equivalenceTests_.clear();
    reporter_.log.appendLine("Connecting to device...");
    ConnectionGuard connection(link_);
    if (!link_.ConnectDevice()) {
        reporter_.log.appendLine("Unable connect to device");
        return RunResult::Ended;
    }
    connection.connected();
    // Every pair is kept under the handheld's name: under an empty one nothing would pair,
    // and a run would duplicate or delete whole kinds.
    if (link_.deviceName().empty()) {
        reporter_.log.appendLine("The handheld's name cannot be read");
        connection.disconnect(reporter_.log);
        reporter_.log.appendLine("Unable connect to device");
        return RunResult::Ended;
    }
    if (!openDatabaseOrSay()) {
        return RunResult::Ended;
    }
    // A dry run does all its database work inside one transaction that is never committed,
    // so that pruning and the stores' reads leave nothing behind.
    std::optional<db::Transaction> dryRunTransaction;
    if (counts) {
        dryRunTransaction.emplace(database_.ADOConnection1);
    }

    const OrganizerSettings& settings = setup_.settings;
    NotesStore notesStore(database_, richText_);
    TasksStore tasksStore(database_, richText_, defaults,
                          ReadTaskSoundFile(registry_, settings.useRegistry, settings.iniPath),
                          clock_);
    CalendarStore calendarStore(database_, richText_, defaults, clock_);
    ContactsStore contactsStore(
        database_, fieldMap_, richText_,
        ContactPreferences{defaults, birthdayReminderTime(registry_, settings, reporter_.boxes)},
        clock_);
    MappingTable mapping(database_, link_.deviceName(), clock_);

    DeviceWriteBatches writeBatches;
    const KindContext kindContext{link_, xml, database_, reporter_, clock_, writeBatches};
    NotesKind notes(kindContext, notesStore, richText_, ink_, runOptions.notesPath);
    TasksKind tasks(kindContext, tasksStore);
    CalendarKind calendar(kindContext, calendarStore);
    ContactsKind contacts(kindContext, contactsStore, fieldMap_);
    const std::array<KindStage, 4> stages{stageFor(notes), stageFor(tasks), stageFor(calendar),
                                          stageFor(contacts)};

    RunFailures failures;
    for (RecordKind kind : kStageOrder) {
        if (!runOptions.includes(kind)) {
            continue;
        }
        StageCounts* stageCounts = counts ? &(*counts)[kind] : nullptr;
        StageContext context{runOptions.direction, runOptions.deleteRecords, reporter_, mapping,
                             link_, database_.ADOConnection1, failures, stageCounts};
        context.equivalenceTests = &equivalenceTests_[kind];
        context.plan = &plan;
        context.listFields = listFields;
        StageOutcome outcome = StageOutcome::Completed;
        try {
            outcome = stageOf(stages, kind).run(context);
        } catch (const std::exception& error) {
            // An error of the database or the handheld that ends the run (a full disk, a
            // file taken away) is shown, and the log still ends with what was not
            // synchronized: this kind and those after it.
            reporter_.boxes.showError(error.what());
            failures.kinds.push_back(kind);
            outcome = StageOutcome::RunEnded;
        }
        if (outcome == StageOutcome::StageEnded && counts) {
            counts->erase(kind);
        }
        if (outcome == StageOutcome::RunEnded) {
            // The stages after this one do not run either.
            bool later = false;
            for (RecordKind other : kStageOrder) {
                if (later && runOptions.includes(other)) {
                    failures.kinds.push_back(other);
                }
                later = later || other == kind;
            }
            if (counts) {
                counts->erase(kind);
            }
            connection.disconnect(reporter_.log);
            endLog(incompleteLine(failures), plan, counts != nullptr);
            return RunResult::Ended;
        }
    }
    connection.disconnect(reporter_.log);
    if (failures.any()) {
        endLog(incompleteLine(failures), plan, counts != nullptr);
        return RunResult::Incomplete;
    }
    endLog("Done", plan, counts != nullptr);
    return RunResult::Done;
}
