// Contacts. Values: last (the last name, whose first word is the key), first (a line break
// in it at times), email, mobile, spouse, birthday and anniversary (days), notes. An empty
// value is a field the contact does not have, or has emptied.
//
// What each side holds: every one of these, exactly (the organizer's memo fields compared
// without blanks around them, as the organizer shows them).

#include "ModelKind.h"

namespace model {
namespace {

// The model's values as organizer catalogue fields and handheld properties.
struct FieldRow {
    const char* value;
    const char* catalogueName;  // none: a column of the contact row
    const char* property;
};
// The last name must stay first, because edited skips row 0 to keep the key. Birthday and notes
// have no catalogue name: they are stored in the contact row, as Birthday and Description.
constexpr FieldRow kFields[] = {
    {"last", "Last Name", "LastName"},    {"first", "First Name", "FirstName"},
    {"email", "E-mail", "Email1Address"}, {"mobile", "Mobile Phone", "MobileTelephoneNumber"},
    {"spouse", "Spouse", "Spouse"},       {"anniversary", "Anniversary", "Anniversary"},
    {"birthday", nullptr, "Birthday"},    {"notes", nullptr, "Body"}};
// Compares through string_view because == on two char pointers would compare addresses and not
// text.
constexpr bool isDate(const FieldRow& field) {
    return std::string_view(field.value) == "anniversary" ||
           std::string_view(field.value) == "birthday";
}

// Writing and reading on both sides walk kFields, so the table decides which fields take part. The
// special cases are dates, the two columns of the contact row and the line ends of the notes.
class ContactsModel final : public ModelKind {
public:
    std::string option() const override { return "contacts"; }
    std::string labelName() const override { return "last"; }

    // Both sides hold the same fields, so values pass unchanged in either direction and the
    // organizer's earlier values are not needed.
    Values toHandheld(const Values& organizer) const override { return organizer; }
    Values toOrganizer(const Values& handheld, const Values*) const override { return handheld; }

    Values made(Random& random, const std::string& key, Side) const override {
        Values values{{"last", key + " " + randomWords(random, 1)}};
        for (const FieldRow& field : kFields) {
            if (std::string_view(field.value) != "last") {
                // A field that is not drawn is still entered, as "", because the writers look up
                // each field with at() and would throw on a missing key.
                values[field.value] = random.chance(55) ? randomValue(random, field) : "";
            }
        }
        return values;
    }

    Values edited(Random& random, const Values& current, Side side) const override {
        Values values = current;
        // Picks a row from 1 to 7 of the eight, so the last name and its key are never edited. A
        // field that is empty already always gets a new value.
        const FieldRow& field = kFields[1 + random.below(static_cast<int>(std::size(kFields)) - 1)];
        // A value is emptied about as often as changed: mostly on the handheld, at times in
        // the organizer.
        values[field.value] =
            !current.at(field.value).empty() && random.chance(side == Side::Handheld ? 50 : 25)
                ? ""
                : randomValue(random, field);
        return values;
    }

protected:
    void writeHandheld(const Values& values, bool isNew) override {
        e2e::SyncWorld::Store store;
        auto fill = [&](poom::PimItem& contact) {
            for (const FieldRow& field : kFields) {
                const std::string& value = values.at(field.value);
                if (isDate(field)) {
                    // An empty date is written as noDate, which clears an earlier one. A day has
                    // no time of its own, so midnight is added for parsing.
                    contact.SetDate(field.property, value.empty()
                                                        ? poom::noDate()
                                                        : parseDateTime(value + " 00:00:00"));
                } else {
                    // Empty text is written as well; skipping it would leave the old value on an
                    // item being changed.
                    contact.SetText(field.property, value);
                }
            }
        };
        if (isNew) {
            store.add(poom::kFolderContacts, fill);
        } else {
            // The item is found by the key in the last name, which edited leaves alone.
            store.change(
                poom::kFolderContacts,
                handheldOidOf(store, poom::kFolderContacts, "LastName", keyOf(values.at("last"))),
                fill);
        }
    }

    void removeFromOrganizer(e2e::SyncWorld& world, const std::string& key) override {
        // The ID must be fetched before anything is deleted, since the lookup reads the contact
        // together with its field rows.
        const std::int64_t id = organizerId(world, key);
        world.execute("delete from ContactsFields where OwnerID = ?1", {id});
        world.execute("delete from contacts where ID = ?1", {id});
    }
    void removeFromHandheld(const std::string& key) override {
        deleteHandheldItem(poom::kFolderContacts, "LastName", key);
    }

    std::vector<Values> readOrganizer(e2e::SyncWorld& world) override {
        return readRows(world,
                        "select * from contacts where Type = '1' and Deleted is null order by ID",
                        [&](db::Query& row) { return readOrganizerRow(world, row); });
    }
    std::vector<Values> readHandheld() override {
        std::vector<Values> items;
        e2e::SyncWorld::Store store;
        for (const poom::PimItem& contact : store.all(poom::kFolderContacts)) {
            Values values;
            for (const FieldRow& field : kFields) {
                // A missing date becomes "". Otherwise the first ten characters of the date text
                // keep the day and drop the time, the form in which the model holds days.
                values[field.value] =
                    isDate(field)
                        ? (poom::isNoDate(contact.Date(field.property))
                               ? ""
                               : formatDateTime(contact.Date(field.property)).substr(0, 10))
                        : contact.Text(field.property);
            }
            values["notes"] = withLfLineEnds(values["notes"]);
            items.push_back(std::move(values));
        }
        return items;
    }

private:
    static std::string randomValue(Random& random, const FieldRow& field) {
        const std::string name = field.value;
        if (isDate(field)) {
            // Days stop at 28, so each drawn day exists in every month, February included. Years
            // run from 1960 to 1999.
            return formatDay(common::encodeDateTime(
                {1960 + random.below(40), 1 + random.below(12), 1 + random.below(28), 0, 0, 0, 0}));
        }
        if (name == "email") {
            return randomWords(random, 1) + "@example.org";
        }
        if (name == "mobile") {
            // The last part runs from 10000 to 99998, so it always has five digits.
            return "+44 7700 9" + std::to_string(10000 + random.below(89999));
        }
        if (name == "first" && random.chance(30)) {
            return randomWords(random, 1) + "\n" + randomWords(random, 1);  // a line break
        }
        if (name == "notes" && random.chance(30)) {
            return randomWords(random, 2) + "\n" + randomWords(random, 2);
        }
        return randomWords(random, name == "notes" ? 4 : 1);
    }

    // The last name is kept in a field row and not in a column of the contact, so all contacts are
    // read and compared by key. This relies on the "id" that readOrganizerRow adds, and throws
    // when no contact has the key.
    std::int64_t organizerId(e2e::SyncWorld& world, const std::string& key) {
        for (const Values& values : readOrganizer(world)) {
            if (keyOf(values.at("last")) == key) {
                return std::stoll(values.at("id"));
            }
        }
        throw std::runtime_error("no contact " + key + " in the organizer");
    }

    // A field's entry in the organizer's catalogue: the ID its rows refer to, and the type that
    // decides which contents column holds the value.
    struct CatalogueField {
        std::int64_t id;
        std::int64_t type;
    };
    // The name must be in the catalogue with Def 'Y', as the row is read without checking that one
    // was found.
    static CatalogueField catalogue(e2e::SyncWorld& world, const std::string& name) {
        auto row = world.select(
            "select ID, FieldType from contactsfieldslist where FieldName = ?1 and Def = 'Y'",
            {name});
        return {row->integer("ID"), row->integer("FieldType")};
    }

    void writeOrganizer(e2e::SyncWorld& world, const Values& values, bool isNew) override {
        // The title joins first and last name and is trimmed, so an empty first name leaves no
        // blank in front. HasPhone and HasEmail follow from whether mobile and email are empty,
        // and birthday and notes go into this row directly.
        const std::int64_t id = writeRow(
            world, "contacts",
            {{"OwnerID", std::int64_t{0}},
             {"Type", "1"},
             {"Title", trimmed(values.at("first") + " " + values.at("last"))},
             {"Birthday",
              dateValue(values.at("birthday").empty() ? "" : values.at("birthday") + " 00:00:00")},
             {"Description", descriptionColumn(values)},
             {"HasAttachment", "N"},
             {"HasPhone", values.at("mobile").empty() ? "N" : "Y"},
             {"HasEmail", values.at("email").empty() ? "N" : "Y"},
             {"HasInternet", "N"},
             {"Remind_Check", "N"},
             {"Modified", isNew ? madeModified() : editedModified()}},
            isNew ? 0 : organizerId(world, keyOf(values.at("last"))));
        // All field rows are written anew. Without this, an emptied field would keep its old row,
        // and a changed one would be read back as two values.
        world.execute("delete from ContactsFields where OwnerID = ?1", {id});
        std::int64_t rno = 0;
        for (const FieldRow& field : kFields) {
            const std::string& value = values.at(field.value);
            // Birthday and notes are already in the contact row. An empty value gets no row at
            // all, which the reader takes as "". Rows skipped here do not use up an Rno.
            if (field.catalogueName == nullptr || value.empty()) {
                continue;
            }
            const CatalogueField entry = catalogue(world, field.catalogueName);
            // Type 0 goes to the memo column, the others to the date or the string column.
            // readOrganizerRow has to look in the same column, so the two must change together.
            const char* contents = entry.type == 0 ? "ContentsMemo"
                                   : isDate(field) ? "ContentsDate"
                                                   : "ContentsString";
            world.insert(
                "ContactsFields",
                {{"OwnerID", id},
                 {"Rno", rno++},
                 {"FieldType", entry.type},
                 {"FieldID", entry.id},
                 {contents, isDate(field) ? dateValue(value + " 00:00:00") : db::Value{value}}});
        }
    }

    static Values readOrganizerRow(e2e::SyncWorld& world, db::Query& row) {
        Values values{{"id", std::to_string(row.integer("ID"))}};
        // Starts each field as "", because a field the contact does not have has no row to say so.
        for (const FieldRow& field : kFields) {
            values[field.value] = "";
        }
        values["birthday"] = row.isNull("Birthday") ? "" : formatDay(row.real("Birthday"));
        // Contacts do not compare the description's format, so it is read into a local and
        // dropped.
        std::string format;
        readDescription(row, values["notes"], format);
        // The join brings in the catalogue's name for each row, which is how a row is matched to
        // kFields. Rows with a name that is not in the table are ignored.
        for (auto fields = world.select(
                 "select f.*, l.FieldName as CatalogueName from ContactsFields f join "
                 "contactsfieldslist l on l.ID = f.FieldID where f.OwnerID = ?1 and f.Deleted is "
                 "null order by f.Rno",
                 {row.integer("ID")});
             !fields->eof(); fields->next()) {
            for (const FieldRow& field : kFields) {
                if (field.catalogueName == nullptr ||
                    fields->text("CatalogueName") != field.catalogueName) {
                    continue;
                }
                // Text is trimmed here, so blanks around a stored value make no difference in
                // comparisons.
                const std::string value =
                    isDate(field)
                        ? (fields->isNull("ContentsDate") ? ""
                                                          : formatDay(fields->real("ContentsDate")))
                        : trimmed(fields->text(fields->integer("FieldType") == 0
                                                   ? "ContentsMemo"
                                                   : "ContentsString"));
                // "Ann" followed by "Bo" becomes "Ann | Bo", while an empty value on either side
                // leaves the other alone.
                std::string& held = values[field.value];
                // A field twice shows as both values.
                held = held.empty() ? value : value.empty() ? held : held + " | " + value;
            }
        }
        return values;
    }
};

}  // namespace

std::unique_ptr<ModelKind> contactsModel() {
    return std::make_unique<ContactsModel>();
}

}  // namespace model
