// The fault suite: deskbridge-cli against a real `cedevice serve` and a real database file,
// with something going wrong in the middle. For every fault and every cell (direction, with
// or without the delete option) a trial copies a prepared world, runs the synchronizer with
// the fault, checks what the fault left, repairs everything, runs again, and checks again.
//
// What each trial holds to: both stores pass SQLite's integrity check; every item that
// existed still exists on its side (unless the person's delete option removed it because its
// counterpart was really gone); no item is on a side twice; no contact lost its field rows;
// the run's exit status and last line tell the truth; the run after the repair completes,
// and the run after that moves no more than it does on an undisturbed copy of the world; no
// record is left without a name on either side. When the fault is the person changing one
// side during the run, every change the person made is kept, as far as the direction's own
// rules keep such a change made between runs (PersonEdits.h, checkPersonChanges).
//
// By default each fault samples two cells (the person's changes and the full handheld one
// cell each), on worlds of about 50 items a kind, with a new
// random seed each time (printed; DESKBRIDGE_FAULTS_SEED repeats one). With
// DESKBRIDGE_FAULTS_LONG set, every cell runs DESKBRIDGE_FAULTS_TRIALS trials (default 4) on
// worlds of DESKBRIDGE_FAULTS_ITEMS items a kind (default 200). The suite prints its figures
// per fault and cell.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <map>
#include <memory>
#include <optional>
#include <random>
#include <regex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "HandheldCapacity.h"
#include "KindDrivers.h"
#include "PersonEdits.h"
#include "RunningProgram.h"
#include "SyncWorld.h"
#include "TempFolder.h"

namespace faults {
namespace {

namespace fs = std::filesystem;
using e2e::KindDriver;
using e2e::SyncWorld;
using Clock = std::chrono::steady_clock;

// --- Settings ---------------------------------------------------------------------------------

bool longVariant() {
    return std::getenv("DESKBRIDGE_FAULTS_LONG") != nullptr;
}
int numberSetting(const char* name, int otherwise) {
    const char* text = std::getenv(name);
    return text != nullptr ? std::max(1, std::atoi(text)) : otherwise;
}
int itemsPerKind() {
    return numberSetting("DESKBRIDGE_FAULTS_ITEMS", longVariant() ? 200 : 50);
}
int trialsPerCell() {
    return longVariant() ? numberSetting("DESKBRIDGE_FAULTS_TRIALS", 4) : 1;
}
std::mt19937& random() {
    static const unsigned seed = static_cast<unsigned>(
        numberSetting("DESKBRIDGE_FAULTS_SEED", static_cast<int>(std::random_device{}() >> 1)));
    static std::mt19937 generator = [] {
        std::cout << "[fault] seed " << seed << std::endl;
        return std::mt19937(seed);
    }();
    return generator;
}
int randomBelow(int bound) {
    return std::uniform_int_distribution<int>(0, std::max(bound, 1) - 1)(random());
}

// --- Cells ----------------------------------------------------------------------------------

struct Cell {
    int direction;
    bool withDelete;

    std::string name() const {
        return "direction " + std::to_string(direction) + (withDelete ? " --delete" : "");
    }
    std::vector<std::string> options(bool dryRun = false) const {
        std::vector<std::string> options{"--direction", std::to_string(direction),
                                         withDelete ? "--delete" : "--no-delete"};
        if (dryRun) {
            options.push_back("--dry-run");
        }
        return options;
    }
    bool operator<(const Cell& other) const {
        return std::pair(direction, withDelete) < std::pair(other.direction, other.withDelete);
    }
};
const std::vector<Cell> kCells{{0, false}, {0, true}, {1, false}, {1, true}, {2, false}, {2, true}};

// The cells a fault runs in: every one in the long variant, otherwise `count` of those in
// which it can take effect, chosen at random.
std::vector<Cell> sampledCells(std::size_t count,
                               const std::function<bool(const Cell&)>& takesEffect) {
    if (longVariant()) {
        return kCells;
    }
    std::vector<Cell> cells;
    std::copy_if(kCells.begin(), kCells.end(), std::back_inserter(cells),
                 [&](const Cell& cell) { return !takesEffect || takesEffect(cell); });
    std::shuffle(cells.begin(), cells.end(), random());
    cells.resize(std::min(count, cells.size()));
    return cells;
}

// --- The world ----------------------------------------------------------------------------

// An item's key: the first word of its label. Edits add words; the key stays.
std::string keyOf(const std::string& label) {
    return labelKey(label);
}

// Prepared once: items of every kind paired by a first run, then changed on both sides as a
// person would between runs: edits, new items and deletions on each side. Trials copy its
// two stores and the program; the copies are taken while nothing runs.
class Template {
public:
    static Template& get() {
        static Template prepared;
        return prepared;
    }

    // Puts the prepared stores into `world`, which then serves them.
    void restoreInto(SyncWorld& world) const {
        world.unplug();
        world.closeOrganizer();
        fs::copy_file(folder_ / "quillery.qdb", world.databasePath(),
                      fs::copy_options::overwrite_existing);
        // The handheld knows its files by their inodes (a note's OID, the installed library's
        // identity), so its files are hard links to the prepared ones; the files that are
        // changed in place, its store and its hives, are copies. The synchronizer replaces a
        // note by a new file, never in place.
        fs::remove_all(world.handheldRoot());
        fs::copy(folder_ / "handheld", world.handheldRoot(),
                 fs::copy_options::recursive | fs::copy_options::create_hard_links);
        for (const auto& entry : fs::recursive_directory_iterator(world.handheldRoot())) {
            const fs::path name = entry.path().filename();
            const bool changedInPlace = name == "pim.vol" || name.string().starts_with("pim.vol") ||
                                        entry.path().parent_path().filename() == "registry" ||
                                        name == "installed-libraries";
            if (entry.is_regular_file() && changedInPlace) {
                const fs::path source =
                    folder_ / "handheld" / fs::relative(entry.path(), world.handheldRoot());
                fs::remove(entry.path());
                fs::copy_file(source, entry.path());
            }
        }
        world.serve();
    }

    // The program and its field map, as one folder beside which the program looks for it.
    fs::path program() const { return folder_ / "program" / "deskbridge-cli"; }
    fs::path fieldMap() const { return folder_ / "program" / "ab_fields.map"; }
    fs::path fieldMapCopy() const { return folder_ / "ab_fields.map"; }

private:
    Template() {
        fs::create_directories(folder_ / "program");
        fs::copy_file(DESKBRIDGE_CLI, program());
        fs::copy_file(fs::path(DESKBRIDGE_CLI).parent_path() / "ab_fields.map", fieldMap());
        fs::copy_file(fieldMap(), fieldMapCopy());

        SyncWorld world;
        const int half = itemsPerKind() / 2;
        for (auto& kind : e2e::allDrivers()) {
            for (int i = 0; i < half; ++i) {
                kind->addToDevice(world, "D" + std::to_string(i));
                kind->addToOrganizer(world, "Q" + std::to_string(i));
            }
        }
        if (world.sync({"--direction", "2"}).exitStatus != 0) {
            throw std::runtime_error("the template's first run failed: " + world.lastRunText());
        }
        for (auto& kind : e2e::allDrivers()) {
            changeBothSides(world, *kind);
        }
        world.unplug();
        world.closeOrganizer();
        fs::copy_file(world.databasePath(), folder_ / "quillery.qdb");
        fs::copy(world.handheldRoot(), folder_ / "handheld",
                 fs::copy_options::recursive | fs::copy_options::create_hard_links);
    }

    static void changeBothSides(SyncWorld& world, KindDriver& kind) {
        const e2e::DeviceLabels device = kind.deviceLabels(world);
        const e2e::OrganizerLabels organizer = kind.organizerLabels(world);
        int n = 0;
        for (const auto& [oid, label] : device) {
            if (n == 2 || n == 3) {
                kind.editOnDevice(world, oid, label + " edited");
            }
            ++n;
        }
        n = 0;
        for (const auto& [id, label] : organizer) {
            if (n == 5 || n == 6) {
                kind.editInOrganizer(world, id, label + " edited");
                world.touch(kind.table(), id);
            }
            if (n == 8) {
                world.execute("delete from " + kind.table() + " where ID = ?1", {id});
            }
            ++n;
        }
        for (int i = 0; i < 3; ++i) {
            kind.addToDevice(world, "N" + std::to_string(i) + "d");
            kind.addToOrganizer(world, "N" + std::to_string(i) + "q");
        }
        if (kind.option() != "notes" && !device.empty()) {
            // One item deleted on the handheld since the last run.
            SyncWorld::Store store;
            const int folder = kind.option() == "tasks"      ? poom::kFolderTasks
                               : kind.option() == "calendar" ? poom::kFolderCalendar
                                                             : poom::kFolderContacts;
            store.find(folder, std::next(device.begin(), 9)->first)->Delete();
        }
    }

    TempFolder folder_{"faults"};
};

// --- Looking at both sides -------------------------------------------------------------------

// Every item's key on both sides, per kind, with how often each occurs.
struct Keys {
    std::map<std::string, std::map<std::string, int>> organizer;  // by kind
    std::map<std::string, std::map<std::string, int>> device;
};

// The handheld's items of a kind; none when one of them cannot be read whole (a note file
// cut short by a kill in the middle of its write).
std::optional<e2e::DeviceLabels> deviceLabelsOf(SyncWorld& world, KindDriver& kind) {
    try {
        return kind.deviceLabels(world);
    } catch (const std::runtime_error& error) {
        std::cout << "[fault] damaged on the handheld: " << error.what() << std::endl;
        return std::nullopt;
    }
}

Keys keysOf(SyncWorld& world) {
    Keys keys;
    for (auto& kind : e2e::allDrivers()) {
        for (const auto& [id, label] : kind->organizerLabels(world)) {
            ++keys.organizer[kind->option()][keyOf(label)];
        }
        const auto device = deviceLabelsOf(world, *kind);
        EXPECT_TRUE(device) << kind->option() << ": an item on the handheld is damaged";
        for (const auto& [oid, label] : device.value_or(e2e::DeviceLabels{})) {
            ++keys.device[kind->option()][keyOf(label)];
        }
    }
    world.closeOrganizer();
    return keys;
}

std::string integrityOf(const fs::path& file) {
    db::Connection connection;
    connection.setConnectionText("Data Source=" + db::quoteConnectionValue(file.string()));
    connection.open();
    db::Query query(connection);
    query.setText("PRAGMA integrity_check");
    query.open();
    return query.text("integrity_check");
}

// The handheld's items of every kind, or only those that no pair names; `damaged` is set
// when an item cannot be read whole.
std::set<std::int32_t> deviceOids(SyncWorld& world, bool onlyUnpaired, bool* damaged = nullptr) {
    std::set<std::int32_t> paired;
    if (onlyUnpaired) {
        for (const SyncWorld::Pair& pair : world.pairs()) {
            paired.insert(pair.oid);
        }
    }
    std::set<std::int32_t> unpaired;
    for (auto& kind : e2e::allDrivers()) {
        const auto device = deviceLabelsOf(world, *kind);
        if (!device && damaged != nullptr) {
            *damaged = true;
        }
        for (const auto& [oid, label] : device.value_or(e2e::DeviceLabels{})) {
            if (!paired.contains(oid)) {
                unpaired.insert(oid);
            }
        }
    }
    world.closeOrganizer();
    return unpaired;
}

// What a dry run says would travel, summed over kinds and directions.
int movesIn(const e2e::ChildResult& dryRun) {
    static const std::regex number("(\\d+) (added|replaced|deleted)");
    int moves = 0;
    for (const std::string& line : dryRun.outLines()) {
        for (std::sregex_iterator it(line.begin(), line.end(), number), end; it != end; ++it) {
            moves += std::stoi((*it)[1]);
        }
    }
    return moves;
}

std::string lastLine(const e2e::ChildResult& result) {
    const auto lines = result.outLines();
    return lines.empty() ? std::string() : lines.back();
}

// --- Runs ------------------------------------------------------------------------------------

// A run of the program's copy in `world`; `during` is called every few milliseconds while it
// runs, with the time since it started, until it answers false.
e2e::ChildResult runProgram(
    SyncWorld& world, const std::vector<std::string>& options,
    const std::function<bool(Clock::duration, RunningProgram&)>& during = nullptr) {
    world.closeOrganizer();
    std::vector<std::string> arguments{"sync"};
    arguments.insert(arguments.end(), options.begin(), options.end());
    TempFolder outputs("run");
    RunningProgram program(Template::get().program(), arguments, world.environment(),
                           outputs.path());
    const Clock::time_point start = Clock::now();
    bool watching = static_cast<bool>(during);
    while (!program.ended()) {
        if (watching) {
            watching = during(Clock::now() - start, program);
        }
        if (Clock::now() - start > std::chrono::seconds(300)) {
            program.kill();
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return program.result();
}

// How long an undisturbed run takes, how many pairs it stores (one a write), and how much
// the run after it moves, per cell.
struct Baseline {
    Clock::duration duration{};
    int pairsStored = 0;
    int movesAfter = 0;
};

int pairsStoredSince(SyncWorld& world, double since);
const Baseline& baselineOf(const Cell& cell) {
    static std::map<Cell, Baseline> baselines;
    auto found = baselines.find(cell);
    if (found != baselines.end()) {
        return found->second;
    }
    SyncWorld world;
    Template::get().restoreInto(world);
    const double since = common::localNow() - 2 * e2e::kOneSecond;
    const Clock::time_point start = Clock::now();
    e2e::ChildResult first = runProgram(world, cell.options());
    Baseline baseline{Clock::now() - start, pairsStoredSince(world, since), 0};
    if (first.exitStatus != 0) {
        ADD_FAILURE() << "an undisturbed run fails: " << first.out << first.err;
    }
    baseline.movesAfter = movesIn(runProgram(world, cell.options(true)));
    return baselines.emplace(cell, baseline).first->second;
}

// --- Faults --------------------------------------------------------------------------------

// What one trial of a fault did, for the figures.
struct Trial {
    bool injected = false;
    bool betweenWriteAndPair = false;
    bool lost = false;
    bool duplicated = false;
    // An item on the handheld left part written by the fault, which the next run rewrote.
    bool partOnDevice = false;
    // The person's changes made during the run, and those of them not kept.
    int changesMade = 0;
    int changesLost = 0;
};

// A fault: sets up its damage, runs the program with it, and repairs what it damaged.
// Which process a fault kills, if any.
enum class Kills { Nothing, Host, Program };

struct Fault {
    // Runs the faulted run; answers whether the fault took effect. A fault that is the person
    // changing a side fills in the changes made.
    using Run = std::function<bool(SyncWorld&, const Cell&, e2e::ChildResult&, PersonEdits&)>;
    Fault(std::string faultName, Run faultedRun, bool fails = false, Kills killing = Kills::Nothing)
        : name(std::move(faultName)),
          run(std::move(faultedRun)),
          alwaysFails(fails),
          kills(killing) {}

    std::string name;
    Run run;
    // Whether a run in which the fault took effect can never be complete (its status must be 1).
    bool alwaysFails;
    // A killed program's last line says nothing; a kill may land between a write and its pair.
    Kills kills;
    // How many cells the default suite samples, among those in which the fault can take
    // effect (all when unset).
    std::size_t cellsByDefault = 2;
    std::function<bool(const Cell&)> takesEffectIn;
    // Whether the faulted run itself must leave every item whole and named: no record without
    // a name or fields, no note file empty or cut short (a kill may cut one short; a refused
    // write may not).
    bool wholeAfterFault = false;
    // Whether the fault is the person changing a side, whose changes the figures count.
    bool person = false;
    // Why the fault cannot run here, or nothing.
    std::function<std::string()> unavailable;
};

// The number of pairs stored since `since`, as a second reader of the database sees them.
int pairsStoredSince(SyncWorld& world, double since) {
    try {
        db::Connection reader;
        reader.setConnectionText("Data Source=" +
                                 db::quoteConnectionValue(world.databasePath().string()));
        reader.open();
        db::Query query(reader);
        query.setText("select count(*) as n from sync_data where sync_date >= ?1");
        query.setParameters({since});
        query.open();
        return static_cast<int>(query.integer("n"));
    } catch (const db::DatabaseError&) {
        return 0;  // busy for a moment: asked again at the next look
    }
}

// A moment of a run chosen at random: either a time within an undisturbed run, or right
// after the k-th pair of the run is stored, which puts it among the writes. Chosen just
// before the run starts.
class RandomMoment {
public:
    explicit RandomMoment(const Cell& cell)
        : steeredIntoWrites_(randomBelow(2) == 0),
          at_(std::chrono::duration_cast<Clock::duration>(baselineOf(cell).duration *
                                                          (randomBelow(1000) / 1000.0))),
          afterPairs_(1 + randomBelow(baselineOf(cell).pairsStored)),
          since_(common::localNow() - 2 * e2e::kOneSecond) {}

    bool reached(SyncWorld& world, Clock::duration elapsed) const {
        return steeredIntoWrites_ ? pairsStoredSince(world, since_) >= afterPairs_ : elapsed >= at_;
    }

private:
    bool steeredIntoWrites_;
    Clock::duration at_;
    int afterPairs_;
    double since_;
};

// Kills `victim` at a moment chosen at random.
bool killAtARandomMoment(SyncWorld& world, const Cell& cell, e2e::ChildResult& result,
                         bool killHost) {
    const RandomMoment moment(cell);
    bool killed = false;
    result =
        runProgram(world, cell.options(), [&](Clock::duration elapsed, RunningProgram& program) {
            if (!moment.reached(world, elapsed)) {
                return true;
            }
            if (killHost) {
                world.unplug();
            } else {
                program.kill();
            }
            killed = true;
            return false;
        });
    if (killHost) {
        world.serve();
    }
    return killed;
}

// Holds the database's write lock from a random moment of the run, for `hold`.
bool lockDatabaseMidRun(SyncWorld& world, const Cell& cell, e2e::ChildResult& result,
                        std::chrono::milliseconds hold) {
    const Baseline& baseline = baselineOf(cell);
    const auto at = std::chrono::duration_cast<Clock::duration>(baseline.duration *
                                                                (randomBelow(900) / 1000.0));
    std::optional<db::Connection> holder;
    Clock::time_point lockedAt;
    bool locked = false;
    result = runProgram(world, cell.options(), [&](Clock::duration elapsed, RunningProgram&) {
        if (!holder && elapsed >= at) {
            holder.emplace();
            holder->setConnectionText("Data Source=" +
                                      db::quoteConnectionValue(world.databasePath().string()));
            try {
                holder->open();
                holder->execute("begin exclusive");
                locked = true;
                lockedAt = Clock::now();
            } catch (const db::DatabaseError&) {
                holder.reset();
                return true;
            }
        }
        if (holder && Clock::now() - lockedAt >= hold) {
            holder->execute("commit");
            holder.reset();
            return false;
        }
        return true;
    });
    if (holder) {
        holder->execute("commit");
    }
    return locked;
}

// Damages a file or folder of the world before the run and puts it back afterwards.
bool withDamaged(SyncWorld& world, const Cell& cell, e2e::ChildResult& result, const fs::path& what,
                 bool missing) {
    world.unplug();
    const fs::path kept = what.string() + ".kept";
    fs::rename(what, kept);
    if (!missing) {
        if (fs::is_directory(kept)) {
            fs::create_directories(what);
            for (const auto& entry : fs::directory_iterator(kept)) {
                std::ofstream(what / entry.path().filename()) << "REGEDIT4\n[garbage\n\x01\x02";
            }
        } else {
            std::ofstream(what, std::ios::binary) << std::string(4096, '\x5a');
        }
    }
    world.serve();
    result = runProgram(world, cell.options());
    world.unplug();
    fs::remove_all(what);
    fs::rename(kept, what);
    world.serve();
    return true;
}

// The person changes one side at a moment of the run chosen at random; each change waits a
// moment for a busy store (the program may hold it) and is not made if it cannot get in.
bool editDuringRun(SyncWorld& world, const Cell& cell, e2e::ChildResult& result, PersonEdits& edits,
                   Side side) {
    edits = planPersonEdits(world, side, random());
    EXPECT_EQ(edits.changes.size(), 6u) << "the person finds no record to change of some kind";
    const RandomMoment moment(cell);
    bool during = false;
    result = runProgram(world, cell.options(), [&](Clock::duration elapsed, RunningProgram&) {
        if (!moment.reached(world, elapsed)) {
            return true;
        }
        makePersonEdits(world, edits, std::chrono::milliseconds(2000));
        during = true;
        return false;
    });
    return during && edits.made() > 0;
}

Fault personFault(std::string name, Side side) {
    Fault fault(std::move(name),
                [side](SyncWorld& w, const Cell& c, e2e::ChildResult& r, PersonEdits& e) {
                    return editDuringRun(w, c, r, e, side);
                });
    fault.cellsByDefault = 1;
    fault.wholeAfterFault = true;
    fault.person = true;
    return fault;
}

// The handheld's storage set to just above what it holds for the run, and cleared after it.
// Only a run that writes to the handheld (directions 1 and 2) meets the limit.
bool withHandheldFull(SyncWorld& world, const Cell& cell, e2e::ChildResult& result) {
    world.unplug();
    setHandheldCapacity(world.handheldRoot(), bytesHeld(world.handheldRoot()) + 1024);
    world.serve();
    result = runProgram(world, cell.options());
    world.unplug();
    setHandheldCapacity(world.handheldRoot(), std::nullopt);
    world.serve();
    return cell.direction != 0;
}

Fault handheldFullFault() {
    Fault fault(
        "handheld storage full",
        [](SyncWorld& w, const Cell& c, e2e::ChildResult& r, PersonEdits&) {
            return withHandheldFull(w, c, r);
        },
        true);
    fault.cellsByDefault = 1;
    fault.takesEffectIn = [](const Cell& cell) { return cell.direction != 0; };
    fault.wholeAfterFault = true;
    fault.unavailable = handheldCapacityUnavailable;
    return fault;
}

const std::vector<Fault>& faults() {
    static const std::vector<Fault> all{
        {"host killed",
         [](SyncWorld& w, const Cell& c, e2e::ChildResult& r, PersonEdits&) {
             return killAtARandomMoment(w, c, r, true);
         },
         false, Kills::Host},
        {"deskbridge-cli killed",
         [](SyncWorld& w, const Cell& c, e2e::ChildResult& r, PersonEdits&) {
             return killAtARandomMoment(w, c, r, false);
         },
         false, Kills::Program},
        {"database locked mid-run for 1 s",
         [](SyncWorld& w, const Cell& c, e2e::ChildResult& r, PersonEdits&) {
             return lockDatabaseMidRun(w, c, r, std::chrono::milliseconds(1000));
         }},
        {"database locked mid-run for 8 s",
         [](SyncWorld& w, const Cell& c, e2e::ChildResult& r, PersonEdits&) {
             return lockDatabaseMidRun(w, c, r, std::chrono::milliseconds(8000));
         }},
        {"pim.vol damaged",
         [](SyncWorld& w, const Cell& c, e2e::ChildResult& r, PersonEdits&) {
             return withDamaged(w, c, r, w.handheldRoot() / "pim.vol", false);
         },
         true},
        {"pim.vol missing",
         [](SyncWorld& w, const Cell& c, e2e::ChildResult& r, PersonEdits&) {
             return withDamaged(w, c, r, w.handheldRoot() / "pim.vol", true);
         },
         true, Kills::Nothing},
        {"handheld hives damaged",
         [](SyncWorld& w, const Cell& c, e2e::ChildResult& r, PersonEdits&) {
             return withDamaged(w, c, r, w.handheldRoot() / "registry", false);
         },
         true},
        {"device library missing",
         [](SyncWorld& w, const Cell& c, e2e::ChildResult& r, PersonEdits&) {
             return withDamaged(w, c, r, w.handheldRoot() / "fs" / "SDMMC" / "cebridge.dll", true);
         },
         true},
        {"ab_fields.map damaged",
         [](SyncWorld& w, const Cell& c, e2e::ChildResult& r, PersonEdits&) {
             return withDamaged(w, c, r, Template::get().fieldMap(), false);
         },
         true},
        {"ab_fields.map missing",
         [](SyncWorld& w, const Cell& c, e2e::ChildResult& r, PersonEdits&) {
             return withDamaged(w, c, r, Template::get().fieldMap(), true);
         },
         true},
        personFault("organizer edited during the run", Side::Organizer),
        personFault("handheld edited during the run", Side::Handheld),
        handheldFullFault(),
    };
    return all;
}

// --- One trial -------------------------------------------------------------------------------

// Every key of `before` on one side is there after, unless the person's delete option may
// have removed it because the other side did not have it; and no key is there twice.
void checkSide(const std::string& side,
               const std::map<std::string, std::map<std::string, int>>& before,
               const std::map<std::string, std::map<std::string, int>>& other,
               const std::map<std::string, std::map<std::string, int>>& after, bool mayDelete,
               Trial& trial) {
    for (const auto& [kind, keys] : before) {
        for (const auto& [key, count] : keys) {
            const bool counterpartGone = !other.at(kind).contains(key);
            const auto found = after.at(kind).find(key);
            if (found == after.at(kind).end() && !(mayDelete && counterpartGone)) {
                trial.lost = true;
                ADD_FAILURE() << kind << " '" << key << "' lost on the " << side;
            }
        }
        for (const auto& [key, count] : after.at(kind)) {
            if (count > 1) {
                trial.duplicated = true;
                ADD_FAILURE() << kind << " '" << key << "' is " << count << " times on the "
                              << side;
            }
        }
    }
}

// No record without a name on either side, and no contact without its field rows.
void checkNamed(SyncWorld& world, const Keys& keys, const std::string& when) {
    for (const auto* side : {&keys.organizer, &keys.device}) {
        for (const auto& [kind, counts] : *side) {
            EXPECT_FALSE(counts.contains(""))
                << kind << ": an item without a name on the "
                << (side == &keys.organizer ? "organizer" : "handheld") << " " << when;
        }
    }
    EXPECT_EQ(world.count("select count(*) as n from contacts c where Type = '1' and not exists "
                          "(select 1 from ContactsFields f where f.OwnerID = c.ID)"),
              0)
        << "contacts without their field rows " << when;
    world.closeOrganizer();
}

// The handheld's note files of 0 bytes.
std::vector<fs::path> emptyNoteFiles(SyncWorld& world) {
    std::vector<fs::path> empty;
    for (const auto& entry : fs::recursive_directory_iterator(world.handheldRoot())) {
        if (entry.is_regular_file() && entry.path().extension() == ".pwi" &&
            entry.file_size() == 0) {
            empty.push_back(entry.path());
        }
    }
    return empty;
}

// What the person did changes what the trial expects: a record the person deleted may be
// gone, one the person added must be kept like the others.
void countPersonChanges(const PersonEdits& edits, Keys& before) {
    auto& side = edits.side == Side::Organizer ? before.organizer : before.device;
    for (const PersonChange& change : edits.changes) {
        if (change.made && change.what == PersonChange::What::Delete) {
            side[change.kind].erase(change.key);
        } else if (change.made && change.what == PersonChange::What::Add) {
            side[change.kind][change.key] = 1;
        }
    }
}

// The labels of a kind on one side, by key.
std::map<std::string, std::vector<std::string>> labelsByKey(SyncWorld& world, KindDriver& kind,
                                                            Side side) {
    std::map<std::string, std::vector<std::string>> found;
    if (side == Side::Organizer) {
        for (const auto& [id, label] : kind.organizerLabels(world)) {
            found[keyOf(label)].push_back(label);
        }
    } else {
        for (const auto& [oid, label] : deviceLabelsOf(world, kind).value_or(e2e::DeviceLabels{})) {
            found[keyOf(label)].push_back(label);
        }
    }
    world.closeOrganizer();
    return found;
}

// After the repair run every change the person made is kept on its side: an edited record
// holds the person's value, a deleted one is back only if the other side still holds it and
// the direction brings it, an added one is there. The directions that carry the side's
// changes have carried them to the other side.
void checkPersonChanges(SyncWorld& world, const Cell& cell, const PersonEdits& edits,
                        Trial& trial) {
    const Side here = edits.side;
    const Side there = here == Side::Organizer ? Side::Handheld : Side::Organizer;
    const int carryingDirection = here == Side::Organizer ? 1 : 0;  // and 2, both ways
    const bool carried = cell.direction == carryingDirection || cell.direction == 2;
    // "Pocket PC => Quillery" writes the handheld's copy over an organizer record edited
    // since the last run, by design; the edit then ends as the handheld holds it.
    const bool overwrittenByDesign = here == Side::Organizer && cell.direction == 0;
    // The direction from the other side to this one, which may bring back what it holds.
    const bool bringsBack = cell.direction != carryingDirection;
    // The person's own delete option removes what the other side does not hold.
    const bool deletesUnpaired = cell.withDelete && cell.direction == 1 - carryingDirection;
    for (const PersonChange& change : edits.changes) {
        if (!change.made) {
            continue;
        }
        trial.changesMade += 1;
        std::unique_ptr<KindDriver> kind = e2e::driverNamed(change.kind);
        const auto mine = labelsByKey(world, *kind, here);
        const auto theirs = labelsByKey(world, *kind, there);
        const auto labels = [](const auto& side, const std::string& key) {
            const auto found = side.find(key);
            return found == side.end() ? std::vector<std::string>{} : found->second;
        };
        const std::vector<std::string> person{change.label};
        // The person's value on this side, and on the other where the direction carries it.
        const auto holdsPersonValue = [&](const char* what) {
            EXPECT_EQ(labels(mine, change.key), person)
                << change.kind << " " << what << " by the person on the " << sideName(here);
            if (carried) {
                EXPECT_EQ(labels(theirs, change.key), person)
                    << change.kind << " " << what << " by the person on the " << sideName(here)
                    << ", on the " << sideName(there);
            }
            return labels(mine, change.key) == person &&
                   (!carried || labels(theirs, change.key) == person);
        };
        bool kept = true;
        switch (change.what) {
            case PersonChange::What::Edit:
                if (overwrittenByDesign) {
                    kept = labels(mine, change.key) == labels(theirs, change.key);
                    EXPECT_TRUE(kept) << change.kind << " edited by the person on the "
                                      << sideName(here) << " differs from the other side";
                } else {
                    kept = holdsPersonValue("edited");
                }
                break;
            case PersonChange::What::Delete:
                kept = !mine.contains(change.key) || (bringsBack && theirs.contains(change.key));
                EXPECT_TRUE(kept) << change.kind << " '" << change.key
                                  << "' deleted by the person on the " << sideName(here)
                                  << " is back";
                break;
            case PersonChange::What::Add:
                kept = deletesUnpaired || holdsPersonValue("added");
                break;
        }
        trial.changesLost += kept ? 0 : 1;
    }
}

Trial runTrial(const Fault& fault, const Cell& cell) {
    SCOPED_TRACE(fault.name + ", " + cell.name());
    // Both make worlds of their own, and this process reaches one handheld at a time: they
    // come first.
    Template::get();
    const Baseline& baseline = baselineOf(cell);
    SyncWorld world;
    Template::get().restoreInto(world);
    Keys before = keysOf(world);
    const std::set<std::int32_t> oidsBefore = deviceOids(world, false);

    Trial trial;
    e2e::ChildResult faulted;
    PersonEdits edits;
    trial.injected = fault.run(world, cell, faulted, edits);
    countPersonChanges(edits, before);

    // What the fault left.
    EXPECT_EQ(integrityOf(world.databasePath()), "ok");
    EXPECT_EQ(integrityOf(world.handheldRoot() / "pim.vol"), "ok");
    EXPECT_EQ(world.count("select count(*) as n from contacts c where Type = '1' and not exists "
                          "(select 1 from ContactsFields f where f.OwnerID = c.ID)"),
              0)
        << "contacts without their field rows";
    // A kill between a write to the handheld and its pair leaves a new item there that no
    // pair names; the next run must pair it by equivalence rather than write it again.
    for (std::int32_t oid : deviceOids(world, true, &trial.partOnDevice)) {
        trial.betweenWriteAndPair =
            trial.betweenWriteAndPair ||
            (trial.injected && fault.kills != Kills::Nothing && !oidsBefore.contains(oid));
    }
    world.closeOrganizer();
    if (fault.wholeAfterFault) {
        EXPECT_FALSE(trial.partOnDevice) << "an item on the handheld is left part written";
        for (const fs::path& empty : emptyNoteFiles(world)) {
            ADD_FAILURE() << "an empty note file on the handheld: " << empty.filename();
        }
        checkNamed(world, keysOf(world), "after the faulted run");
    }
    if (fault.kills != Kills::Program) {
        const std::string last = lastLine(faulted);
        EXPECT_EQ(faulted.exitStatus == 0, last == "Done") << faulted.out << faulted.err;
        if (fault.alwaysFails && trial.injected) {
            EXPECT_EQ(faulted.exitStatus, 1) << faulted.out << faulted.err;
        }
        if (fault.wholeAfterFault && faulted.exitStatus != 0) {
            // "3 items were not synchronized", "Not synchronized at all: Notes", or both.
            EXPECT_TRUE(std::regex_search(last, std::regex("[Nn]ot synchronized")))
                << "the last line does not say what was not synchronized: " << faulted.out;
        }
        if (faulted.exitStatus == 0) {
            // A run that says "Done" did all it had to; what the person changed while it ran
            // may be left for the next run, one move a change.
            EXPECT_LE(movesIn(runProgram(world, cell.options(true))),
                      baseline.movesAfter + edits.made())
                << faulted.out;
        }
    }

    // Repaired: the next run completes, and the one after moves no more than undisturbed.
    e2e::ChildResult repaired = runProgram(world, cell.options());
    EXPECT_EQ(repaired.exitStatus, 0) << repaired.out << repaired.err;
    EXPECT_EQ(lastLine(repaired), "Done");
    EXPECT_EQ(integrityOf(world.databasePath()), "ok");
    EXPECT_EQ(integrityOf(world.handheldRoot() / "pim.vol"), "ok");
    EXPECT_LE(movesIn(runProgram(world, cell.options(true))), baseline.movesAfter);

    const Keys after = keysOf(world);
    checkNamed(world, after, "after the repair run");
    checkPersonChanges(world, cell, edits, trial);
    const bool deletes = cell.withDelete && cell.direction != 2;
    checkSide("organizer", before.organizer, before.device, after.organizer,
              deletes && cell.direction == 0, trial);
    checkSide("handheld", before.device, before.organizer, after.device,
              deletes && cell.direction == 1, trial);
    return trial;
}

// --- The table -------------------------------------------------------------------------------

class FaultSuite : public ::testing::TestWithParam<std::size_t> {};

TEST_P(FaultSuite, NothingIsLostOrDuplicatedAndTheRunTellsTheTruth) {
    const Fault& fault = faults()[GetParam()];
    if (fault.unavailable) {
        static std::map<std::string, std::string> reasons;
        if (!reasons.contains(fault.name)) {
            reasons[fault.name] = fault.unavailable();
        }
        if (!reasons[fault.name].empty()) {
            GTEST_SKIP() << fault.name << ": " << reasons[fault.name];
        }
    }
    for (const Cell& cell : sampledCells(fault.cellsByDefault, fault.takesEffectIn)) {
        int injected = 0;
        int between = 0;
        int lost = 0;
        int duplicated = 0;
        int partOnDevice = 0;
        int changesMade = 0;
        int changesLost = 0;
        const int trials = trialsPerCell();
        for (int i = 0; i < trials; ++i) {
            const Trial trial = runTrial(fault, cell);
            injected += trial.injected ? 1 : 0;
            between += trial.betweenWriteAndPair ? 1 : 0;
            lost += trial.lost ? 1 : 0;
            duplicated += trial.duplicated ? 1 : 0;
            partOnDevice += trial.partOnDevice ? 1 : 0;
            changesMade += trial.changesMade;
            changesLost += trial.changesLost;
        }
        std::cout << "[fault] " << fault.name << " | " << cell.name() << " | runs " << trials
                  << " | injected " << injected << " | between a write and its pair " << between
                  << " | lost " << lost << " | duplicated " << duplicated
                  << " | part written on the handheld until the next run " << partOnDevice;
        if (fault.person) {
            std::cout << " | person's changes made " << changesMade << " | not kept "
                      << changesLost;
        }
        std::cout << std::endl;
    }
}

INSTANTIATE_TEST_SUITE_P(Faults, FaultSuite, ::testing::Range<std::size_t>(0, faults().size()),
                         [](const ::testing::TestParamInfo<std::size_t>& param) {
                             std::string name = faults()[param.param].name;
                             std::replace_if(
                                 name.begin(), name.end(),
                                 [](char c) {
                                     return !std::isalnum(static_cast<unsigned char>(c));
                                 },
                                 '_');
                             return name;
                         });

}  // namespace
}  // namespace faults
