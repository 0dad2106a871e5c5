#pragma once
// A fresh, unprotected organizer file opened by the program's OrganizerDatabase, as the
// tests of the stores and the mapping table start from; the row helpers run on the
// program's own connection, so that they see the program's uncommitted writes.
//
//     class TasksStoreTest : public OrganizerStoreFixture {
//         void SetUp() override {
//             OrganizerStoreFixture::SetUp();
//             store = std::make_unique<TasksStore>(*database, ...);
//         }
//     };

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "NeverAskedPrompt.h"
#include "OrganizerFile.h"
#include "OrganizerRows.h"
#include "TempFolder.h"
#include "convert/Kinds.h"
#include "organizerdb/KindStatements.h"
#include "organizerdb/OrganizerDatabase.h"
#include "platform/db/Query.h"
#include "platform/win/Reporting.h"

class OrganizerStoreFixture : public ::testing::Test {
protected:
    explicit OrganizerStoreFixture(const std::string& folderPrefix = "deskbridge")
        : folder(folderPrefix) {}

    void SetUp() override {
        const auto path = folder / "quillery.qdb";
        createOrganizerFile(path);
        database = std::make_unique<OrganizerDatabase>(path, "", prompt, reporting);
        ASSERT_TRUE(database->OpenDatabase());
    }

    void execute(const std::string& sql, std::vector<db::Value> parameters = {}) {
        database->ADOConnection1.execute(sql, parameters);
    }
    std::int64_t insert(const std::string& table, const OrganizerColumns& columns) {
        return insertRow(database->ADOConnection1, table, columns);
    }
    std::unique_ptr<db::Query> select(const std::string& sql,
                                      std::vector<db::Value> parameters = {}) {
        return selectRows(database->ADOConnection1, sql, std::move(parameters));
    }
    std::int64_t scalar(const std::string& sql, std::vector<db::Value> parameters = {}) {
        return scalarOf(database->ADOConnection1, sql, std::move(parameters));
    }

    // `query` opened as the kind's stage opens its working query before writing.
    static db::Query& openForWriting(db::Query& query, RecordKind kind) {
        query.setText(std::string(kindStatements(kind).write));
        query.open();
        return query;
    }

    TempFolder folder;
    NeverAskedPrompt prompt;
    win::RecordingReporting reporting;
    std::unique_ptr<OrganizerDatabase> database;
};
