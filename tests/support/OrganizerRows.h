#pragma once
// Rows put into and read back from an organizer file by a test, through any connection on
// it: the test's own or the program's. Values are bound, never spliced into the text.
//
//     const std::int64_t id = insertRow(connection, "tasks", {{"Type", "1"}, {"Title", "Shop"}});
//     auto row = selectRows(connection, "select * from tasks where ID = ?1", {id});
//     EXPECT_EQ(scalarOf(connection, "select count(*) as n from tasks"), 1);

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "platform/db/Connection.h"
#include "platform/db/Query.h"

// A row's columns by name, in the order they are written.
using OrganizerColumns = std::vector<std::pair<std::string, db::Value>>;

// The rows of `sql`, opened on the first.
inline std::unique_ptr<db::Query> selectRows(db::Connection& connection, const std::string& sql,
                                             std::vector<db::Value> parameters = {}) {
    auto query = std::make_unique<db::Query>(connection);
    query->setText(sql);
    query->setParameters(std::move(parameters));
    query->open();
    return query;
}

// The column `n` of the first row of `sql`: a count, or a max(...) as n.
inline std::int64_t scalarOf(db::Connection& connection, const std::string& sql,
                             std::vector<db::Value> parameters = {}) {
    return selectRows(connection, sql, std::move(parameters))->integer("n");
}

// Inserts a row into `table` and answers its id, the highest `ID` of the table.
inline std::int64_t insertRow(db::Connection& connection, const std::string& table,
                              const OrganizerColumns& columns) {
    std::string names;
    std::string marks;
    std::vector<db::Value> values;
    for (const auto& [name, value] : columns) {
        names += (names.empty() ? "" : ", ") + name;
        marks += (marks.empty() ? "?" : ", ?") + std::to_string(values.size() + 1);
        values.push_back(value);
    }
    connection.execute("insert into " + table + " (" + names + ") values (" + marks + ")", values);
    return scalarOf(connection, "select max(ID) as n from " + table);
}
