/*
 * Opens temporary organizer files through OrganizerDatabase and checks the outcome from three
 * sides: the return value and public members, the questions put to the password prompt, and the
 * message boxes recorded. What reached the disk is read back over a second, direct connection
 * rather than taken from the object under test. Failure cases cover missing files, files without
 * organizer tables, and a file locked by a forked child process. The terminal prompt is tested
 * apart from the database, on string streams and on a pseudo-terminal where a second thread does
 * the typing.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "OrganizerFile.h"
#include "TempFolder.h"
#include "organizerdb/OrganizerDatabase.h"
#include "organizerdb/ProgramTables.h"
#include "organizerdb/TerminalPasswordPrompt.h"

namespace {

using win::MessageIcon;
using win::RecordedMessage;

// Answers from a script and records the `retry` flag of every question.
class ScriptedPrompt final : public PasswordPrompt {
public:
    explicit ScriptedPrompt(std::vector<std::string> answers) : answers_(std::move(answers)) {}

    std::string AskPassword(bool retry) override {
        asked.push_back(retry);
        // Running past the script marks the test as failed but still returns an empty answer.
        // OpenDatabase takes that as cancelling, so it stops asking and the test ends. ADD_FAILURE
        // is used because FAIL cannot stand in a function that returns a value.
        if (next_ == answers_.size()) {
            ADD_FAILURE() << "asked for a password more often than scripted";
            return {};
        }
        return answers_[next_++];
    }

    // One entry per question in the order asked, so the size is also the number of questions.
    std::vector<bool> asked;

private:
    std::vector<std::string> answers_;
    std::size_t next_ = 0;
};

// A direct connection to the file, beside the one under test.
void openDirect(db::Connection& connection, const std::filesystem::path& path,
                const std::optional<std::string>& password) {
    // The connection text carries both path and password, so it has to be set before open().
    connection.setConnectionText(organizerConnectionText(path, password));
    connection.open();
}

// An organizer file as the organizer makes it, protected when `password` is given.
std::filesystem::path makeOrganizerFile(const TempFolder& folder,
                                        const std::optional<std::string>& password) {
    const std::filesystem::path path = folder / "quillery.qdb";
    createOrganizerFile(path, password);
    return path;
}

std::int64_t columnCount(const std::filesystem::path& path,
                         const std::optional<std::string>& password, const std::string& table) {
    db::Connection connection;
    openDirect(connection, path, password);
    db::Query query(connection);
    query.setText("pragma table_info('" + table + "')");
    query.open();
    return static_cast<std::int64_t>(query.recordCount());
}

// Relies on columnCount giving 0 for an absent table.
bool hasTable(const std::filesystem::path& path, const std::optional<std::string>& password,
              const std::string& table) {
    return columnCount(path, password, table) > 0;
}


// ---------------------------------------------------------------------------------------------
// The program's tables

TEST(ProgramTables, StatementsKeepTheirShapeAndCreateTheColumns) {
    // The runs of tabs are compared literally, so reformatting a statement breaks this test even
    // when the columns stay the same.
    const std::string& syncData = syncDataCreatingStatement();
    EXPECT_TRUE(
        syncData.starts_with("create table sync_data(\t\t\t\t\t\t\t\tid INTEGER PRIMARY KEY"));
    EXPECT_TRUE(syncData.ends_with(",\t\t\t\t\t\t\t\tsync_date REAL)"));

    const std::string& tasksTmp = tasksTmpCreatingStatement();
    EXPECT_TRUE(tasksTmp.starts_with("CREATE TABLE tasks_tmp(\t  ID INTEGER PRIMARY KEY"));
    EXPECT_TRUE(tasksTmp.ends_with(",\t  Deleted TEXT    )"));

    TempFolder folder;
    const std::filesystem::path path = folder / "tables.qdb";
    db::Connection::createDatabase(path);
    {
        // The inner block ends this connection's life before columnCount opens its own on the same
        // file.
        db::Connection connection;
        openDirect(connection, path, std::nullopt);
        connection.execute(syncData);
        connection.execute(tasksTmp);
    }
    EXPECT_EQ(columnCount(path, std::nullopt, "sync_data"), 7);
    EXPECT_EQ(columnCount(path, std::nullopt, "tasks_tmp"), 47);
}

// ---------------------------------------------------------------------------------------------
// The first open, by where the password comes from

struct FirstOpenCase {
    // Serves as the suffix of the generated test name too, so it may hold only letters, digits and
    // underscores and must be unique in the list.
    const char* name;
    // No value means the file is created without protection.
    std::optional<std::string> filePassword;
    // The whole command line argument with its /pass= prefix, not the bare password.
    std::string argument;
    std::vector<std::string> answers;
    // Expected result of OpenDatabase, and equally of isOpen and of the presence of both program
    // tables afterwards.
    bool opened;
    // Expected retry flags, one per question; an empty list means that the prompt must stay
    // silent.
    std::vector<bool> asked;
};

// googletest finds this by argument-dependent lookup and prints the case name in failure output,
// where it would otherwise dump the raw bytes of the struct.
void PrintTo(const FirstOpenCase& c, std::ostream* out) {
    *out << c.name;
}

class FirstOpen : public testing::TestWithParam<FirstOpenCase> {};

TEST_P(FirstOpen, AsksAsOftenAsNeededAndAddsTheProgramTablesOnSuccess) {
    const FirstOpenCase& c = GetParam();
    TempFolder folder;
    const std::filesystem::path path = makeOrganizerFile(folder, c.filePassword);
    ScriptedPrompt prompt(c.answers);
    win::RecordingReporting boxes;
    // Declared after the prompt and the boxes it works with, so it is destroyed before them.
    OrganizerDatabase database(path, c.argument, prompt, boxes);

    EXPECT_EQ(database.OpenDatabase(), c.opened);
    EXPECT_EQ(prompt.asked, c.asked);
    // Wrong passwords and cancelling are announced by the prompt, never by a box.
    EXPECT_TRUE(boxes.messages.empty());
    EXPECT_TRUE(boxes.errors.empty());
    EXPECT_EQ(database.isOpen(), c.opened);
    // Looks at the file through its own connection, so a refused open must have left no table
    // behind and a successful one must have made its tables visible to others.
    EXPECT_EQ(hasTable(path, c.filePassword, "sync_data"), c.opened);
    EXPECT_EQ(hasTable(path, c.filePassword, "tasks_tmp"), c.opened);
}

// Holds the separators of a connection text: semicolons, an equals sign and double quotes. Pasted
// in unquoted, it would end the password at "a" and add a Mode property.
const std::string kAwkward = "a;Mode=Read;\"b\"";

// The retry flag speaks only of answers given at the prompt. With "/pass=no" the command line
// password fails first, yet the first question still carries false. In ThreeWrongThenRight the
// answers a, b, c and pw produce false, true, true, true. An empty answer cancels, so "a" followed
// by "" ends after two questions with the file closed. The /pass= prefix is case-sensitive, and an
// empty password after it counts as none given.
INSTANTIATE_TEST_SUITE_P(
    OpenDatabase, FirstOpen,
    testing::Values(
        FirstOpenCase{"NoPasswordNeeded", std::nullopt, "", {}, true, {}},
        FirstOpenCase{"EmptyPassArgumentOnUnprotectedFile", std::nullopt, "/pass=", {}, true, {}},
        FirstOpenCase{"EmptyPassArgumentOnProtectedFile", "pw", "/pass=", {"pw"}, true, {false}},
        FirstOpenCase{"UpperCasePassIsNoPassword", "pw", "/PASS=pw", {"pw"}, true, {false}},
        FirstOpenCase{"RightPasswordOnCommandLine", "pw", "/pass=pw", {}, true, {}},
        FirstOpenCase{
            "WrongCommandLinePasswordAsksWithoutRetry", "pw", "/pass=no", {"pw"}, true, {false}},
        FirstOpenCase{"ThreeWrongThenRight",
                      "pw",
                      "",
                      {"a", "b", "c", "pw"},
                      true,
                      {false, true, true, true}},
        FirstOpenCase{"Cancel", "pw", "", {""}, false, {false}},
        FirstOpenCase{"WrongThenCancel", "pw", "", {"a", ""}, false, {false, true}},
        FirstOpenCase{"AwkwardPasswordOnCommandLine", kAwkward, "/pass=" + kAwkward, {}, true, {}},
        FirstOpenCase{"AwkwardPasswordFromPrompt", kAwkward, "", {kAwkward}, true, {false}}),
    [](const testing::TestParamInfo<FirstOpenCase>& param) { return param.param.name; });

TEST(OpenDatabase, PasswordWithSeparatorsAddsNoPropertyToTheConnectionText) {
    TempFolder folder;
    const std::filesystem::path path = makeOrganizerFile(folder, kAwkward);
    ScriptedPrompt prompt({});
    win::RecordingReporting boxes;
    OrganizerDatabase database(path, "/pass=" + kAwkward, prompt, boxes);
    ASSERT_TRUE(database.OpenDatabase());

    const db::ConnectionProperties properties =
        db::parseConnectionText(database.ADOConnection1.connectionText());
    EXPECT_EQ(properties.password, kAwkward);
    // A leaked "Mode=Read" from inside the password would show up here. This sharing mode belongs
    // to the text built with a password; the next test expects an empty mode without one.
    EXPECT_EQ(properties.mode, "Share Deny None");
    EXPECT_EQ(properties.dataSource, path.string());
}

TEST(OpenDatabase, WithoutPasswordArgumentTheTextHasNoPasswordAndDefaultSharing) {
    TempFolder folder;
    const std::filesystem::path path = makeOrganizerFile(folder, std::nullopt);
    ScriptedPrompt prompt({});
    win::RecordingReporting boxes;
    OrganizerDatabase database(path, "/PASS=x", prompt, boxes);
    ASSERT_TRUE(database.OpenDatabase());

    const db::ConnectionProperties properties =
        db::parseConnectionText(database.ADOConnection1.connectionText());
    // The property must be absent altogether, which nullopt tells apart from an empty password.
    EXPECT_EQ(properties.password, std::nullopt);
    EXPECT_EQ(properties.mode, "");
}

TEST(OpenDatabase, KeepsAnExistingMappingTableAndItsRows) {
    TempFolder folder;
    const std::filesystem::path path = makeOrganizerFile(folder, std::nullopt);
    {
        db::Connection connection;
        openDirect(connection, path, std::nullopt);
        // Creates the table with the program's own statement before the first open, so
        // OpenDatabase finds it in place and must not replace it.
        connection.execute(syncDataCreatingStatement());
        connection.execute("insert into sync_data(dev_name, rec_type) values('pda', 1)");
    }
    ScriptedPrompt prompt({});
    win::RecordingReporting boxes;
    OrganizerDatabase database(path, "", prompt, boxes);
    ASSERT_TRUE(database.OpenDatabase());

    database.q_sync_data.setText("select * from sync_data");
    database.q_sync_data.open();
    // The inserted row is still there, so the table was neither dropped nor created again. The
    // missing tasks_tmp is added all the same, which shows that the two tables are checked
    // separately.
    EXPECT_EQ(database.q_sync_data.recordCount(), 1u);
    EXPECT_TRUE(hasTable(path, std::nullopt, "tasks_tmp"));
}

// ---------------------------------------------------------------------------------------------
// Later opens

TEST(OpenDatabase, ReopeningAsksNothingAndLooksForNoTable) {
    TempFolder folder;
    const std::filesystem::path path = makeOrganizerFile(folder, "pw");
    ScriptedPrompt prompt({"pw"});
    win::RecordingReporting boxes;
    OrganizerDatabase database(path, "", prompt, boxes);
    ASSERT_TRUE(database.OpenDatabase());
    const std::string text = database.ADOConnection1.connectionText();
    {
        // Dropping both tables behind the database's back makes a repeated table check visible: a
        // later open that looked for them would create them again, and the last two expectations
        // would fail.
        db::Connection connection;
        openDirect(connection, path, "pw");
        connection.execute("drop table sync_data");
        connection.execute("drop table tasks_tmp");
    }

    EXPECT_TRUE(database.OpenDatabase());
    EXPECT_TRUE(database.OpenDatabase());
    // The single false comes from the first open; the two later ones add no entry.
    EXPECT_EQ(prompt.asked, std::vector<bool>{false});
    // The text accepted the first time is reused unchanged, which is why the password need not be
    // asked for again.
    EXPECT_EQ(database.ADOConnection1.connectionText(), text);
    EXPECT_TRUE(database.isOpen());
    EXPECT_EQ(database.q_sync_data.text(), "select * from sync_data");
    EXPECT_FALSE(hasTable(path, "pw", "sync_data"));
    EXPECT_FALSE(hasTable(path, "pw", "tasks_tmp"));
}

TEST(OpenDatabase, AfterAFailedOpenTheNextOneStartsAfresh) {
    TempFolder folder;
    const std::filesystem::path path = makeOrganizerFile(folder, "pw");
    // The empty answer cancels the first open and "pw" serves the second.
    ScriptedPrompt prompt({"", "pw"});
    win::RecordingReporting boxes;
    OrganizerDatabase database(path, "", prompt, boxes);

    EXPECT_FALSE(database.OpenDatabase());
    EXPECT_TRUE(database.OpenDatabase());
    // The second question carries false as well, so a cancelled attempt does not make the next one
    // look like a retry.
    EXPECT_EQ(prompt.asked, (std::vector<bool>{false, false}));
}

// ---------------------------------------------------------------------------------------------
// Failures the person is told about

TEST(OpenDatabase, MissingFileIsReported) {
    TempFolder folder;
    const RecordedMessage missing{"QY Pocket PC Sync", "Cannot find Quillery database.",
                                  MessageIcon::Warning};
    // Three ways of not being a file: an empty path, a name that does not exist, and a folder.
    // They share one message, and the password on the command line makes no difference.
    for (const std::filesystem::path& path :
         {std::filesystem::path(), folder / "absent.qdb", folder.path()}) {
        SCOPED_TRACE(path.string());
        ScriptedPrompt prompt({});
        win::RecordingReporting boxes;
        OrganizerDatabase database(path, "/pass=pw", prompt, boxes);
        EXPECT_FALSE(database.OpenDatabase());
        EXPECT_EQ(boxes.messages, std::vector<RecordedMessage>{missing});
        EXPECT_TRUE(prompt.asked.empty());
    }
}

// A file whose organizer tables are missing cannot be read: the engine's message is shown,
// and nothing is written to it, least of all the program's tables.
TEST(OpenDatabase, UnreadableFileShowsTheEngineMessageWithoutThePasswordAndWritesNothing) {
    TempFolder folder;
    const std::filesystem::path path = folder / "bare.qdb";
    // The password is right and only the organizer tables are absent, so the failure cannot come
    // from a refused password, and a question to the empty script would fail the test.
    db::Connection::createDatabase(path, "s3cr3t-word");
    ScriptedPrompt prompt({});
    win::RecordingReporting boxes;
    OrganizerDatabase database(path, "/pass=s3cr3t-word", prompt, boxes);

    EXPECT_FALSE(database.OpenDatabase());
    // Must be an ASSERT, because the next line indexes the vector.
    ASSERT_EQ(boxes.errors.size(), 1u);
    EXPECT_FALSE(boxes.errors[0].empty());
    // Searches for just the first part of the password, so a shortened copy of it is caught too.
    for (const std::string& event : boxes.events) {
        EXPECT_EQ(event.find("s3cr3t"), std::string::npos) << event;
    }
    EXPECT_FALSE(database.isOpen());
    EXPECT_FALSE(hasTable(path, "s3cr3t-word", "sync_data"));
    EXPECT_FALSE(hasTable(path, "s3cr3t-word", "tasks_tmp"));
}

// Another process holds the file with an exclusive lock until told to let go.
class LockingProcess {
public:
    // Both pipes are created before the fork so that parent and child share them. The child opens
    // its own connection after the fork, takes the lock, reports it with one byte and then sleeps
    // in read(). Each side closes the pipe ends it does not use, because end of file arrives only
    // when no copy of a write end is left open.
    explicit LockingProcess(const std::filesystem::path& path) {
        if (::pipe(ready_) != 0 || ::pipe(release_) != 0)
            throw std::runtime_error("pipe");
        pid_ = ::fork();
        if (pid_ < 0)
            throw std::runtime_error("fork");
        if (pid_ == 0) {
            ::close(ready_[0]);
            ::close(release_[1]);
            int status = 1;
            // No exception may leave this block, or the child would carry on as a second copy of
            // the test program. For the same reason it finishes with _exit, which skips exit
            // handlers and does not flush output buffers inherited from the parent.
            try {
                db::Connection connection;
                openDirect(connection, path, std::nullopt);
                // Takes the lock at once, where a plain BEGIN would wait until the first access,
                // so the byte is sent only when the file is really held.
                connection.execute("BEGIN EXCLUSIVE");
                char signal = 'L';
                // The parent sends no byte back. Closing its end makes read() return 0, which is
                // why 0 counts as a normal release.
                if (::write(ready_[1], &signal, 1) == 1 && ::read(release_[0], &signal, 1) >= 0) {
                    status = 0;
                }
            } catch (...) {
            }
            ::_exit(status);
        }
        ::close(ready_[1]);
        ::close(release_[0]);
    }
    // Closing the release pipe has to come before waitpid: the child sleeps until it sees that end
    // of file, and waiting first would block both processes. The wait also keeps the child from
    // staying behind as a zombie.
    ~LockingProcess() {
        ::close(release_[1]);
        ::close(ready_[0]);
        int status = 0;
        ::waitpid(pid_, &status, 0);
    }

    // Blocks until the child reports. If the child ends without the lock, its write end closes,
    // read() returns 0 and the result is false instead of a hang.
    bool waitUntilLocked() {
        char signal = 0;
        return ::read(ready_[0], &signal, 1) == 1;
    }

private:
    // Carries the byte from child to parent; index 0 is the read end and index 1 the write end.
    int ready_[2]{};
    // Runs from parent to child and carries no data, only its closing.
    int release_[2]{};
    pid_t pid_ = -1;
};

TEST(OpenDatabase, FileHeldByAnotherProcessIsBusy) {
    TempFolder folder;
    const std::filesystem::path path = makeOrganizerFile(folder, std::nullopt);
    LockingProcess holder(path);
    // Without this wait OpenDatabase could run before the child has the lock and succeed.
    ASSERT_TRUE(holder.waitUntilLocked());

    ScriptedPrompt prompt({});
    win::RecordingReporting boxes;
    OrganizerDatabase database(path, "", prompt, boxes);
    EXPECT_FALSE(database.OpenDatabase());
    const RecordedMessage busy{"QY Pocket PC Sync",
                               "Quillery database is busy. Please close Quillery.",
                               MessageIcon::Warning};
    // A busy file gets its own warning, and the engine's message is not shown in addition.
    EXPECT_EQ(boxes.messages, std::vector<RecordedMessage>{busy});
    EXPECT_TRUE(boxes.errors.empty());
    EXPECT_FALSE(database.isOpen());
}

// ---------------------------------------------------------------------------------------------
// The command line's prompt

TEST(TerminalPasswordPrompt, PasswordGivenOnceIsAnsweredOnceThenCancelled) {
    // The line ends in CR LF, and both characters must be gone from the answer while the semicolon
    // and the quote stay.
    std::istringstream piped("pw;\"x\r\nsecond\n");
    std::ostringstream messages;
    TerminalPasswordPrompt prompt(piped, messages);
    EXPECT_EQ(prompt.AskPassword(false), "pw;\"x");
    EXPECT_EQ(messages.str(), "");
    // "second" is still unread in the stream, but a retry returns empty, which cancels. Piped
    // input therefore gives one attempt and cannot loop on a wrong password.
    EXPECT_EQ(prompt.AskPassword(true), "");
    EXPECT_EQ(messages.str(), "The password is incorrect. Access denied.\n");

    std::istringstream nothing("");
    TerminalPasswordPrompt empty(nothing, messages);
    EXPECT_EQ(empty.AskPassword(false), "");
}

// A pseudo-terminal stands in for the person's terminal.
class PseudoTerminal {
public:
    PseudoTerminal() {
        // O_NOCTTY keeps the new terminal from becoming the controlling terminal of the test
        // process.
        master_ = ::posix_openpt(O_RDWR | O_NOCTTY);
        // The slave side can be opened only after grantpt and unlockpt have succeeded on the
        // master.
        if (master_ < 0 || ::grantpt(master_) != 0 || ::unlockpt(master_) != 0) {
            throw std::runtime_error("no pseudo-terminal");
        }
        slave_ = ::open(::ptsname(master_), O_RDWR | O_NOCTTY);
        if (slave_ < 0)
            throw std::runtime_error("no pseudo-terminal");
    }
    ~PseudoTerminal() {
        ::close(slave_);
        ::close(master_);
    }

    // The slave end, which behaves like a real terminal to the prompt; the master end plays
    // keyboard and screen.
    int terminal() const { return slave_; }
    bool echoes() const {
        termios settings{};
        ::tcgetattr(slave_, &settings);
        return (settings.c_lflag & ECHO) != 0;
    }
    // Types `keys` once echo is off, as a person does after seeing the prompt.
    void typeOnceHidden(const std::string& keys) const {
        // Waits at most 500 times 10 ms, about five seconds, and then types anyway, so a prompt
        // that leaves echo on fails the test instead of hanging it. Keys typed while echo is on
        // would appear in shown().
        for (int i = 0; i < 500 && echoes(); ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        (void)::write(master_, keys.data(), keys.size());
    }
    // What the terminal showed so far.
    std::string shown() const {
        // Switches the master to non-blocking, so the loop ends once the output is drained instead
        // of waiting for more. Reading consumes the output, and a second call returns only what
        // came later.
        std::string text;
        ::fcntl(master_, F_SETFL, ::fcntl(master_, F_GETFL) | O_NONBLOCK);
        char buffer[256];
        for (ssize_t got; (got = ::read(master_, buffer, sizeof buffer)) > 0;) {
            text.append(buffer, static_cast<std::size_t>(got));
        }
        return text;
    }

private:
    int master_ = -1;
    int slave_ = -1;
};

TEST(TerminalPasswordPrompt, ReadsWithoutEchoAndRestoresTheTerminal) {
    struct Case {
        std::string keys;
        bool retry;
        std::string answer;
    };
    // Control-D, the usual end-of-file key of a terminal in line mode. On an empty line it makes
    // read() return nothing, and the prompt must answer that with an empty string.
    const char endOfInput = '\x04';
    for (const Case& c : {Case{"hidden;\"pw\n", false, "hidden;\"pw"}, Case{"\n", true, ""},
                          Case{std::string(1, endOfInput), false, ""}}) {
        SCOPED_TRACE(c.answer);
        PseudoTerminal terminal;
        std::ostringstream messages;
        TerminalPasswordPrompt prompt(terminal.terminal(), messages);
        // Echo has to be on at the start; otherwise typeOnceHidden would not wait, and the later
        // check for restored echo would prove nothing.
        ASSERT_TRUE(terminal.echoes());

        // AskPassword blocks until a line arrives, so the keys must come from another thread. It
        // is joined before the captured case and terminal go out of scope.
        std::thread person([&] { terminal.typeOnceHidden(c.keys); });
        const std::string answer = prompt.AskPassword(c.retry);
        person.join();

        EXPECT_EQ(answer, c.answer);
        EXPECT_TRUE(terminal.echoes());
        EXPECT_EQ(terminal.shown().find("hidden"), std::string::npos);
        EXPECT_NE(messages.str().find("Database is password protected."), std::string::npos);
        // Compares "was found" with the retry flag, so the notice must appear on a retry and must
        // be missing on a first question.
        EXPECT_EQ(
            messages.str().find("The password is incorrect. Access denied.") != std::string::npos,
            c.retry);
    }
}

}  // namespace
