#include "organizerdb/OrganizerDatabase.h"

#include <optional>
#include <string_view>
#include <system_error>
#include <utility>

#include "organizerdb/KindStatements.h"
#include "organizerdb/ProgramTables.h"
#include "platform/db/ConnectionText.h"
#include "platform/db/DatabaseError.h"

namespace {

constexpr std::string_view kCaption = "QY Pocket PC Sync";
constexpr std::string_view kPasswordArgument = "/pass=";

const std::string kAbFieldsText = "select * from ContactsFields";
const std::string kAppsTmpText = "select * from tasks_tmp";
const std::string kSyncDataText = "select * from sync_data";

// The password the first argument carries, or none. The prefix is compared exactly, so
// "/PASS=..." is not a password argument; "/pass=" alone carries the empty password.
std::optional<std::string> passwordFromArgument(std::string_view argument) {
    if (!argument.starts_with(kPasswordArgument))
        return std::nullopt;
    return std::string(argument.substr(kPasswordArgument.size()));
}

// Path and password go in quoted, so that no character of theirs can end the value or add
// a property of its own.
std::string connectionText(const std::filesystem::path& path,
                           const std::optional<std::string>& password) {
    std::string text =
        "Provider=Microsoft.Jet.OLEDB.4.0;Data Source=" + db::quoteConnectionValue(path.string());
    if (!password)
        return text + ";Persist Security Info=False";
    return text + ";Mode=Share Deny None;Persist Security Info=False;" +
           "Jet OLEDB:Database Password=" + db::quoteConnectionValue(*password);
}

// The working query of each kind, in the order of the kinds' numbers.
constexpr db::Query OrganizerDatabase::*kKindQueries[] = {
    &OrganizerDatabase::q_addrbook, &OrganizerDatabase::q_tasks, &OrganizerDatabase::q_apps,
    &OrganizerDatabase::q_notes};

}  // namespace

OrganizerDatabase::OrganizerDatabase(std::filesystem::path databasePath,
                                     std::string commandLineArgument, PasswordPrompt& prompt,
                                     win::MessageBoxes& boxes)
    : databasePath_(std::move(databasePath)),
      commandLineArgument_(std::move(commandLineArgument)),
      prompt_(prompt),
      boxes_(boxes) {
    // The working queries hold their base texts from the start, so that one opened before
    // any store gave it a statement reads its own table.
    setKindTexts();
    q_ab_fields.setText(kAbFieldsText);
    q_apps_tmp.setText(kAppsTmpText);
    q_sync_data.setText(kSyncDataText);
}

db::Query& OrganizerDatabase::kindQuery(RecordKind kind) {
    return this->*kKindQueries[static_cast<int>(kind)];
}

void OrganizerDatabase::setKindTexts() {
    for (const KindStatements& statements : allKindStatements())
        kindQuery(statements.kind).setText(std::string(statements.open));
}

bool OrganizerDatabase::OpenDatabase() {
    // An earlier call that succeeded leaves the connection with the text that worked, so
    // nothing is asked again and the program tables are known to exist. Errors here end the
    // calling command with the engine's message.
    if (isOpen()) {
        reopen();
        return true;
    }

    std::error_code ignored;
    if (databasePath_.empty() || !std::filesystem::is_regular_file(databasePath_, ignored)) {
        boxes_.showMessage(kCaption, "Cannot find Quillery database.", win::MessageIcon::Warning);
        return false;
    }

    try {
        connect(connectionText(databasePath_, passwordFromArgument(commandLineArgument_)));
        opened_ = true;
        return true;
    } catch (const db::DatabaseError& error) {
        closeAll();
        // A wrong password from the command line leads into the same loop as a missing one;
        // its first prompt does not announce a wrong password.
        if (error.jetError() == db::kJetInvalidPassword)
            return askUntilAccepted();
        return refuse(error);
    }
}

bool OrganizerDatabase::askUntilAccepted() {
    for (bool retry = false;; retry = true) {
        const std::string password = prompt_.AskPassword(retry);
        if (password.empty())
            return false;
        try {
            connect(connectionText(databasePath_, password));
            opened_ = true;
            return true;
        } catch (const db::DatabaseError& error) {
            closeAll();
            if (error.jetError() != db::kJetInvalidPassword) {
                boxes_.showError(error.what());
                return false;
            }
        }
    }
}

bool OrganizerDatabase::refuse(const db::DatabaseError& error) {
    if (error.jetError() == db::kJetFileInUse) {
        boxes_.showMessage(kCaption, "Quillery database is busy. Please close Quillery.",
                           win::MessageIcon::Warning);
    } else {
        boxes_.showError(error.what());
    }
    return false;
}

void OrganizerDatabase::reopen() {
    closeAll();
    setKindTexts();
    q_ab_fields.setText(kAbFieldsText);
    q_sync_data.setText(kSyncDataText);
    ADOConnection1.open();
    proveReadable();
}

// Reading the kinds' tables is what proves that the file can be read with this text (a wrong
// key fails the first read), so the program's tables are looked for, and created if need be,
// only after that.
void OrganizerDatabase::connect(const std::string& text) {
    ADOConnection1.setConnectionText(text);
    ADOConnection1.open();
    proveReadable();
    ensureProgramTable(q_sync_data, kSyncDataText, syncDataCreatingStatement());
    ensureProgramTable(q_apps_tmp, kAppsTmpText, tasksTmpCreatingStatement());
}

// One cheap read of each kind's table, with the statements the stages read them by: a
// missing table or a wrong password fails here, at the open, as before; no row is read, so
// no copy is taken that the stages could later send in place of the row.
void OrganizerDatabase::proveReadable() {
    for (const KindStatements& statements : allKindStatements()) {
        db::Query& query = kindQuery(statements.kind);
        const std::string text = query.text();
        query.setText(text + " limit 0");
        query.open();
        query.close();
        query.setText(text);
    }
}

void OrganizerDatabase::reconnect() {
    closeAll();
    ADOConnection1.open();
    proveReadable();
}

// Only a missing table is acted on; any other failure to read the table leaves it alone, and
// the command that needs it later reports it. A failure to create the table or to reconnect
// afterwards is the caller's to handle.
void OrganizerDatabase::ensureProgramTable(db::Query& query, const std::string& selectText,
                                           const std::string& creatingStatement) {
    query.setText(selectText);
    try {
        query.open();
        return;
    } catch (const db::DatabaseError& error) {
        if (error.jetError() != db::kJetNoSuchTable)
            return;
    }
    query.setText(creatingStatement);
    query.execute();
    query.setText(selectText);
    reconnect();
}

// Closing the connection closes every query on it, as the engine's record sets do.
void OrganizerDatabase::closeAll() {
    for (db::Query* query : {&q_addrbook, &q_ab_fields, &q_tasks, &q_apps, &q_apps_tmp, &q_notes,
                             &q_sync_data, &q_attach}) {
        query->close();
    }
    ADOConnection1.close();
}
