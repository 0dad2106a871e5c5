// `quillery-standin init`: a new organizer database with the organizer's tables and field
// catalogue, and the organizer's settings in the registry as an installation leaves them:
// where its program is, which database it opens, its window's colour scheme, and its
// reminder and sound preferences.

#include <unistd.h>

#include <bit>
#include <cerrno>
#include <cstdint>
#include <ostream>
#include <string_view>
#include <system_error>

#include "Commands.h"
#include "StandinDatabase.h"
#include "Values.h"
#include "organizerdb/OrganizerLocation.h"
#include "platform/db/Connection.h"
#include "platform/win/Registry.h"
#include "quillery/QuillerySchema.h"

namespace standin {
namespace {

// Used twice: as the name of the value that holds the database's path, and as the content of
// DefaultDatabase, which selects that value. The two must agree.
constexpr std::string_view kDatabaseName = "Main";
// A time of day as a fraction of a day: 24 hours times 1/3 is 8.
constexpr double kEightOClock = 1.0 / 3.0;

// An empty `below` means the organizer's own key, so the backslash is added only when something
// follows it. The `true` asks for the key to be created if it is not there.
win::RegistryKey createKey(win::Registry& registry, std::string_view below) {
    std::string path =
        std::string(kOrganizerKey) + (below.empty() ? "" : "\\") + std::string(below);
    std::optional<win::RegistryKey> key = registry.openKey(win::RootKey::CurrentUser, path, true);
    if (!key) {
        throw CommandError("cannot create the registry key " + path);
    }
    return std::move(*key);
}

// Only builds the path; whether a file exists there is not checked.
std::string besideProgram(const std::filesystem::path& program, std::string_view file) {
    return JoinPath(program.parent_path(), file).string();
}

void registerOrganizer(const std::filesystem::path& program,
                       const std::filesystem::path& database) {
    win::Registry registry(win::Registry::defaultFolder());
    createKey(registry, "").writeString("File", program.string());

    win::RegistryKey databases = createKey(registry, "Databases");
    databases.writeString(kDatabaseName, database.string());
    databases.writeString("DefaultDatabase", kDatabaseName);

    win::RegistryKey mainForm = createKey(registry, "MainForm");
    mainForm.writeInteger("ColorScheme", 2);
    mainForm.writeInteger("Interface", 0);

    win::RegistryKey calendar = createKey(registry, "Options\\Preferences\\Calendar");
    calendar.writeInteger("ReminderValue", 15);
    calendar.writeInteger("ReminderPeriod", 0);
    calendar.writeInteger("Sound", 1);
    calendar.writeString("SoundFile", besideProgram(program, "calendar.wav"));

    win::RegistryKey tasks = createKey(registry, "Options\\Preferences\\Tasks");
    tasks.writeInteger("Sound", 1);
    tasks.writeString("SoundFile", besideProgram(program, "tasks.wav"));

    win::RegistryKey contacts = createKey(registry, "Options\\Preferences\\Contacts");
    contacts.writeInteger("ReminderValue", 0);
    contacts.writeInteger("ReminderPeriod", 0);
    contacts.writeInteger("Sound", 1);
    contacts.writeString("SoundFile", besideProgram(program, "contacts.wav"));
    // The shifts put the lowest byte first whatever the machine's own byte order. 1/3 has the bits
    // 3FD5555555555555, so the stored bytes are 55 six times, then D5 and 3F.
    auto bits = std::bit_cast<std::uint64_t>(kEightOClock);
    std::uint8_t bytes[8];
    for (int i = 0; i < 8; ++i) {
        bytes[i] = static_cast<std::uint8_t>(bits >> (8 * i));
    }
    contacts.writeBinary("ReminderTime", bytes);
}

// Uses the overloads that report through an error code, because it also runs while an exception is
// being handled and a second one would hide the first. A file that does not exist is no error.
// SQLite keeps its rollback journal under the "-journal" name.
void removeQuietly(const std::filesystem::path& path) {
    std::error_code ignored;
    std::filesystem::remove(path, ignored);
    std::filesystem::remove(path.string() + "-journal", ignored);
}

// The database is made under a name of its own and takes its real name only when complete,
// so that a failure never leaves a half-made database where the organizer looks for one.
void createDatabase(const std::filesystem::path& database,
                    const std::optional<std::string>& password) {
    // For /data/main.qdb and process 4711 this is /data/.main.qdb.init-4711. It has to be in the
    // same folder because a hard link cannot cross file systems.
    std::filesystem::path partial =
        database.parent_path() /
        ("." + database.filename().string() + ".init-" + std::to_string(::getpid()));
    // An interrupted run with the same process number may have left its files here.
    removeQuietly(partial);
    try {
        db::Connection::createDatabase(partial, password);
        db::Connection connection;
        connection.setConnectionText(connectionText(partial, password));
        connection.open();
        Transaction transaction(connection);
        quillery::createQuilleryTables(connection);
        transaction.commit();
        // Closed before the link is made, so that the database is finished by the time it appears
        // under its real name.
        connection.close();
        // A link, unlike a rename, never replaces a database that appeared meanwhile.
        if (::link(partial.c_str(), database.c_str()) != 0) {
            throw CommandError("cannot create " + database.string() + ": " +
                               std::generic_category().message(errno));
        }
    } catch (...) {
        removeQuietly(partial);
        throw;
    }
    // The file now has two names, and removing this one leaves the database under its real name.
    removeQuietly(partial);
}

}  // namespace

int runInit(const Options& options, const Arguments& arguments, Console& console) {
    if (!arguments.empty()) {
        throw UsageError("init: unknown argument '" + arguments.front() + "'");
    }
    if (!options.database) {
        throw UsageError("init needs --db PATH");
    }
    // The path goes into the registry, where programs with other working directories read it, so a
    // relative one would not do.
    std::filesystem::path database = std::filesystem::absolute(*options.database);
    std::error_code error;
    // Gives a clear message in the usual case. A file that appears after this check is still kept,
    // because link fails on an existing name.
    if (std::filesystem::exists(database, error)) {
        throw CommandError(database.string() +
                           " exists already; init makes a new database and keeps old ones");
    }
    std::optional<std::string> password;
    // Read before the folder is made, so that a failure here leaves nothing on disk.
    if (options.passwordFromStdin) {
        password = readPassword(console.in);
    }
    // A folder that exists already is not an error, so the error code is tested and not the return
    // value.
    std::filesystem::create_directories(database.parent_path(), error);
    if (error) {
        throw CommandError("cannot create the folder " + database.parent_path().string() + ": " +
                           error.message());
    }
    createDatabase(database, password);
    // Comes after createDatabase, so a failed init does not leave the settings naming a database
    // that was never made.
    registerOrganizer(options.programFile, database);
    console.out << "created the organizer's database " << database.string()
                << (password ? " (protected by its password)" : "") << "\n"
                << "the organizer's settings are in " << win::Registry::defaultFolder().string()
                << "\n";
    return 0;
}

}  // namespace standin
