#pragma once
// The organizer's tasks, appointments and notes as the stand-in edits them: for each kind its
// table, which of its rows are records of the kind, the properties a person may set (named
// after the organizer's own columns) and the values a new row starts with.

#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/db/Value.h"

namespace standin {

enum class ValueKind {
    Text,
    Integer,
    Date,
    YesNo,
    Description,  // plain text, kept as a rich-text document
    Rtf,          // an RTF document, kept as a rich-text document
    RepeatCode,   // the organizer's repeat codes
    EndType,      // how a series ends: 0 never, 1 after a count, 2 on a date
    WeekDays,     // seven '0'/'1' characters, Sunday first
};

struct Property {
    std::string_view name;  // as the person writes it, and the column it sets
    ValueKind kind;
    std::string_view alsoColumn = {};  // a column that always takes the same value
};

using ColumnValues = std::vector<std::pair<std::string, db::Value>>;

struct RecordKind {
    std::string_view table;
    std::string_view singular;
    // The condition that selects the records of the kind among the table's rows.
    std::string_view condition;
    // The `databaseid` of the kind's rows of the attachments table.
    int attachmentsDatabase;
    std::span<const Property> properties;
    ColumnValues (*newRowDefaults)();
};

// `tasks`, `calendar` or `notes`; null for any other name.
const RecordKind* findRecordKind(std::string_view name);

// The property of `kind` named `name` (without regard to case); null when there is none.
const Property* findProperty(const RecordKind& kind, std::string_view name);

}  // namespace standin
