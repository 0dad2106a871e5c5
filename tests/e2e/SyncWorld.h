#pragma once
// Everything one end-to-end test runs deskbridge-cli against, in a temporary folder: a
// desktop registry in which the organizer is installed (its program file, its database, its
// preferences) and the ink converter is registered; the organizer's database file; a
// handheld made by `cedevice init` with the device library the build made, cradled by a real
// `cedevice serve`; and a private run-time folder for the single-instance lock.
//
// The test reaches both sides directly between runs: the database through its own
// connection (closed while the program runs), the handheld's store and files by opening the
// same handheld in this process, as the handheld's own apps would.
//
// The including target defines DESKBRIDGE_CLI, CEDEVICE_PROGRAM and RICHINK_PLUGIN.

#include <signal.h>
#include <sys/stat.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "ChildProcess.h"
#include "HandheldProcess.h"
#include "OrganizerFile.h"
#include "OrganizerPreferences.h"
#include "OrganizerRows.h"
#include "StateDiff.h"
#include "TempFolder.h"
#include "common/Clock.h"
#include "common/DateTime.h"
#include "platform/db/Connection.h"
#include "platform/db/Query.h"
#include "platform/device/Device.h"
#include "platform/device/pim/PocketOutlook.h"
#include "platform/win/Registry.h"

namespace e2e {

using common::DateTime;

inline DateTime at(int year, int month, int day, int hour = 0, int minute = 0, int second = 0) {
    return common::encodeDateTime({year, month, day, hour, minute, second, 0});
}

inline constexpr double kOneSecond = 1.0 / 86400.0;

inline constexpr const char* kOrganizerKey = "\\Software\\Brackenfold\\QuilleryPro";
inline constexpr const char* kProgramOptionsKey = "\\Software\\Brackenfold\\QY PocketPC Sync";
inline constexpr const char* kConverterClassKey =
    "\\CLSID\\{06A4E7A1-BB47-11d0-8427-00AA00B51CC2}\\InProcServer32";
// The name `cedevice init` gives a handheld.
inline constexpr const char* kHandheldName = "Pocket_PC";

// One row of a table, its columns in table order as "name=value" texts.
using RowDump = std::vector<std::string>;

// Rows one per line, for failure messages.
inline void printRows(const std::vector<RowDump>& rows, std::ostream* out) {
    for (const RowDump& row : rows) {
        *out << "\n ";
        for (const std::string& column : row) {
            *out << " " << column;
        }
    }
}

class SyncWorld {
public:
    struct Options {
        // The database file is protected with this password.
        std::optional<std::string> databasePassword;
    };

    SyncWorld() : SyncWorld(Options{}) {}
    explicit SyncWorld(Options options)
        : databasePassword_(std::move(options.databasePassword)), registry_(registryFolder()) {
        std::filesystem::create_directories(programFile().parent_path());
        std::ofstream(programFile()) << "the organizer's program\n";
        std::filesystem::create_directories(runtimeFolder());
        ::chmod(runtimeFolder().c_str(), 0700);
        writeOrganizerRegistry();
        createDatabase();
        makeHandheld();
        serve();
    }
    ~SyncWorld() {
        closeOrganizer();
        host_.reset();
    }
    SyncWorld(const SyncWorld&) = delete;
    SyncWorld& operator=(const SyncWorld&) = delete;

    // --- Paths --------------------------------------------------------------------------------

    std::filesystem::path programFile() const { return temp_ / "Quillery Pro" / "quillery.exe"; }
    std::filesystem::path databasePath() const { return temp_ / "data" / "quillery.qdb"; }
    std::filesystem::path registryFolder() const { return temp_ / "registry"; }
    std::filesystem::path runtimeFolder() const { return temp_ / "run"; }
    std::filesystem::path handheldRoot() const { return temp_ / "handheld"; }
    std::string deviceAddress() const { return "unix:" + (temp_ / "device.sock").string(); }

    win::Registry& registry() { return registry_; }
    win::RegistryKey key(win::RootKey root, const std::string& path) {
        std::optional<win::RegistryKey> opened = registry_.openKey(root, path, true);
        if (!opened) {
            throw std::runtime_error("cannot open the registry key " + path);
        }
        return std::move(*opened);
    }
    // The program's own options, as the window would have saved them.
    win::RegistryKey programOptions() { return key(win::RootKey::CurrentUser, kProgramOptionsKey); }

    // --- The program ----------------------------------------------------------------------------

    // The environment deskbridge-cli runs in: this world's registry, handheld and run-time
    // folder.
    std::vector<std::string> environment() const {
        return environmentWith({{"DESKBRIDGE_REGISTRY", registryFolder().string()},
                                {"DESKBRIDGE_DEVICE", deviceAddress()},
                                {"XDG_RUNTIME_DIR", runtimeFolder().string()}});
    }

    // Runs deskbridge-cli with exactly these arguments.
    ChildResult runCli(const std::vector<std::string>& arguments,
                       const std::optional<std::string>& input = std::nullopt) {
        closeOrganizer();
        ChildResult result = runChild(DESKBRIDGE_CLI, arguments, environment(), input);
        lastRun_ = result;
        return result;
    }
    // `deskbridge-cli sync` with these options.
    ChildResult sync(std::vector<std::string> options,
                     const std::optional<std::string>& input = std::nullopt) {
        options.insert(options.begin(), "sync");
        return runCli(options, input);
    }
    // `deskbridge-cli` with a terminal of its own for its standard error; the replies are typed
    // there at each password prompt.
    // `beforeReply` runs while the program waits at a prompt, before the reply is typed.
    ChildResult runCliOnTerminal(const std::vector<std::string>& arguments,
                                 const std::vector<std::string>& replies = {},
                                 const std::function<void()>& beforeReply = {}) {
        closeOrganizer();
        ChildResult result =
            runChildOnTerminal(DESKBRIDGE_CLI, arguments, environment(),
                               "Enter password: ", replies, std::chrono::seconds(120), beforeReply);
        lastRun_ = result;
        return result;
    }
    // What the last run printed, for failure messages.
    std::string lastRunText() const {
        return "exit " + std::to_string(lastRun_.exitStatus) + "\n--- stdout\n" + lastRun_.out +
               "--- stderr\n" + lastRun_.err;
    }

    // --- The organizer's database ----------------------------------------------------------

    db::Connection& organizer() {
        if (!organizer_) {
            organizer_ = std::make_unique<db::Connection>();
            organizer_->setConnectionText(connectionText());
            organizer_->open();
        }
        return *organizer_;
    }
    void closeOrganizer() { organizer_.reset(); }

    void execute(const std::string& sql, const std::vector<db::Value>& parameters = {}) {
        organizer().execute(sql, parameters);
    }
    // Inserts a row and answers its id.
    std::int64_t insert(const std::string& table, const OrganizerColumns& columns) {
        return insertRow(organizer(), table, columns);
    }
    std::unique_ptr<db::Query> select(const std::string& sql,
                                      std::vector<db::Value> parameters = {}) {
        return selectRows(organizer(), sql, std::move(parameters));
    }
    bool tableExists(const std::string& table) {
        return count("select count(*) as n from sqlite_master where type = 'table' and name = ?1",
                     {table}) > 0;
    }
    std::int64_t count(const std::string& sql, std::vector<db::Value> parameters = {}) {
        return scalarOf(organizer(), sql, std::move(parameters));
    }
    // Every row of a statement with every column, for comparing states.
    std::vector<RowDump> dump(const std::string& sql) {
        std::vector<RowDump> rows;
        sqlite3* handle = organizer().handle();
        dumpRows(handle, sql, rows);
        return rows;
    }

    // The mapping table's rows of a kind, or every row.
    struct Pair {
        std::string devName;
        std::int64_t direction = -1;
        std::int64_t recType = -1;
        std::int32_t oid = 0;
        std::int64_t recId = 0;
        DateTime syncDate = 0;
    };
    std::vector<Pair> pairs(std::optional<int> recType = std::nullopt) {
        std::vector<Pair> found;
        if (!tableExists("sync_data")) {
            return found;
        }
        auto query = select(
            recType ? "select * from sync_data where rec_type = ?1 order by id"
                    : "select * from sync_data order by id",
            recType ? std::vector<db::Value>{std::int64_t{*recType}} : std::vector<db::Value>{});
        for (; !query->eof(); query->next()) {
            found.push_back({query->text("dev_name"), query->integer("sync_direction"),
                             query->integer("rec_type"),
                             static_cast<std::int32_t>(query->integer("dev_rec_id")),
                             query->integer("qy_rec_id"), query->real("sync_date")});
        }
        return found;
    }
    std::optional<Pair> pairOf(int recType, std::int64_t recId) {
        for (const Pair& pair : pairs(recType)) {
            if (pair.recId == recId) {
                return pair;
            }
        }
        return std::nullopt;
    }

    // Marks a record as edited in the organizer after its pair was last stored.
    void touch(const std::string& table, std::int64_t id) {
        execute("update " + table + " set Modified = ?1 where ID = ?2",
                {db::Value{common::localNow() + 60 * kOneSecond}, db::Value{id}});
    }

    // --- The handheld -----------------------------------------------------------------------

    // The handheld's store, opened by the test between runs; closed again when it goes.
    class Store {
    public:
        Store() : application_(device::storePath()) {
            if (application_.Logon() != common::S_OK) {
                throw std::runtime_error("cannot open the handheld's store: " +
                                         application_.LastError());
            }
        }
        ~Store() { application_.Logoff(); }
        Store(const Store&) = delete;
        Store& operator=(const Store&) = delete;

        poom::Items items(int folderId) {
            poom::Folder folder;
            if (application_.GetDefaultFolder(folderId, folder) != common::S_OK) {
                throw std::runtime_error("no such folder on the handheld");
            }
            return folder.GetItems();
        }
        // Every item of a folder, in the store's order.
        std::vector<poom::PimItem> all(int folderId) {
            poom::Items list = items(folderId);
            std::vector<poom::PimItem> found;
            int total = 0;
            list.Count(total);
            for (int index = 1; index <= total; ++index) {
                std::optional<poom::PimItem> item;
                if (list.Item(index, item) == common::S_OK && item) {
                    found.push_back(std::move(*item));
                }
            }
            return found;
        }
        std::optional<poom::PimItem> find(int folderId, std::int32_t oid) {
            std::optional<poom::PimItem> item;
            items(folderId).Find("[Oid]=" + std::to_string(oid), item);
            return item;
        }
        template <typename Fill>
        std::int32_t add(int folderId, Fill fill) {
            std::optional<poom::PimItem> item;
            if (items(folderId).Add(item) != common::S_OK || !item) {
                throw std::runtime_error("the handheld's store adds no item");
            }
            fill(*item);
            if (item->Save() != common::S_OK) {
                throw std::runtime_error("the handheld's store does not save the item");
            }
            return item->Oid();
        }
        template <typename Change>
        void change(int folderId, std::int32_t oid, Change apply) {
            std::optional<poom::PimItem> item = find(folderId, oid);
            if (!item) {
                throw std::runtime_error("no item " + std::to_string(oid) + " on the handheld");
            }
            apply(*item);
            if (item->Save() != common::S_OK) {
                throw std::runtime_error("the handheld's store does not save the item");
            }
        }

    private:
        poom::Application application_;
    };

    // The handheld stops listening, as when it is taken out of its cradle.
    void unplug() { host_.reset(); }
    // Sends `signal` to the handheld's host (SIGSTOP: a handheld that hangs).
    void signalHandheld(int signal) { ::kill(host_->pid(), signal); }
    void serve() {
        host_.emplace(std::vector<std::string>{"--root", handheldRoot().string(), "serve",
                                               "--listen", deviceAddress()});
        std::string line = host_->firstLine();
        if (line != "listening on " + deviceAddress()) {
            throw std::runtime_error("the handheld does not listen: " + line);
        }
    }

private:
    std::string connectionText() const {
        return organizerConnectionText(databasePath(), databasePassword_);
    }

    void writeOrganizerRegistry() {
        using win::RootKey;
        const std::string organizer = kOrganizerKey;
        key(RootKey::CurrentUser, organizer).writeString("File", programFile().string());
        win::RegistryKey databases = key(RootKey::CurrentUser, organizer + "\\Databases");
        databases.writeString("DefaultDatabase", "Main");
        databases.writeString("Main", databasePath().string());

        writeOrganizerPreferences(registry_);

        key(RootKey::ClassesRoot, kConverterClassKey).writeString("", RICHINK_PLUGIN);
    }

    void createDatabase() {
        std::filesystem::create_directories(databasePath().parent_path());
        createOrganizerFile(databasePath(), databasePassword_);
    }

    void makeHandheld() {
        handheld_process::Finished init =
            handheld_process::run({"--root", handheldRoot().string(), "init"});
        if (init.exitStatus != 0 || init.output.find("installed") == std::string::npos) {
            throw std::runtime_error("cedevice init failed: " + init.output);
        }
        device::initialize(handheldRoot(), std::cerr);
    }

    static void dumpRows(sqlite3* handle, const std::string& sql, std::vector<RowDump>& rows);

    TempFolder temp_{"e2e"};
    std::optional<std::string> databasePassword_;
    win::Registry registry_;
    std::unique_ptr<db::Connection> organizer_;
    std::optional<handheld_process::Cedevice> host_;
    ChildResult lastRun_;
};

// --- Whole states, for telling what a run changed --------------------------------------------

// Every row of the organizer's tables of records (tasks, calendar, contacts, ContactsFields,
// notes), keyed by table and ID, with every column but those `leftOut`. Date-times read as
// dates, texts quoted, descriptions as their size, a hash of their bytes and their text.
StoreState organizerRecords(SyncWorld& world, const std::vector<std::string>& leftOut = {});
// Every contact, task and appointment of the handheld with every property, its repetition
// pattern and its exceptions, keyed by kind and OID; and every note of the notes folder
// with its file name, a hash of its bytes and its text.
StoreState handheldItems();

}  // namespace e2e
