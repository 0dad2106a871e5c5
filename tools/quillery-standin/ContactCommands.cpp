// `quillery-standin contacts`: the organizer's contacts, each a row of `contacts` and one row
// of `ContactsFields` per value, pointing at the value's definition in the field catalogue.
// Properties are the catalogue's field names ("First Name", "E-mail", "Anniversary"), and
// Birthday and Description for the contact row itself. As in the organizer, the contact's
// title is made of its name fields, and its has-phone, has-e-mail and has-internet flags
// follow its fields; every change sets `Modified` to now.

#include <cstdint>
#include <memory>
#include <optional>
#include <ostream>
#include <span>
#include <string>
#include <vector>

#include "Commands.h"
#include "StandinDatabase.h"
#include "Values.h"
#include "common/AsciiCase.h"
#include "common/Clock.h"
#include "organizerdb/RichTextConverter.h"
#include "platform/db/Connection.h"
#include "platform/db/Query.h"

namespace standin {
namespace {

// Field types of the catalogue.
constexpr int kMemo = 0;
// These numbers, kMemo included, are stored in FieldType both in the catalogue and in the field
// rows, so changing one would misread existing databases.
constexpr int kPhone = 1;
constexpr int kEmail = 2;
constexpr int kInternet = 3;
// The two date types are handled alike here: parsed as a date and kept in ContentsDate.
constexpr int kReminderDate = 4;
constexpr int kDate = 5;

// The DatabaseID under which attachments belong to contacts. OwnerID alone is not enough to find
// them, since a record of another kind can have the same number.
constexpr int kAttachmentsDatabase = 2;

// The fields that make up a contact's title, in this order.
constexpr std::string_view kTitleFields[] = {"First Name", "Middle Name", "Last Name"};
// The title of a contact without a name.
constexpr std::string_view kTitleFallback = "Company";

// The constructor fills this by position from its SELECT, so the order of the members must match
// the order of the values there.
struct CatalogueField {
    std::int64_t id = 0;
    std::string name;
    int type = kMemo;
    std::int64_t sortNo = 0;
};

// A field's new value; none removes the field.
struct FieldChange {
    // Points into ContactSession::catalogue_, which is filled in the constructor and not changed
    // afterwards. Adding to that vector later could leave this pointer dangling.
    const CatalogueField* field;
    std::optional<db::Value> value;
};

// An unset birthday or description leaves the column as it is, while one that holds an empty
// db::Value clears it. A field is left alone by not being in the list at all. So `Birthday=`
// clears the birthday, and giving no Birthday argument keeps it.
struct ContactChanges {
    std::optional<db::Value> birthday;
    std::optional<db::Value> description;
    std::vector<FieldChange> fields;
};

bool isTitleField(std::string_view name) {
    for (std::string_view title : kTitleFields) {
        if (common::equalsIgnoringCase(title, name)) {
            return true;
        }
    }
    return false;
}

// Removes spaces and control characters at both ends: " Ann\r\n" has 6 characters, first stops at
// 1 and last at 4, which leaves "Ann". Blank text makes the two meet and gives an empty string.
// Without the cast to unsigned char, bytes of UTF-8 letters could be negative and would be cut off
// as blanks.
std::string trimmed(const std::string& text) {
    std::size_t first = 0;
    std::size_t last = text.size();
    while (first < last && static_cast<unsigned char>(text[first]) <= ' ') {
        ++first;
    }
    while (last > first && static_cast<unsigned char>(text[last - 1]) <= ' ') {
        --last;
    }
    return text.substr(first, last - first);
}

// The column that holds a value of the field type.
std::string contentsColumn(int type) {
    // The result is pasted into SQL as a column name, so it must stay one of these fixed words and
    // never come from input. A type not listed is treated as a memo.
    switch (type) {
        case kPhone:
        case kEmail:
        case kInternet:
            return "ContentsString";
        case kReminderDate:
        case kDate:
            return "ContentsDate";
        default:
            return "ContentsMemo";
    }
}

// One session serves one subcommand. The constructor opens the database and loads the catalogue,
// by which the writing methods recognize field names. Both add and set turn their arguments into
// ContactChanges, then call apply inside a transaction and commit as the last step, so a failure
// on the way never reaches the commit.
class ContactSession {
public:
    ContactSession(const Options& options, Console& console) : console_(console) {
        openOrganizer(connection_, options, console);
        // The order matters if two fields share a name: catalogueField returns the first match, so
        // the one with the lower SortNo wins.
        db::Query catalogue(connection_);
        catalogue.setText(
            "SELECT ID, FieldName, FieldType, SortNo FROM contactsfieldslist WHERE Def = 'Y' "
            "ORDER BY SortNo, ID");
        catalogue.open();
        for (; !catalogue.eof(); catalogue.next()) {
            catalogue_.push_back({catalogue.integer("ID"), catalogue.text("FieldName"),
                                  static_cast<int>(catalogue.integer("FieldType")),
                                  catalogue.integer("SortNo")});
        }
    }

    void list() {
        db::Query query(connection_);
        query.setText("SELECT ID, Title FROM contacts WHERE Type = '1' ORDER BY ID");
        query.open();
        for (; !query.eof(); query.next()) {
            // oneLine keeps a title with line breaks from spreading over several lines, so that
            // each line of the list is one contact.
            console_.out << query.integer("ID") << '\t' << oneLine(query.text("Title")) << '\n';
        }
    }

    void show(std::int64_t id) {
        // An unknown ID throws here, before any line is printed. The row stays open to the end
        // because the flags and Modified are read from it after the fields.
        auto row = find(id);
        console_.out << "Id=" << id << '\n'
                     << "Title=" << oneLine(row->text("Title")) << '\n'
                     << "Birthday="
                     << (row->isNull("Birthday") ? "" : formatDateTime(row->real("Birthday")))
                     << '\n'
                     << "Description="
                     << (row->isNull("Description")
                             ? ""
                             : oneLine(converter_.DescriptionToText(row->bytes("Description"))))
                     << '\n';
        // Names come from the catalogue table without the Def condition, so fields that the
        // session did not load are shown as well. The inner join leaves out a row whose FieldID
        // has no catalogue entry, as there is no name to print for it.
        db::Query fields(connection_);
        fields.setText(
            "SELECT f.FieldType, f.ContentsMemo, f.ContentsString, f.ContentsDate, l.FieldName "
            "FROM ContactsFields f JOIN contactsfieldslist l ON l.ID = f.FieldID "
            "WHERE f.OwnerID = ?1 AND f.Deleted IS NULL ORDER BY f.Rno, f.ID");
        fields.setParameters({id});
        fields.open();
        for (; !fields.eof(); fields.next()) {
            // The type stored in the field row decides which column holds the value, not the type
            // in the catalogue.
            std::string column = contentsColumn(static_cast<int>(fields.integer("FieldType")));
            std::string value;
            if (column == "ContentsDate") {
                value = common::formatShortDate(fields.real(column));
            } else {
                // A memo's lines each end with a line break; the last one shows nothing.
                value = fields.text(column);
                // Only breaks at the end go: "a\nb\r\n" becomes "a\nb", and oneLine then deals
                // with the one in the middle.
                while (!value.empty() && (value.back() == '\n' || value.back() == '\r')) {
                    value.pop_back();
                }
                value = oneLine(value);
            }
            console_.out << fields.text("FieldName") << '=' << value << '\n';
        }
        for (const char* flag : {"HasPhone", "HasEmail", "HasInternet"}) {
            console_.out << flag << '=' << row->text(flag) << '\n';
        }
        console_.out << "Modified="
                     << (row->isNull("Modified") ? "" : formatDateTime(row->real("Modified")))
                     << '\n';
    }

    void add(const Arguments& assignments) {
        ContactChanges changes = changesFrom(assignments);
        Transaction transaction(connection_);
        // The empty title and the 'N' flags are starting values that apply works out anew. With no
        // arguments, or none that give a name or company, the title stays empty.
        connection_.execute(
            "INSERT INTO contacts (OwnerID, Type, Title, HasAttachment, HasPhone, HasEmail, "
            "HasInternet, Remind_Check, Remind_Before, Remind_Before_Val, Alarm_Action, "
            "Play_Sound) VALUES (0, '1', '', 'N', 'N', 'N', 'N', 'N', 0, 0, '0', 'Y')");
        db::Query created(connection_);
        // Must be read before apply, because last_insert_rowid gives the latest insert on this
        // connection and writeField inserts rows of its own.
        created.setText("SELECT last_insert_rowid() AS ID");
        created.open();
        std::int64_t id = created.integer("ID");
        apply(id, changes);
        transaction.commit();
        // Printed after the commit, so an ID is reported only for a contact that was stored.
        console_.out << id << '\n';
    }

    void set(std::int64_t id, const Arguments& assignments) {
        ContactChanges changes = changesFrom(assignments);
        // Called for its exception alone. Without it, an unknown ID would update no contact
        // without any error, and writeField would still insert field rows that belong to nobody.
        find(id);
        Transaction transaction(connection_);
        apply(id, changes);
        transaction.commit();
    }

    // The field rows go with the contact, and so do its attachments.
    void remove(std::int64_t id) {
        // Deleting an unknown ID would succeed without removing anything, so the contact is looked
        // up first to report that as an error.
        find(id);
        Transaction transaction(connection_);
        // One list serves all three statements: ?1 is the contact and ?2 the attachments'
        // DatabaseID. The statements that use only ?1 get just the first value.
        const std::vector<db::Value> values = {id, std::int64_t{kAttachmentsDatabase}};
        // Unlike the other statements on field rows, this one has no condition on Deleted, so rows
        // marked as deleted go too.
        connection_.execute("DELETE FROM ContactsFields WHERE OwnerID = ?1",
                            std::span(values).first(1));
        connection_.execute("DELETE FROM attachments WHERE DatabaseID = ?2 AND OwnerID = ?1",
                            values);
        connection_.execute("DELETE FROM contacts WHERE ID = ?1", std::span(values).first(1));
        transaction.commit();
    }

private:
    // Letter case does not matter, so "first name" finds "First Name". The caller must handle
    // nullptr, which means that the catalogue has no such field.
    const CatalogueField* catalogueField(std::string_view name) const {
        for (const CatalogueField& field : catalogue_) {
            if (common::equalsIgnoringCase(field.name, name)) {
                return &field;
            }
        }
        return nullptr;
    }

    // Every value is read before anything is written, so that one bad value changes nothing.
    ContactChanges changesFrom(const Arguments& arguments) {
        ContactChanges changes;
        for (const Assignment& assignment : parseAssignments(arguments)) {
            const std::string& text = assignment.value;
            // Birthday and Description are tested before the catalogue, so these two names mean
            // the contact row's own columns even if a catalogue field were called the same.
            if (common::equalsIgnoringCase(assignment.name, "Birthday")) {
                changes.birthday =
                    text.empty() ? db::Value() : db::Value(parseDateTime("Birthday", text));
            } else if (common::equalsIgnoringCase(assignment.name, "Description")) {
                changes.description =
                    text.empty() ? db::Value() : db::Value(converter_.TextToDescription(text));
            } else if (const CatalogueField* field = catalogueField(assignment.name)) {
                // Left without a value when the text is empty, which makes writeField delete the
                // field: `Company=` removes the company.
                std::optional<db::Value> value;
                if (!text.empty()) {
                    // Dates become numbers for ContentsDate. Other text is stored exactly as
                    // given, and trimmed only when the title and flags are worked out.
                    bool isDate = field->type == kReminderDate || field->type == kDate;
                    value = isDate ? db::Value(parseDateTime(field->name, text)) : db::Value(text);
                }
                changes.fields.push_back({field, value});
            } else {
                throw CommandError("a contact has no property '" + assignment.name +
                                   "' (the properties are Birthday, Description and the field "
                                   "names of the organizer's catalogue)");
            }
        }
        return changes;
    }

    void apply(std::int64_t id, const ContactChanges& changes) {
        if (changes.birthday) {
            connection_.execute("UPDATE contacts SET Birthday = ?1 WHERE ID = ?2",
                                std::vector<db::Value>{*changes.birthday, id});
        }
        if (changes.description) {
            connection_.execute("UPDATE contacts SET Description = ?1 WHERE ID = ?2",
                                std::vector<db::Value>{*changes.description, id});
        }
        for (const FieldChange& change : changes.fields) {
            writeField(id, *change.field, change.value);
        }
        // The order of these three steps matters: the title is joined from the rows marked AsTitle
        // = '1' in the order of Rno, so marks and numbers must be right before
        // updateDerivedColumns reads them.
        markNameFieldsAsTitle(id);
        renumberFields(id);
        updateDerivedColumns(id);
    }

    // The name fields make the title, whoever wrote their rows: rows the synchronizer adds
    // carry no mark of their own.
    void markNameFieldsAsTitle(std::int64_t id) {
        // This only sets marks and never clears one, so another field already marked '1' stays
        // part of the title. A name that the catalogue lacks is skipped.
        for (std::string_view name : kTitleFields) {
            if (const CatalogueField* field = catalogueField(name)) {
                connection_.execute(
                    "UPDATE ContactsFields SET AsTitle = '1' WHERE OwnerID = ?1 AND FieldID = ?2",
                    std::vector<db::Value>{id, field->id});
            }
        }
    }

    void writeField(std::int64_t id, const CatalogueField& field,
                    const std::optional<db::Value>& value) {
        const std::vector<db::Value> owner = {id, field.id};
        // Removing a field deletes all its rows that are not marked deleted, while a new value
        // below changes only the first of them by Rno and ID.
        if (!value) {
            connection_.execute(
                "DELETE FROM ContactsFields WHERE OwnerID = ?1 AND FieldID = ?2 AND "
                "Deleted IS NULL",
                owner);
            return;
        }
        db::Query existing(connection_);
        existing.setText(
            "SELECT ID FROM ContactsFields WHERE OwnerID = ?1 AND FieldID = ?2 AND "
            "Deleted IS NULL ORDER BY Rno, ID");
        existing.setParameters(owner);
        existing.open();
        std::string column = contentsColumn(field.type);
        if (!existing.eof()) {
            // The three content columns are emptied first, so that no old value stays behind in
            // another column when the field type has changed. The target column is thus named
            // twice, and SQLite uses the last assignment, so the one with ?3 must stay at the end.
            connection_.execute(
                "UPDATE ContactsFields SET ContentsMemo = NULL, ContentsString = NULL, "
                "ContentsDate = NULL, FieldType = ?2, " +
                    column + " = ?3 WHERE ID = ?1",
                std::vector<db::Value>{existing.integer("ID"), std::int64_t{field.type}, *value});
            return;
        }
        // New rows go last; renumberFields puts them in their place.
        connection_.execute(
            "INSERT INTO ContactsFields (OwnerID, Rno, FieldType, FieldID, AsTitle, " + column +
                ") VALUES (?1, 1000000, ?2, ?3, ?4, ?5)",
            std::vector<db::Value>{id, std::int64_t{field.type}, field.id,
                                   std::string(isTitleField(field.name) ? "1" : "0"), *value});
    }

    // The fields of a contact are kept in the order of the catalogue, numbered from 0.
    void renumberFields(std::int64_t id) {
        db::Query rows(connection_);
        // Say rows with SortNo 1 and 3 are numbered 0 and 1, and a new row with SortNo 2 has
        // 1000000: they come out as 1, 2, 3 and the new row gets 1, the last one 2. Equal SortNo
        // falls back to the old order. The LEFT JOIN keeps rows without a catalogue entry; their
        // SortNo is NULL, which SQLite sorts first.
        rows.setText(
            "SELECT f.ID FROM ContactsFields f LEFT JOIN contactsfieldslist l ON l.ID = f.FieldID "
            "WHERE f.OwnerID = ?1 AND f.Deleted IS NULL ORDER BY l.SortNo, f.Rno, f.ID");
        rows.setParameters({id});
        rows.open();
        for (std::int64_t rno = 0; !rows.eof(); rows.next(), ++rno) {
            connection_.execute("UPDATE ContactsFields SET Rno = ?1 WHERE ID = ?2",
                                std::vector<db::Value>{rno, rows.integer("ID")});
        }
    }

    // The title, the three flags and the time of the change, worked out from what the
    // contact holds now.
    void updateDerivedColumns(std::int64_t id) {
        db::Query fields(connection_);
        fields.setText(
            "SELECT f.FieldType, f.AsTitle, f.ContentsMemo, f.ContentsString, l.FieldName "
            "FROM ContactsFields f LEFT JOIN contactsfieldslist l ON l.ID = f.FieldID "
            "WHERE f.OwnerID = ?1 AND f.Deleted IS NULL ORDER BY f.Rno, f.ID");
        fields.setParameters({id});
        fields.open();
        std::string title;
        std::string fallback;
        bool phone = false;
        bool email = false;
        bool internet = false;
        for (; !fields.eof(); fields.next()) {
            int type = static_cast<int>(fields.integer("FieldType"));
            // Every type but memo is read from ContentsString. Date rows made by writeField have
            // nothing there, so they drop out as empty and affect neither title nor flags.
            std::string value =
                trimmed(fields.text(type == kMemo ? "ContentsMemo" : "ContentsString"));
            // A phone number of nothing but blanks therefore does not set HasPhone, and a blank
            // name adds no stray space to the title.
            if (value.empty()) {
                continue;
            }
            phone = phone || type == kPhone;
            email = email || type == kEmail;
            internet = internet || type == kInternet;
            if (fields.text("AsTitle") == "1") {
                // The space goes in only between parts: "Ann" and "Lee" without a middle name give
                // "Ann Lee".
                title += (title.empty() ? "" : " ") + value;
            }
            if (common::equalsIgnoringCase(fields.text("FieldName"), kTitleFallback)) {
                fallback = value;
            }
        }
        auto flag = [](bool on) { return std::string(on ? "Y" : "N"); };
        // The order here matches ?1 to ?5 of the UPDATE. A title is added afterwards as ?6, so the
        // ID stays ?5 with or without it, and the number of values fits the statement in both
        // cases.
        std::vector<db::Value> values = {flag(phone), flag(email), flag(internet),
                                         common::localNow(), id};
        // A contact with neither a name nor a company keeps the title it has.
        std::string titleSetting;
        if (!title.empty() || !fallback.empty()) {
            values.push_back(title.empty() ? fallback : title);
            titleSetting = ", Title = ?6";
        }
        connection_.execute(
            "UPDATE contacts SET HasPhone = ?1, HasEmail = ?2, HasInternet = ?3, "
            "Modified = ?4" +
                titleSetting + " WHERE ID = ?5",
            values);
    }

    // Returns the query standing on the contact's row, so show can read columns from it; other
    // callers need only the exception. Rows of contacts with another Type count as not found, as
    // they do in list.
    std::unique_ptr<db::Query> find(std::int64_t id) {
        auto query = std::make_unique<db::Query>(connection_);
        query->setText("SELECT * FROM contacts WHERE ID = ?1 AND Type = '1'");
        query->setParameters({id});
        query->open();
        if (query->eof()) {
            throw CommandError("there is no contact with the ID " + std::to_string(id));
        }
        return query;
    }

    // A reference, so the console must outlive the session.
    Console& console_;
    db::Connection connection_;
    RichTextConverter converter_;
    std::vector<CatalogueField> catalogue_;
};

}  // namespace

// The subcommand, the number of arguments and the ID are all checked before ContactSession is
// made, so a mistyped command fails without opening the database.
int runContacts(const Options& options, const Arguments& arguments, Console& console) {
    if (arguments.empty()) {
        throw UsageError("contacts: missing subcommand");
    }
    const std::string& verb = arguments.front();
    // The largest size_t, in effect no upper limit.
    const std::size_t any = static_cast<std::size_t>(-1);
    if (verb == "list") {
        requireArgumentCount(arguments, 1, 1);
    } else if (verb == "show" || verb == "delete") {
        requireArgumentCount(arguments, 2, 2);
    } else if (verb == "add") {
        requireArgumentCount(arguments, 1, any);
    } else if (verb == "set") {
        // The counts include the subcommand itself: set needs its own name, an ID and at least one
        // assignment, whereas add may come with no assignments.
        requireArgumentCount(arguments, 3, any);
    } else {
        throw UsageError("contacts: unknown subcommand '" + verb + "'");
    }
    std::optional<std::int64_t> id;
    if (verb == "show" || verb == "delete" || verb == "set") {
        id = parseId(arguments[1]);
    }

    ContactSession session(options, console);
    if (verb == "list") {
        session.list();
    } else if (verb == "show") {
        session.show(*id);
    } else if (verb == "add") {
        // Skips the subcommand; set below skips the ID as well, so both pass on assignments only.
        session.add({arguments.begin() + 1, arguments.end()});
    } else if (verb == "set") {
        session.set(*id, {arguments.begin() + 2, arguments.end()});
    } else {
        // Only delete is left at this point, because unknown subcommands were refused above.
        session.remove(*id);
    }
    return 0;
}

}  // namespace standin
