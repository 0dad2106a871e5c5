// `quillery-standin tasks|calendar|notes`: the organizer's tasks, appointments and notes,
// looked at and changed the way a person does in the organizer. Every change sets the
// record's `Modified` to now, as the organizer does: the synchronizer tells edited records
// from unchanged ones by it.

#include <cstdint>
#include <memory>
#include <optional>
#include <ostream>
#include <span>
#include <string>
#include <vector>

#include "Commands.h"
#include "RecordKinds.h"
#include "StandinDatabase.h"
#include "Values.h"
#include "common/Clock.h"
#include "organizerdb/RichTextConverter.h"
#include "platform/db/Connection.h"
#include "platform/db/Query.h"

namespace standin {
namespace {

// Compared as whole strings, so "1" and "011" are refused although they look like numbers. The
// error text in valueOf spells out the same list and has to change together with it.
constexpr std::string_view kRepeatCodes[] = {"0", "11", "12", "2", "31", "32", "41", "42"};

// One column to write, under its name in the table. A single assignment can yield two of these.
struct Change {
    std::string column;
    db::Value value;
};

// Checks the typed text against the property's kind and gives the value to store. Empty text
// depends on the kind: Text and WeekDays store an empty string; Integer, Date, Description and Rtf
// give a default db::Value; YesNo, RepeatCode and EndType refuse it with a CommandError.
db::Value valueOf(const Property& property, const std::string& text, RichTextConverter& converter) {
    std::string name(property.name);
    switch (property.kind) {
        case ValueKind::Text:
            return text;
        case ValueKind::Integer:
            return text.empty() ? db::Value() : db::Value(std::int64_t{parseNumber(name, text)});
        case ValueKind::Date:
            return text.empty() ? db::Value() : db::Value(parseDateTime(name, text));
        case ValueKind::YesNo:
            return parseYesNo(name, text);
        case ValueKind::Description:
            return text.empty() ? db::Value() : db::Value(converter.TextToDescription(text));
        case ValueKind::Rtf:
            if (text.empty()) {
                return db::Value();
            }
            // Only the opening characters are checked here, with case and without skipping leading
            // blanks; the rest of the document goes to the converter as typed.
            if (!text.starts_with("{\\rtf")) {
                throw CommandError(name + ": the value is not an RTF document ({\\rtf1 ...})");
            }
            return converter.RtfToDescription(text);
        case ValueKind::RepeatCode:
            for (std::string_view code : kRepeatCodes) {
                if (text == code) {
                    return text;
                }
            }
            throw CommandError(name + ": '" + text +
                               "' is not a repeat code (0, 11, 12, 2, 31, 32, 41 or 42)");
        case ValueKind::EndType:
            if (text == "0" || text == "1" || text == "2") {
                return text;
            }
            throw CommandError(name + ": '" + text + "' is not 0, 1 or 2");
        case ValueKind::WeekDays:
            // "0111110" passes as Monday to Friday. The length test is needed beside the character
            // test, which alone would let "01" through.
            if (text.empty() ||
                (text.size() == 7 && text.find_first_not_of("01") == std::string::npos)) {
                return text;
            }
            throw CommandError(name + ": '" + text +
                               "' is not seven characters 0 or 1, Sunday first");
    }
    // Each case above returns or throws, so this is reached only by a kind without a case of its
    // own.
    return db::Value();
}

// Every value is read before anything is written, so that one bad value changes nothing.
std::vector<Change> changesFrom(const RecordKind& kind, const Arguments& arguments,
                                RichTextConverter& converter) {
    // Changes stay in the order typed and duplicates are kept: "Priority=1 Priority=3" gives two
    // entries, and setColumn later lets the second win. No assignments give an empty list.
    std::vector<Change> changes;
    for (const Assignment& assignment : parseAssignments(arguments)) {
        const Property* property = findProperty(kind, assignment.name);
        if (!property) {
            throw CommandError("a " + std::string(kind.singular) + " has no property '" +
                               assignment.name + "'");
        }
        db::Value value = valueOf(*property, assignment.value, converter);
        // "Rtf" is a name for the person to type and not a column, so its value goes to the column
        // in alsoColumn, Description. When a note is given both Description and Rtf, the one typed
        // last therefore stays.
        std::string column(property->kind == ValueKind::Rtf ? property->alsoColumn
                                                            : property->name);
        changes.push_back({column, value});
        // "Remind=2024-05-01 09:00" adds one change for Remind and one with the same value for
        // O_Remind. Rtf is left out because its alsoColumn was already the target above.
        if (!property->alsoColumn.empty() && property->kind != ValueKind::Rtf) {
            changes.push_back({std::string(property->alsoColumn), value});
        }
    }
    return changes;
}

// Reads the column that bears the property's name from the row the query stands on; a null gives
// an empty string. It must not be called for an Rtf property, whose name is no column.
std::string shownValue(const Property& property, const db::Query& row,
                       RichTextConverter& converter) {
    std::string column(property.name);
    if (row.isNull(column)) {
        return {};
    }
    switch (property.kind) {
        case ValueKind::Integer:
            return std::to_string(row.integer(column));
        case ValueKind::Date:
            return formatDateTime(row.real(column));
        case ValueKind::Description:
            return oneLine(converter.DescriptionToText(row.bytes(column)));
        // The remaining kinds are stored as text, so flags and codes are shown as they stand in
        // the table, for example "Y" or "31".
        default:
            return oneLine(row.text(column));
    }
}

// Carries out one subcommand on one kind of record over a connection of its own. The constructor
// opens the database and throws when it can't, so a session that exists has an open connection.
// The kind and the console are held by reference and must outlive it.
class RecordSession {
public:
    RecordSession(const Options& options, const RecordKind& kind, Console& console)
        : kind_(kind), console_(console) {
        openOrganizer(connection_, options, console);
    }

    // Prints the ID and title of each record, parted by a tab. The condition matters for the
    // calendar, whose table also holds the changed and deleted occurrences of series; those rows
    // are not listed.
    void list() {
        db::Query query(connection_);
        query.setText("SELECT ID, Title FROM " + table() + " WHERE " + condition() +
                      " ORDER BY ID");
        query.open();
        for (; !query.eof(); query.next()) {
            console_.out << query.integer("ID") << '\t' << oneLine(query.text("Title")) << '\n';
        }
    }

    void show(std::int64_t id) {
        // Throws before the first line is printed, so an unknown ID leaves the output empty.
        auto row = find(id);
        console_.out << "Id=" << id << '\n';
        printProperties(*row, "");
        console_.out << "Modified="
                     << (row->isNull("Modified") ? "" : formatDateTime(row->real("Modified")))
                     << '\n';
        if (kind_.table == "calendar") {
            showExceptions(id);
        }
    }

    // Layers three sources of values: the defaults of the kind, then the typed changes, then
    // Modified. "Priority=1" replaces the default 2, while Title, which has no default, is
    // appended. The new row's ID is printed so that the caller can use it with show, set or
    // delete.
    void add(const Arguments& assignments) {
        std::vector<Change> changes = changesFrom(kind_, assignments, converter_);
        ColumnValues columns = kind_.newRowDefaults();
        for (Change& change : changes) {
            setColumn(columns, change.column, std::move(change.value));
        }
        setColumn(columns, "Modified", common::localNow());
        console_.out << insertRow(connection_, kind_.table, std::move(columns)) << '\n';
    }

    void set(std::int64_t id, const Arguments& assignments) {
        std::vector<Change> changes = changesFrom(kind_, assignments, converter_);
        // Called only for its exception: an UPDATE that matches no row would otherwise pass
        // without a word. It also keeps set from reaching a row of the table that is not a record
        // of this kind.
        find(id);
        // Merging through setColumn leaves each column once in the SET list, even when a property
        // was typed twice.
        ColumnValues columns;
        for (Change& change : changes) {
            setColumn(columns, change.column, std::move(change.value));
        }
        setColumn(columns, "Modified", common::localNow());
        std::string settings;
        std::vector<db::Value> values;
        for (auto& [column, value] : columns) {
            // The value is pushed before its number is taken, so the placeholders count from 1: a
            // change of Title gives "Title = ?1, Modified = ?2", and the ID below becomes ?3.
            // Column names are joined into the text because they come from the property tables and
            // not from what was typed; the values are bound.
            values.push_back(std::move(value));
            settings +=
                (settings.empty() ? "" : ", ") + column + " = ?" + std::to_string(values.size());
        }
        values.push_back(id);
        connection_.execute("UPDATE " + table() + " SET " + settings + " WHERE ID = ?" +
                                std::to_string(values.size()),
                            values);
    }

    // A series goes with its changed and deleted occurrences; every record with its
    // attachments.
    void remove(std::int64_t id) {
        // Stops with an error before the transaction begins when the ID is not a record of this
        // kind, such as the ID of a single changed occurrence.
        find(id);
        Transaction transaction(connection_);
        // Both parameters in placeholder order: ?1 is the record, ?2 the number its kind has in
        // the attachments table. Statements that use ?1 alone are given just the first.
        const std::vector<db::Value> ids = {id, std::int64_t{kind_.attachmentsDatabase}};
        if (kind_.table == "calendar") {
            // Has to run before the occurrences themselves are deleted: the subquery finds the
            // owners of these attachments through their calendar rows, and would find none
            // afterwards.
            connection_.execute(
                "DELETE FROM attachments WHERE DatabaseID = ?2 AND OwnerID IN "
                "(SELECT ID FROM calendar WHERE OwnerID = ?1 AND Type IN ('3', '4'))",
                ids);
            connection_.execute("DELETE FROM calendar WHERE OwnerID = ?1 AND Type IN ('3', '4')",
                                std::span(ids).first(1));
        }
        // OwnerID alone is not enough, because the kinds live in separate tables and a task and a
        // note can have the same ID.
        connection_.execute("DELETE FROM attachments WHERE DatabaseID = ?2 AND OwnerID = ?1", ids);
        connection_.execute("DELETE FROM " + table() + " WHERE ID = ?1", std::span(ids).first(1));
        // An exception in one of the deletions skips this line, and the destructor of the
        // transaction rolls back what was done.
        transaction.commit();
    }

private:
    std::string table() const { return std::string(kind_.table); }
    // The parentheses keep the condition whole when find joins it to another test with AND, even
    // if a kind's condition came to contain OR.
    std::string condition() const { return "(" + std::string(kind_.condition) + ")"; }

    // Replaces the value of a column already in the list, or appends the column. This keeps names
    // unique, which the INSERT and UPDATE built from the list rely on. The comparison minds case;
    // that is enough because names come from the property tables in one fixed spelling.
    static void setColumn(ColumnValues& columns, const std::string& column, db::Value value) {
        for (auto& [name, existing] : columns) {
            if (name == column) {
                existing = std::move(value);
                return;
            }
        }
        columns.emplace_back(column, std::move(value));
    }

    // Gives an open query standing on the record's row, never null, and throws when the ID is
    // missing or belongs to a row outside the kind's condition. The query runs on connection_, so
    // it is for use within the session.
    std::unique_ptr<db::Query> find(std::int64_t id) {
        auto query = std::make_unique<db::Query>(connection_);
        query->setText("SELECT * FROM " + table() + " WHERE ID = ?1 AND " + condition());
        query->setParameters({id});
        query->open();
        if (query->eof()) {
            throw CommandError("there is no " + std::string(kind_.singular) + " with the ID " +
                               std::to_string(id));
        }
        return query;
    }

    void printProperties(const db::Query& row, const std::string& prefix) {
        for (const Property& property : kind_.properties) {
            // Rtf shares its column with Description, which is printed as plain text already.
            if (property.kind != ValueKind::Rtf) {
                console_.out << prefix << property.name << '='
                             << shownValue(property, row, converter_) << '\n';
            }
        }
    }

    // Rows that point to the series by OwnerID are its exceptions: Type '3' is a deleted
    // occurrence, '4' a changed one. The number in the prefix counts the lines' groups from 1 and
    // is not an ID; ordering by ID after RecurrenceIndex keeps it steady when two rows share an
    // index.
    void showExceptions(std::int64_t id) {
        db::Query exceptions(connection_);
        exceptions.setText(
            "SELECT * FROM calendar WHERE OwnerID = ?1 AND Type IN ('3', '4') "
            "ORDER BY RecurrenceIndex, ID");
        exceptions.setParameters({id});
        exceptions.open();
        for (int number = 1; !exceptions.eof(); exceptions.next(), ++number) {
            std::string prefix = "Exception." + std::to_string(number) + ".";
            bool deleted = exceptions.text("Type") == "3";
            console_.out << prefix << "Deleted=" << (deleted ? "Y" : "N") << '\n'
                         << prefix << "RecurrenceIndex=" << exceptions.integer("RecurrenceIndex")
                         << '\n';
            // A changed occurrence shows what makes it differ from its series.
            for (std::string_view name : {"Title", "B_Date", "End_Date", "All_Day"}) {
                // A deleted occurrence has only its start date shown, which tells which day is
                // missing from the series.
                if (deleted && name != "B_Date") {
                    continue;
                }
                // Dereferenced without a test, so the four names above must remain in the
                // calendar's property table. The session's kind is the calendar here, since show
                // calls this for no other.
                const Property& property = *findProperty(kind_, name);
                console_.out << prefix << name << '='
                             << shownValue(property, exceptions, converter_) << '\n';
            }
        }
    }

    const RecordKind& kind_;
    Console& console_;
    db::Connection connection_;
    RichTextConverter converter_;
};

}  // namespace

// Checks the subcommand, the number of arguments and the ID before a session is made, so that a
// mistyped command neither opens the database nor reads a password. The counts include the
// subcommand itself.
int runRecords(const Options& options, const std::string& kindName, const Arguments& arguments,
               Console& console) {
    const RecordKind* kind = findRecordKind(kindName);
    if (!kind) {
        throw UsageError("unknown kind of record '" + kindName + "'");
    }
    if (arguments.empty()) {
        throw UsageError(kindName + ": missing subcommand");
    }
    const std::string& verb = arguments.front();
    // The largest size_t, which serves as "no upper limit".
    const std::size_t any = static_cast<std::size_t>(-1);
    if (verb == "list") {
        requireArgumentCount(arguments, 1, 1);
    } else if (verb == "show" || verb == "delete") {
        requireArgumentCount(arguments, 2, 2);
    } else if (verb == "add") {
        // One argument is enough: add without properties makes a row of defaults.
        requireArgumentCount(arguments, 1, any);
    } else if (verb == "set") {
        // The subcommand, the ID and at least one assignment.
        requireArgumentCount(arguments, 3, any);
    } else {
        throw UsageError(kindName + ": unknown subcommand '" + verb + "'");
    }
    std::optional<std::int64_t> id;
    if (verb == "show" || verb == "delete" || verb == "set") {
        id = parseId(arguments[1]);
    }

    RecordSession session(options, *kind, console);
    if (verb == "list") {
        session.list();
    } else if (verb == "show") {
        session.show(*id);
    } else if (verb == "add") {
        session.add({arguments.begin() + 1, arguments.end()});
    } else if (verb == "set") {
        session.set(*id, {arguments.begin() + 2, arguments.end()});
    } else {
        // Only delete is left, as other words were refused above.
        session.remove(*id);
    }
    return 0;
}

}  // namespace standin
