/*
 * Builds the SQL text that creates two tables from constant column lists. A shared helper joins an
 * opening, the columns in array order and the white space it is given into one statement. Each
 * public function runs the helper on its first call and keeps the result in a local static, so
 * later calls return the same string. No database is touched here.
 */
#include "organizerdb/ProgramTables.h"

#include <span>
#include <string_view>

namespace {

// The engine's types as SQLite spells them: an autoincrement column becomes the row id,
// sized texts plain TEXT, decimals INTEGER, date-times REAL (days since 30 December 1899)
// and long binaries BLOB.
constexpr std::string_view kAutoIncrement = "INTEGER PRIMARY KEY AUTOINCREMENT";
constexpr std::string_view kInteger = "INTEGER";
constexpr std::string_view kText = "TEXT";
constexpr std::string_view kDateTime = "REAL";
constexpr std::string_view kBinary = "BLOB";

struct Column {
    std::string_view name;
    std::string_view type;
};

constexpr Column kSyncDataColumns[] = {
    {"id", kAutoIncrement},   {"dev_name", kText},      {"sync_direction", kInteger},
    {"rec_type", kInteger},   {"dev_rec_id", kInteger}, {"qy_rec_id", kInteger},
    {"sync_date", kDateTime},
};

// The order of the entries is the order of the columns in the created table, so moving one changes
// what a `select *` returns first.
constexpr Column kTasksTmpColumns[] = {
    {"ID", kAutoIncrement},
    {"OwnerID", kInteger},
    {"SortNo", kInteger},
    {"Type", kText},
    {"FImageIndex", kInteger},
    {"FImage", kBinary},
    {"HasException", kText},
    {"HasAttachment", kText},
    {"Title", kText},
    {"B_Date", kDateTime},
    {"End_Date", kDateTime},
    {"All_Day", kText},
    {"Priority", kInteger},
    {"Completion", kInteger},
    {"Category", kBinary},
    {"Remind", kDateTime},
    {"Remind_Check", kText},
    {"Remind_Before", kInteger},
    {"Remind_Before_Val", kInteger},
    {"Alarm_Action", kInteger},
    {"Alarm_Tasks", kBinary},
    {"Play_Sound", kText},
    {"Sound_File", kText},
    {"Repeat", kText},
    {"RecurrenceIndex", kInteger},
    {"Repeat_Count", kInteger},
    {"Per_Date", kDateTime},
    {"Per_Type", kText},
    {"DismissDate", kDateTime},
    {"Description", kBinary},
    {"Count_Val", kInteger},
    {"Week_Days", kText},
    {"Day_M", kInteger},
    {"Month_Y", kInteger},
    {"W_NUM", kInteger},
    {"DOW", kInteger},
    {"S_Visible", kText},
    {"S_Color", kInteger},
    {"S_Left", kInteger},
    {"S_Top", kInteger},
    {"S_Width", kInteger},
    {"S_Height", kInteger},
    {"S_OnTop", kText},
    {"S_Transparency", kInteger},
    {"S_RecIndex", kInteger},
    {"Modified", kDateTime},
    {"Deleted", kText},
};

// `opening` must already end with "(", since only the closing one is added here. Names go in
// unquoted, so each has to be a plain SQL identifier. With an empty `beforeEach` and
// `beforeClosing`, the opening "create table t(" and the columns a INTEGER and b TEXT give "create
// table t(a INTEGER,b TEXT)".
std::string creatingStatement(std::string_view opening, std::span<const Column> columns,
                              std::string_view beforeEach, std::string_view beforeClosing) {
    std::string statement(opening);
    for (std::size_t i = 0; i < columns.size(); ++i) {
        // The comma goes before every column but the first, because SQLite rejects one left before
        // the closing parenthesis.
        if (i > 0)
            statement += ',';
        statement += beforeEach;
        statement += columns[i].name;
        statement += ' ';
        statement += columns[i].type;
    }
    statement += beforeClosing;
    statement += ')';
    return statement;
}

}  // namespace

const std::string& syncDataCreatingStatement() {
    // Initialised once, even when threads race for the first call; the returned reference stays
    // valid until the program's statics are destroyed.
    static const std::string statement =
        creatingStatement("create table sync_data(", kSyncDataColumns, "\t\t\t\t\t\t\t\t", "");
    return statement;
}

const std::string& tasksTmpCreatingStatement() {
    static const std::string statement =
        creatingStatement("CREATE TABLE tasks_tmp(", kTasksTmpColumns, "\t  ", "    ");
    return statement;
}
