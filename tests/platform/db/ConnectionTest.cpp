// Connection texts, and opening plain, encrypted, locked and broken files.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <future>
#include <string>
#include <thread>

#include "TempFolder.h"
#include "platform/db/Connection.h"
#include "platform/db/ConnectionText.h"
#include "platform/db/Query.h"

namespace {

using db::Connection;
using db::DatabaseError;

// It holds a semicolon and a double quote, the two characters that have a meaning in a connection
// text. The tests search error messages for the part before the semicolon, so a message showing
// only a piece cut off there is caught too.
const std::string kPassword = "s3cr;et\"Pw";

// No password leaves the property out, while an empty one writes it with an empty value. The tests
// need both forms. Path and password are quoted, so a semicolon in either does not end the value.
std::string connectionText(const std::filesystem::path& file,
                           const std::optional<std::string>& password = std::nullopt) {
    std::string text =
        "Provider=Microsoft.Jet.OLEDB.4.0;Data Source=" + db::quoteConnectionValue(file.string()) +
        ";Persist Security Info=False";
    if (password)
        text += ";Jet OLEDB:Database Password=" + db::quoteConnectionValue(*password);
    return text;
}

// Opens `text` and returns the error it fails with; fails the test when it opens.
DatabaseError openError(const std::string& text) {
    Connection connection;
    connection.setConnectionText(text);
    try {
        connection.open();
    } catch (const DatabaseError& error) {
        // A failed open must leave the connection closed, not half open. This is checked for each
        // error the tests provoke.
        EXPECT_FALSE(connection.isOpen());
        return error;
    }
    ADD_FAILURE() << "opened: " << text;
    // The failure is already recorded by now; this value is only there because the function has to
    // return something.
    return DatabaseError(-1, "");
}

// A database with one table `notes` holding one row, protected when a password is given.
void makeDatabase(const std::filesystem::path& file,
                  const std::optional<std::string>& password = std::nullopt) {
    // The file has to be created first, since opening a connection does not create a missing one.
    Connection::createDatabase(file, password);
    Connection connection;
    connection.setConnectionText(connectionText(file, password));
    connection.open();
    connection.execute("create table notes(id integer primary key, title text)");
    connection.execute("insert into notes(title) values ('kept')");
}

// Opening the query puts it on its first record, so no call to first() is needed. Reading a row
// also shows that the file's contents can be used, not merely that open() returned.
std::string firstTitle(Connection& connection) {
    db::Query query(connection);
    query.setText("select * from notes");
    query.open();
    return query.text("title");
}

TEST(ConnectionText, ParsesNamesWithoutCaseAndQuotedValues) {
    struct Case {
        std::string text;
        std::string dataSource;
        std::optional<std::string> password;
        std::string mode;
    };
    // Blanks around names and values are dropped, but those inside a value stay, as in "/tmp/a
    // b.qdb". Within quotes a semicolon is plain text and a doubled quote stands for one: "a;b""c"
    // gives a;b"c. A password property with nothing after the '=' is an empty password, which
    // differs from having none.
    const Case cases[] = {
        {"Provider=Microsoft.Jet.OLEDB.4.0;Data Source=C:\\q.qdb;Persist Security Info=False",
         "C:\\q.qdb", std::nullopt, ""},
        {" data SOURCE = /tmp/a b.qdb ; MODE=Share Deny None;JET OLEDB:DATABASE PASSWORD=pw;",
         "/tmp/a b.qdb", "pw", "Share Deny None"},
        {"Data Source=\"x;y.qdb\";Jet OLEDB:Database Password=\"a;b\"\"c\"", "x;y.qdb", "a;b\"c",
         ""},
        // A quoted password that looks like further properties stays one value.
        {"Data Source=a.qdb;Jet OLEDB:Database Password=\";Data Source=evil.qdb\"", "a.qdb",
         ";Data Source=evil.qdb", ""},
        {"Data Source=a.qdb;Jet OLEDB:Database Password=", "a.qdb", "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        db::ConnectionProperties properties = db::parseConnectionText(c.text);
        EXPECT_EQ(properties.dataSource, c.dataSource);
        EXPECT_EQ(properties.password, c.password);
        EXPECT_EQ(properties.mode, c.mode);
    }
}

TEST(ConnectionText, QuotedValuesReadBackUnchanged) {
    for (std::string value : {"plain", "semi;colon", "\"quoted\"", " blanks ", "'single'", ""}) {
        // The Mode property behind the password shows where the value ended: if the quoting went
        // wrong, the rest of the text would be swallowed or split and Mode would not read as "m".
        std::string text =
            "Data Source=f;Jet OLEDB:Database Password=" + db::quoteConnectionValue(value) +
            ";Mode=m";
        db::ConnectionProperties properties = db::parseConnectionText(text);
        EXPECT_EQ(properties.password, value);
        EXPECT_EQ(properties.mode, "m");
    }
}

TEST(ConnectionText, RejectsMalformedTextsWithoutShowingThePassword) {
    // In the last text the faulty piece is the password itself, so the error cannot simply quote
    // the piece it failed on.
    const std::string texts[] = {
        "Data Source=a.qdb;Jet OLEDB:Database Password=\"" + kPassword,  // unterminated
        "Data Source=a.qdb;Jet OLEDB:Database Password=\"pw\"" + kPassword,
        "Provider=x;Jet OLEDB:Database Password=" + kPassword,  // no data source
        "Data Source=a.qdb;" + kPassword,                       // no '='
    };
    for (const std::string& text : texts) {
        SCOPED_TRACE(text);
        try {
            db::parseConnectionText(text);
            ADD_FAILURE() << "parsed";
        } catch (const DatabaseError& error) {
            // A text that cannot be parsed has no Jet error number, so 0 tells it apart from a
            // wrong password or a file in use.
            EXPECT_EQ(error.jetError(), 0);
            EXPECT_EQ(std::string(error.what()).find("s3cr"), std::string::npos) << error.what();
        }
    }
}

TEST(Connection, PlainFileOpensWithOrWithoutPassword) {
    TempFolder folder;
    makeDatabase(folder / "plain.qdb");
    // A password given for a file that is not encrypted is no error: the file opens just as it
    // does without one.
    for (const auto& password : {std::optional<std::string>{}, std::optional(kPassword)}) {
        Connection connection;
        connection.setConnectionText(connectionText(folder / "plain.qdb", password));
        connection.open();
        EXPECT_EQ(firstTitle(connection), "kept");
    }
}

TEST(Connection, EncryptedFileNeedsItsPassword) {
    TempFolder folder;
    std::filesystem::path file = folder / "locked.qdb";
    makeDatabase(file, kPassword);

    std::ifstream stream(file, std::ios::binary);
    // The header of a plain SQLite file is 16 bytes long including its closing zero. The length is
    // passed to the string below because a bare literal would stop before that zero.
    std::string start(16, '\0');
    stream.read(start.data(), 16);
    EXPECT_NE(start, std::string("SQLite format 3\0", 16)) << "the file is not encrypted";

    Connection connection;
    connection.setConnectionText(connectionText(file, kPassword));
    connection.open();
    EXPECT_EQ(firstTitle(connection), "kept");
    connection.close();

    // A missing password, an empty one and one that differs only in the case of two letters give
    // the same error, so the caller cannot tell from it which of these was wrong.
    for (const auto& password : {std::optional<std::string>{}, std::optional<std::string>(""),
                                 std::optional<std::string>("s3cr;et\"pW")}) {
        DatabaseError error = openError(connectionText(file, password));
        EXPECT_EQ(error.jetError(), db::kJetInvalidPassword);
        EXPECT_EQ(error.helpContext(), 5003031);
        EXPECT_EQ(std::string(error.what()), "Not a valid password.");
    }
}

TEST(Connection, CreateDatabaseRefusesAnExistingFileAndAnEmptyPassword) {
    TempFolder folder;
    std::filesystem::path file = folder / "there.qdb";
    makeDatabase(file);
    // The refusal must come before the file is touched; the row read below shows that its contents
    // survived.
    EXPECT_THROW(Connection::createDatabase(file), DatabaseError);
    Connection connection;
    connection.setConnectionText(connectionText(file));
    connection.open();
    EXPECT_EQ(firstTitle(connection), "kept");

    // An empty password is refused rather than taken as a wish for a plain file, and the refusal
    // leaves no file behind.
    EXPECT_THROW(Connection::createDatabase(folder / "new.qdb", ""), DatabaseError);
    EXPECT_FALSE(std::filesystem::exists(folder / "new.qdb"));
}

TEST(Connection, FileHeldByAnotherProcessIsInUse) {
    TempFolder folder;
    std::filesystem::path file = folder / "busy.qdb";
    makeDatabase(file, kPassword);

    // Two pipes, one for each direction: the child reports on `locked` that it holds the file, and
    // the parent tells it on `release` to finish.
    int locked[2];
    int release[2];
    ASSERT_EQ(::pipe(locked), 0);
    ASSERT_EQ(::pipe(release), 0);
    // No connection is in scope in the parent at this point: an open SQLite connection must not be
    // carried across a fork.
    pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // The holder stays open, and the file locked, until the parent has tried it.
        Connection holder;
        // The status turns 0 only after the insert has succeeded. Exceptions are caught so that
        // the child reaches _exit and does not run on into the test framework or the parent's
        // clean-up.
        int status = 1;
        try {
            holder.setConnectionText(connectionText(file, kPassword));
            holder.open();
            holder.execute("PRAGMA locking_mode=EXCLUSIVE");
            holder.execute("insert into notes(title) values ('held')");
            status = 0;
        } catch (...) {
        }
        // The write tells the parent how it went, and the read then blocks, keeping the lock until
        // the parent answers.
        char byte = static_cast<char>(status);
        (void)!::write(locked[1], &byte, 1);
        (void)!::read(release[0], &byte, 1);
        ::_exit(status);
    }
    char byte = 1;
    // This waits for the child's report; trying the file any earlier could find it not yet locked.
    ASSERT_EQ(::read(locked[0], &byte, 1), 1);
    ASSERT_EQ(byte, 0) << "the child could not lock the file";

    // The password is right, so the lock is the only obstacle. The message must name the file but
    // not the password.
    DatabaseError error = openError(connectionText(file, kPassword));
    EXPECT_EQ(error.jetError(), db::kJetFileInUse);
    EXPECT_NE(std::string(error.what()).find("busy.qdb"), std::string::npos) << error.what();
    EXPECT_EQ(std::string(error.what()).find("s3cr"), std::string::npos) << error.what();

    // The value of the byte does not matter, only its arrival. The child has to be waited for
    // before the file is opened again, as its lock lasts until it exits.
    ASSERT_EQ(::write(release[1], &byte, 1), 1);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    for (int fd : {locked[0], locked[1], release[0], release[1]})
        ::close(fd);

    // Once the other process is gone, the file opens.
    Connection connection;
    connection.setConnectionText(connectionText(file, kPassword));
    connection.open();
}

TEST(Connection, BrokenOrMissingFilesGiveAnError) {
    TempFolder folder;
    makeDatabase(folder / "whole.qdb");
    {
        // The inner block ends this connection before the file is copied.
        Connection connection;
        connection.setConnectionText(connectionText(folder / "whole.qdb"));
        connection.open();
        connection.execute("create table filler(data blob)");
        // Twenty rows of 3000 bytes make the file at least 60000 bytes long, far more than the
        // 1536 that the cut below leaves. The plain header survives the cut, so this copy is not
        // taken for an encrypted file.
        for (int i = 0; i < 20; ++i)
            connection.execute("insert into filler values(zeroblob(3000))");
    }
    std::filesystem::copy_file(folder / "whole.qdb", folder / "truncated.qdb");
    std::filesystem::resize_file(folder / "truncated.qdb", 1024 + 512);
    std::ofstream(folder / "garbage.qdb") << std::string(4096, 'g');
    std::filesystem::create_directory(folder / "folder.qdb");

    struct Case {
        const char* name;
        int jetError;
    };
    // A file without the plain header is taken as encrypted, so garbage reads as a wrong key.
    const Case cases[] = {{"missing.qdb", 0},
                          {"garbage.qdb", db::kJetInvalidPassword},
                          {"truncated.qdb", 0},
                          {"folder.qdb", 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // With or without a password each file must give the same error: a password changes
        // nothing about a file that is damaged or not there.
        for (const auto& password : {std::optional<std::string>{}, std::optional(kPassword)}) {
            DatabaseError error = openError(connectionText(folder / c.name, password));
            EXPECT_EQ(error.jetError(), c.jetError) << error.what();
            EXPECT_EQ(std::string(error.what()).find("s3cr"), std::string::npos) << error.what();
        }
    }
    // SQLite can create a missing file when it opens one, so a mistyped path would leave an empty
    // database behind. This checks that open() does not do that.
    EXPECT_FALSE(std::filesystem::exists(folder / "missing.qdb")) << "open created the file";
}

TEST(Connection, ExecuteBindsParametersAndReportsMissingTables) {
    TempFolder folder;
    makeDatabase(folder / "a.qdb");
    Connection connection;
    connection.setConnectionText(connectionText(folder / "a.qdb"));
    connection.open();

    // A text bound as a parameter is data, whatever it holds.
    db::Value title[] = {std::string("x'); drop table notes; --")};
    connection.execute("insert into notes(title) values (?1)", title);
    db::Query query(connection);
    query.setText("select * from notes where title = ?1");
    query.setParameters({title[0]});
    query.open();
    // One match means the text was stored unchanged, quote included, and that the table is still
    // there.
    EXPECT_EQ(query.recordCount(), 1u);

    try {
        connection.execute("insert into nowhere values (1)");
        ADD_FAILURE() << "executed";
    } catch (const DatabaseError& error) {
        EXPECT_EQ(error.jetError(), db::kJetNoSuchTable);
        EXPECT_EQ(error.helpContext(), 5003011);
    }
    // A placeholder without a value is an error, not a null quietly stored in the column.
    EXPECT_THROW(connection.execute("insert into notes(title) values (?1)"), DatabaseError);
    // A text with two statements is refused as a whole. The row read below shows that the first
    // delete did not run either.
    EXPECT_THROW(connection.execute("delete from notes; delete from notes"), DatabaseError);
    EXPECT_EQ(firstTitle(connection), "kept");
}

// Another program that holds the file's write lock for a moment delays a write; it does not
// fail it.
TEST(Connection, AWriteWaitsOutAShortLockOfAnotherProgram) {
    TempFolder folder;
    std::filesystem::path file = folder / "shared.qdb";
    makeDatabase(file);
    Connection other;
    other.setConnectionText(connectionText(file));
    other.open();
    // An immediate transaction takes the write lock at once and holds it until the commit in the
    // thread below.
    other.execute("begin immediate");
    other.execute("insert into notes(title) values ('theirs')");

    Connection connection;
    connection.setConnectionText(connectionText(file));
    connection.open();
    // The other program keeps its lock for a moment after our write has begun, as the
    // organizer does while it saves a record: the span is the fault, not a wait for an event.
    std::promise<void> writing;
    // From here until the join only this thread uses `other`. Waiting for the promise keeps the
    // 200 milliseconds from running out before the main thread is ready to write.
    std::thread holder([&other, begun = writing.get_future()] {
        begun.wait();
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        other.execute("commit");
    });
    // The signal has to come before the write, because execute() blocks until the lock is released
    // and could not give it afterwards.
    writing.set_value();
    // An exception is recorded as a failure but goes no further, so the join is still reached;
    // destroying a thread that was not joined would end the program.
    EXPECT_NO_THROW(connection.execute("insert into notes(title) values ('ours')"));
    holder.join();
    db::Query both(connection);
    both.setText("select count(*) as n from notes where title in ('ours', 'theirs')");
    both.open();
    // Both rows count only if the other program's commit went through and our write followed it,
    // neither replacing the other.
    EXPECT_EQ(both.integer("n"), 2);
    EXPECT_EQ(firstTitle(connection), "kept");
}

}  // namespace
