#include "OrganizerWriter.h"

#include <algorithm>
#include <cstdint>
#include <numeric>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "RecordKinds.h"
#include "StandinDatabase.h"
#include "common/Clock.h"
#include "organizerdb/RichTextConverter.h"
#include "platform/db/Connection.h"
#include "platform/db/Query.h"
#include "platform/db/Transaction.h"

namespace benchworld {
namespace {

// The six contact fields of every generated contact, as the catalogue names them.
constexpr std::string_view kContactFields[] = {"First Name",     "Last Name",    "Company",
                                               "Business Phone", "Mobile Phone", "E-mail"};
// Values of the catalogue's FieldType column. They are also copied into each ContactsFields row
// and decide which column holds the field's text.
constexpr int kMemo = 0;
constexpr int kPhone = 1;
constexpr int kEmail = 2;
constexpr int kInternet = 3;

// One catalogue row. catalogueField fills it by position, so the order of these members matters.
struct CatalogueField {
    std::int64_t id = 0;
    int type = kMemo;
    std::int64_t sortNo = 0;
};

// A field's text lives in one of two columns, chosen by its type. The fill and the edit both ask
// here, so that an edited company lands in the column it was first written to. Types other than
// phone, e-mail and internet go to the memo column.
std::string contentsColumn(int type) {
    return type == kPhone || type == kEmail || type == kInternet ? "ContentsString"
                                                                 : "ContentsMemo";
}

void openDatabase(db::Connection& connection, const std::filesystem::path& database) {
    connection.setConnectionText(standin::connectionText(database, std::nullopt));
    connection.open();
}

// Looks up a default field by name, ignoring ASCII case. If several rows share the name, the one
// with the lowest SortNo, then the lowest ID, is taken; if there is none, it throws before
// anything is written for the field.
CatalogueField catalogueField(db::Connection& connection, std::string_view name) {
    db::Query query(connection);
    query.setText(
        "SELECT ID, FieldType, SortNo FROM contactsfieldslist WHERE Def = 'Y' AND "
        "FieldName = ?1 COLLATE NOCASE ORDER BY SortNo, ID");
    query.setParameters({std::string(name)});
    query.open();
    if (query.eof()) {
        throw std::runtime_error("the organizer's catalogue has no field '" + std::string(name) +
                                 "'");
    }
    return {query.integer("ID"), static_cast<int>(query.integer("FieldType")),
            query.integer("SortNo")};
}

// The value of `field` for the contact `index` called `name`; the numbers differ from the
// handheld's, so that no contact of one side equals one of the other.
std::string contactValue(std::string_view field, std::size_t index, const std::string& name) {
    std::string number = std::to_string(1000000 + index);
    if (field == "First Name") {
        return "First " + name;
    }
    if (field == "Last Name") {
        return "Last " + name;
    }
    if (field == "Company") {
        return name + " Ltd";
    }
    if (field == "Business Phone") {
        return "+44 20 7" + number;
    }
    if (field == "Mobile Phone") {
        return "+44 77 0" + number;
    }
    // Reached by every name not tested above, which today is "E-mail" alone. A field added to
    // kContactFields needs its own branch, or it would be given an address.
    return "c" + number + "@example.org";
}

// Replaces the value of a column the defaults already contain and appends the column otherwise, so
// that a column is not listed twice in the insert. Names are compared exactly, including case.
void set(standin::ColumnValues& columns, const std::string& column, db::Value value) {
    for (auto& [name, existing] : columns) {
        if (name == column) {
            existing = std::move(value);
            return;
        }
    }
    columns.emplace_back(column, std::move(value));
}

// The names asked for are fixed in this code, so a missing kind is a programming error and throws
// logic_error, not a database error.
const standin::RecordKind& recordKind(std::string_view name) {
    const standin::RecordKind* kind = standin::findRecordKind(name);
    if (!kind) {
        throw std::logic_error("the stand-in has no kind " + std::string(name));
    }
    return *kind;
}

void addContacts(db::Connection& connection, const WorldShape& shape) {
    std::vector<CatalogueField> fields;
    for (std::string_view name : kContactFields) {
        fields.push_back(catalogueField(connection, name));
    }
    // The stand-in numbers a contact's fields in catalogue order, from 0.
    std::vector<std::size_t> order(fields.size());
    // Sorts positions and leaves `fields` alone, because a position also indexes kContactFields.
    // If the first three fields had sort numbers 5, 1 and 3, their order would be 1, 2, 0. The ID
    // breaks ties, as in catalogueField.
    std::iota(order.begin(), order.end(), std::size_t{0});
    std::sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
        return fields[a].sortNo != fields[b].sortNo ? fields[a].sortNo < fields[b].sortNo
                                                    : fields[a].id < fields[b].id;
    });
    for (std::size_t index = 0; index < shape.items; ++index) {
        std::string name = itemName(Side::Organizer, index);
        std::string title =
            contactValue("First Name", index, name) + " " + contactValue("Last Name", index, name);
        // HasPhone, HasEmail and HasInternet are constants that describe the six fields written
        // below, so they must change together with kContactFields. The title, "First X Last X", is
        // what editOrganizer later searches for.
        connection.execute(
            "INSERT INTO contacts (OwnerID, Type, Title, HasAttachment, HasPhone, HasEmail, "
            "HasInternet, Remind_Check, Remind_Before, Remind_Before_Val, Alarm_Action, "
            "Play_Sound, Modified) VALUES (0, '1', ?1, 'N', 'Y', 'Y', 'N', 'N', 0, 0, '0', 'Y', "
            "?2)",
            std::vector<db::Value>{title, common::localNow()});
        db::Query created(connection);
        // Has to be read before the field rows are inserted, since each insert on this connection
        // changes last_insert_rowid().
        created.setText("SELECT last_insert_rowid() AS ID");
        created.open();
        std::int64_t id = created.integer("ID");
        // `rno` is the row's number within the contact, and order[rno] the field that belongs
        // there. Only the two name fields are marked as parts of the title.
        for (std::size_t rno = 0; rno < order.size(); ++rno) {
            std::string_view fieldName = kContactFields[order[rno]];
            const CatalogueField& field = fields[order[rno]];
            bool asTitle = fieldName == "First Name" || fieldName == "Last Name";
            connection.execute(
                "INSERT INTO ContactsFields (OwnerID, Rno, FieldType, FieldID, AsTitle, " +
                    contentsColumn(field.type) + ") VALUES (?1, ?2, ?3, ?4, ?5, ?6)",
                std::vector<db::Value>{id, static_cast<std::int64_t>(rno), std::int64_t{field.type},
                                       field.id, std::string(asTitle ? "1" : "0"),
                                       contactValue(fieldName, index, name)});
        }
    }
}

void addRecords(db::Connection& connection, const WorldShape& shape) {
    RichTextConverter converter;
    const standin::RecordKind& tasks = recordKind("tasks");
    const standin::RecordKind& calendar = recordKind("calendar");
    const standin::RecordKind& notes = recordKind("notes");
    for (std::size_t index = 0; index < shape.items; ++index) {
        std::string name = itemName(Side::Organizer, index);
        common::DateTime start = itemStart(index);

        // The defaults are fetched anew for each row, because `set` changes them and insertRow is
        // handed the list by move.
        standin::ColumnValues task = tasks.newRowDefaults();
        set(task, "Title", "Task " + name);
        set(task, "B_Date", common::dateOnly(start));
        set(task, "End_Date", common::dateOnly(start) + 3);
        set(task, "Modified", common::localNow());
        standin::insertRow(connection, tasks.table, std::move(task));

        standin::ColumnValues appointment = calendar.newRowDefaults();
        set(appointment, "Title", "Appointment " + name);
        set(appointment, "B_Date", start);
        set(appointment, "End_Date", start + 1.0 / 24);
        if (WorldShape::repeats(index)) {
            // Weekly on the start's weekday (4 January 2027 is a Monday), never ending.
            std::string weekDays = "0000000";
            // Position 0 is Sunday. Index 9 gives (1 + 9) % 7 = 3 and the text "0001000", a
            // Wednesday, which is also the weekday nine days after Monday 4 January. The
            // handheld's mask uses the same formula, and both depend on the dates itemStart gives.
            weekDays[(1 + index % 364) % 7] = '1';
            set(appointment, "Repeat", std::string("2"));
            set(appointment, "Count_Val", std::int64_t{1});
            set(appointment, "Week_Days", weekDays);
        }
        set(appointment, "Modified", common::localNow());
        standin::insertRow(connection, calendar.table, std::move(appointment));
    }
    for (std::size_t index = 0; index < shape.notes(); ++index) {
        std::string name = itemName(Side::Organizer, index);
        standin::ColumnValues note = notes.newRowDefaults();
        set(note, "Title", "Note " + name);
        set(note, "Description",
            converter.TextToDescription("The body of note " + name + ", one short line."));
        set(note, "Modified", common::localNow());
        standin::insertRow(connection, notes.table, std::move(note));
    }
}

}  // namespace

void fillOrganizer(const std::filesystem::path& database, const WorldShape& shape) {
    db::Connection connection;
    openDatabase(connection, database);
    // A single transaction spares SQLite a commit for each of the many inserts. Commit is reached
    // only when both calls below have returned without throwing.
    db::Transaction transaction(connection);
    addContacts(connection, shape);
    addRecords(connection, shape);
    transaction.commit();
}

void editOrganizer(const std::filesystem::path& database, const WorldShape& shape, int percent) {
    db::Connection connection;
    openDatabase(connection, database);
    CatalogueField company = catalogueField(connection, "Company");
    db::Transaction transaction(connection);
    for (std::size_t index = 0; index < shape.items; ++index) {
        if (!isEdited(index, percent)) {
            continue;
        }
        std::string name = itemName(Side::Organizer, index);
        // One list serves both statements below through numbered parameters: the first uses ?1, ?2
        // and ?4, the second ?3 and ?4. Reordering the list means renumbering both.
        std::vector<db::Value> contact = {name + " Holdings", company.id, common::localNow(),
                                          "First " + name + " Last " + name};
        // The company is a row of ContactsFields, so the contact is found by its title and the row
        // by its owner and field ID. The title has no company in it and stays as it is, so a
        // repeated edit finds the contact again.
        connection.execute("UPDATE ContactsFields SET " + contentsColumn(company.type) +
                               " = ?1 WHERE FieldID = ?2 AND Deleted IS NULL AND OwnerID IN "
                               "(SELECT ID FROM contacts WHERE Type = '1' AND Title = ?4)",
                           contact);
        connection.execute("UPDATE contacts SET Modified = ?3 WHERE Type = '1' AND Title = ?4",
                           contact);
        // The old title is both the search key and the start of the new one: "Task X" becomes
        // "Task X (edited)". A second pass no longer finds "Task X", so the suffix is not added
        // twice.
        for (auto [table, prefix] :
             {std::pair{"tasks", "Task "}, std::pair{"calendar", "Appointment "}}) {
            connection.execute(std::string("UPDATE ") + table +
                                   " SET Title = ?1 || ' (edited)', Modified = ?2 "
                                   "WHERE Title = ?1",
                               std::vector<db::Value>{prefix + name, common::localNow()});
        }
        // Notes have their own count; an index at or past it has no note to change.
        if (index < shape.notes()) {
            connection.execute(
                "UPDATE notes SET Title = ?1 || ' (edited)', Modified = ?2 WHERE Title = ?1",
                std::vector<db::Value>{"Note " + name, common::localNow()});
        }
    }
    transaction.commit();
}

}  // namespace benchworld
