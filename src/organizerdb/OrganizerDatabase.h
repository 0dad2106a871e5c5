#pragma once
// The organizer's database as the program uses it: one connection and the named working
// queries on it, alive as long as the program's main object. `OpenDatabase` connects (asking
// for the password when the file is protected), proves with one cheap read of each kind's
// table that the file can be read with that password, and makes sure the program's own two
// tables exist. The stores read their rows when their stage starts, not here: the organizer
// stays open while a run goes on, and a copy read at the open would be older than the row by
// the time its stage sends it.

#include <filesystem>
#include <string>

#include "convert/Kinds.h"
#include "organizerdb/PasswordPrompt.h"
#include "platform/db/Connection.h"
#include "platform/db/Query.h"
#include "platform/win/Reporting.h"

class OrganizerDatabase {
public:
    // `commandLineArgument` is the program's first command-line argument (empty when none):
    // "/pass=PASSWORD" carries the password. Messages go to `boxes`.
    OrganizerDatabase(std::filesystem::path databasePath, std::string commandLineArgument,
                      PasswordPrompt& prompt, win::MessageBoxes& boxes);

    // True when the connection is open and the kinds' tables read; false after a message to
    // the person, or when the person cancelled the password prompt.
    bool OpenDatabase();

    // Whether an earlier OpenDatabase succeeded and the connection is still open.
    bool isOpen() const { return opened_ && ADOConnection1.isOpen(); }

    db::Connection ADOConnection1;
    db::Query q_addrbook{ADOConnection1};
    db::Query q_ab_fields{ADOConnection1};
    db::Query q_tasks{ADOConnection1};
    db::Query q_apps{ADOConnection1};
    db::Query q_apps_tmp{ADOConnection1};
    db::Query q_notes{ADOConnection1};
    db::Query q_sync_data{ADOConnection1};
    db::Query q_attach{ADOConnection1};

private:
    // The working query of a kind: q_addrbook, q_tasks, q_apps or q_notes.
    db::Query& kindQuery(RecordKind kind);
    // Each kind's working query back on the kind's first text (KindStatements.h).
    void setKindTexts();
    void reopen();
    void connect(const std::string& connectionText);
    void proveReadable();
    void reconnect();
    void ensureProgramTable(db::Query& query, const std::string& selectText,
                            const std::string& creatingStatement);
    void closeAll();
    bool askUntilAccepted();
    bool refuse(const db::DatabaseError& error);

    std::filesystem::path databasePath_;
    std::string commandLineArgument_;
    PasswordPrompt& prompt_;
    win::MessageBoxes& boxes_;
    bool opened_ = false;
};
