// Organizer contacts that hold more than the handheld can: several rows of one field, a
// thousand rows, rows whose own type is not the one their catalogue definition gives. The
// handheld holds one value per field, the first row of it (by Rno) whose type its element can
// carry; every other row takes no part in the comparison, never reaches the handheld and
// keeps its value when the handheld's copy is written over the contact. A field cleared on
// the handheld clears the row it came from and no other.
//
// One row per case, each in a fresh world and run in the directions it names; after its
// runs, a further run in the same direction must count nothing to move in its dry run and
// change nothing on either side.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "DryRunCounts.h"
#include "SyncWorld.h"
#include "platform/db/Transaction.h"

namespace e2e {
namespace {

// One field row of an organizer contact: the catalogue name of its definition, its value and,
// when it differs from the catalogue's, its own type. A memo's lines each end with a line
// break, as the organizer keeps them.
struct FieldRow {
    std::string field;
    db::Value value;
    std::optional<std::int64_t> ownType = std::nullopt;
};

db::Value yesterday() {
    return common::localNow() - 1.0;
}

std::int64_t catalogueId(SyncWorld& world, const std::string& field) {
    return world
        .select("select ID from contactsfieldslist where FieldName = ?1 and Def = 'Y'", {field})
        ->integer("ID");
}

std::int64_t catalogueType(SyncWorld& world, const std::string& field) {
    return world
        .select("select FieldType from contactsfieldslist where FieldName = ?1 and Def = 'Y'",
                {field})
        ->integer("FieldType");
}

// The column a row of `type` keeps its value in; a type without one keeps it in the memo.
const char* columnOf(std::int64_t type) {
    if (type == 1 || type == 2 || type == 3) {
        return "ContentsString";
    }
    return type == 4 || type == 5 ? "ContentsDate" : "ContentsMemo";
}

// A contact whose last name is `lastName`, then the rows, numbered from 1 in the order given;
// written in one transaction, as the organizer would save a contact.
std::int64_t addContact(SyncWorld& world, const std::string& lastName,
                        const std::vector<FieldRow>& rows) {
    db::Transaction transaction(world.organizer());
    const std::int64_t id = world.insert("contacts", {{"OwnerID", std::int64_t{0}},
                                                      {"Type", "1"},
                                                      {"Title", lastName},
                                                      {"HasAttachment", "N"},
                                                      {"Remind_Check", "N"},
                                                      {"Modified", yesterday()}});
    std::vector<FieldRow> all = {{"Last Name", lastName + "\r\n"}};
    all.insert(all.end(), rows.begin(), rows.end());
    std::map<std::string, std::pair<std::int64_t, std::int64_t>> definitions;  // id and type
    std::int64_t rno = 0;
    for (const FieldRow& row : all) {
        auto found = definitions.find(row.field);
        if (found == definitions.end()) {
            found = definitions
                        .emplace(row.field, std::make_pair(catalogueId(world, row.field),
                                                           catalogueType(world, row.field)))
                        .first;
        }
        const std::int64_t type = row.ownType.value_or(found->second.second);
        world.execute("insert into ContactsFields (OwnerID, Rno, FieldType, FieldID, " +
                          std::string(columnOf(type)) + ") values (?1, ?2, ?3, ?4, ?5)",
                      {id, rno++, type, found->second.first, row.value});
    }
    transaction.commit();
    return id;
}

// A text row of `field` as the catalogue types it.
FieldRow text(const std::string& field, const std::string& value) {
    return {field, value};
}
FieldRow memo(const std::string& field, const std::string& value) {
    return {field, value + "\r\n"};
}

// The contact's field rows as stored, each as its columns "Rno", "FieldType", "FieldName",
// "ContentsMemo", "ContentsString", "ContentsDate", in Rno order.
using FieldRows = std::vector<RowDump>;

FieldRows fieldRows(SyncWorld& world, std::int64_t contact) {
    return world.dump(
        "select f.Rno, f.FieldType, l.FieldName, f.ContentsMemo, f.ContentsString, "
        "f.ContentsDate from ContactsFields f join contactsfieldslist l on l.ID = f.FieldID "
        "where f.OwnerID = " +
        std::to_string(contact) + " order by f.Rno, f.ID");
}

// Sets a column of the row at `index`.
void setColumn(FieldRows& rows, std::size_t index, const std::string& column,
               const std::string& value) {
    for (std::string& cell : rows.at(index)) {
        if (cell.starts_with(column + "=")) {
            cell = column + "=" + value;
        }
    }
}

std::string lines(const FieldRows& rows) {
    std::string text;
    for (const RowDump& row : rows) {
        text += "\n ";
        for (const std::string& cell : row) {
            text += " " + quotedText(cell);
        }
    }
    return text;
}

std::string lines(const std::vector<std::string>& texts) {
    std::string text;
    for (const std::string& line : texts) {
        text += "\n  " + line;
    }
    return text;
}

// The organizer's contact whose Last Name row holds `lastName`, with the line break the
// organizer ends a memo's lines with or without it (as a value from the handheld arrives).
std::int64_t contactNamed(SyncWorld& world, const std::string& lastName) {
    auto found = world.select(
        "select f.OwnerID as id from ContactsFields f join contactsfieldslist l on l.ID = "
        "f.FieldID where l.FieldName = 'Last Name' and f.ContentsMemo in (?1, ?2)",
        {lastName, lastName + "\r\n"});
    EXPECT_EQ(found->recordCount(), 1u) << "organizer contacts named " << lastName;
    return found->eof() ? 0 : found->integer("id");
}

// The handheld's contact of this last name, read or changed as its own apps would.
std::optional<poom::PimItem> handheldContact(SyncWorld::Store& store, const std::string& lastName) {
    for (poom::PimItem& contact : store.all(poom::kFolderContacts)) {
        if (contact.Text("LastName") == lastName) {
            return std::move(contact);
        }
    }
    return std::nullopt;
}

std::string handheldText(const std::string& lastName, const std::string& property) {
    SyncWorld::Store store;
    std::optional<poom::PimItem> contact = handheldContact(store, lastName);
    return contact ? contact->Text(property) : "(no contact " + lastName + ")";
}

std::function<void(SyncWorld&)> changeOnHandheld(
    std::string lastName, std::vector<std::pair<std::string, std::string>> texts) {
    return [lastName, texts](SyncWorld&) {
        SyncWorld::Store store;
        std::optional<poom::PimItem> contact = handheldContact(store, lastName);
        ASSERT_TRUE(contact) << "no handheld contact " << lastName;
        store.change(poom::kFolderContacts, contact->Oid(), [&](poom::PimItem& item) {
            for (const auto& [property, value] : texts) {
                item.SetText(property, value);
            }
        });
    };
}

// Ten fields of a hundred rows each, the rows of one field apart from one another, each
// value told by its field and its place.
std::vector<FieldRow> aThousandRows() {
    const std::vector<std::string> fields = {
        "Business Phone", "Home Phone", "Mobile Phone", "E-mail",    "Web Page",
        "Spouse",         "Children",   "Company",      "Home City", "Anniversary"};
    std::vector<FieldRow> rows;
    for (int round = 0; round < 100; ++round) {
        for (const std::string& field : fields) {
            if (field == "Anniversary") {
                rows.push_back({field, at(2000 + round % 20, 1 + round % 12, 1 + round % 28)});
            } else if (field == "Spouse" || field == "Children" || field == "Company" ||
                       field == "Home City") {
                rows.push_back(memo(field, field + " " + std::to_string(round)));
            } else {
                rows.push_back(text(field, field + " " + std::to_string(round)));
            }
        }
    }
    return rows;
}

// --- The table -----------------------------------------------------------------------------

struct Step {
    std::string direction;
    std::function<void(SyncWorld&)> edit;
};
Step run(const std::string& direction) {
    return {direction, nullptr};
}
Step edit(std::function<void(SyncWorld&)> change) {
    return {"", std::move(change)};
}

struct Row {
    std::string name;
    std::function<void(SyncWorld&)> arrange;
    std::vector<Step> steps;
    // After the steps: the organizer's field rows of the contact of this last name are those
    // before them with these changes made, and the handheld's contact of that name holds
    // these texts.
    std::string lastName;
    std::function<void(FieldRows&)> organizerChanges;
    std::vector<std::pair<std::string, std::string>> handheldTexts;
};

void PrintTo(const Row& row, std::ostream* out) {
    *out << row.name;
}

// The rows stay as they were.
void unchanged(FieldRows&) {}

std::vector<Row> rows() {
    // Rows 0 to 3: the last name, two business phones, a spouse.
    const auto twoPhones = [](SyncWorld& world) {
        addContact(world, "Lee",
                   {text("Business Phone", "555-0100"), text("Business Phone", "555-0101"),
                    memo("Spouse", "Bo")});
    };
    // The handheld's copy written over the contact with its first business phone cleared:
    // the memos come as the handheld holds them, without the organizer's line break.
    const auto firstPhoneCleared = [](FieldRows& rows) {
        setColumn(rows, 0, "ContentsMemo", "Lee");
        setColumn(rows, 1, "ContentsString", "null");
        setColumn(rows, 3, "ContentsMemo", "Bo");
    };

    // Rows 1 to 5: a telephone number kept as a memo, an anniversary kept as text, a
    // telephone number kept as a date, a spouse of a type without a value, and a home phone
    // as the catalogue types it. The memo and the last home phone travel; the others cannot.
    const auto mistyped = [](SyncWorld& world) {
        addContact(world, "Ford",
                   {{"Business Phone", std::string("555-0100\r\n"), 0},
                    {"Anniversary", std::string("our wedding day\r\n"), 0},
                    {"Home Phone", at(2001, 2, 3), 5},
                    {"Spouse", std::string("Bo\r\n"), 7},
                    text("Home Phone", "555-0200")});
    };

    // Rows 1 to 10 are the first of each field, the ones the handheld holds.
    const auto many = [](SyncWorld& world) { addContact(world, "Many", aThousandRows()); };
    const std::vector<std::pair<std::string, std::string>> firstOfEach = {
        {"BusinessTelephoneNumber", "Business Phone 0"},
        {"HomeTelephoneNumber", "Home Phone 0"},
        {"MobileTelephoneNumber", "Mobile Phone 0"},
        {"Email1Address", "E-mail 0"},
        {"WebPage", "Web Page 0"},
        {"Spouse", "Spouse 0"},
        {"Children", "Children 0"},
        {"CompanyName", "Company 0"},
        {"HomeAddressCity", "Home City 0"}};

    return {
        // --- Two rows of one field: nothing edited, nothing lost, in every direction.
        {"TwoRowsOfOneFieldBothWaysTwice",
         twoPhones,
         {run("2"), run("2")},
         "Lee",
         unchanged,
         {{"BusinessTelephoneNumber", "555-0100"}, {"Spouse", "Bo"}}},
        {"TwoRowsOfOneFieldOutAndBack",
         twoPhones,
         {run("1"), run("0")},
         "Lee",
         unchanged,
         {{"BusinessTelephoneNumber", "555-0100"}}},
        // The organizer edits its second row and the contact goes out again: the handheld
        // keeps the first.
        {"TwoRowsOfOneFieldSecondEditedInTheOrganizer",
         twoPhones,
         {run("1"), edit([](SyncWorld& world) {
              world.execute(
                  "update ContactsFields set ContentsString = '555-0177' where ContentsString = "
                  "'555-0101'");
              world.touch("contacts", contactNamed(world, "Lee"));
          }),
          run("1")},
         "Lee",
         [](FieldRows& rows) { setColumn(rows, 2, "ContentsString", "555-0177"); },
         {{"BusinessTelephoneNumber", "555-0100"}}},

        // --- A thousand rows: the handheld holds the first of each field, the organizer
        // keeps all of them.
        {"AThousandRowsBothWaysTwice", many, {run("2"), run("2")}, "Many", unchanged, firstOfEach},
        {"AThousandRowsOutAndBack", many, {run("1"), run("0")}, "Many", unchanged, firstOfEach},

        // --- Rows typed unlike their catalogue definitions: read by their own type or left
        // alone, never emptied, even when the handheld's copy is written over the contact.
        {"MistypedRowsBothWaysTwice",
         mistyped,
         {run("2"), run("2")},
         "Ford",
         unchanged,
         {{"BusinessTelephoneNumber", "555-0100"},
          {"HomeTelephoneNumber", "555-0200"},
          {"Spouse", ""}}},
        {"MistypedRowsEditedOnTheHandheld",
         mistyped,
         {run("2"),
          edit(changeOnHandheld("Ford",
                                {{"BusinessTelephoneNumber", "555-0111"}, {"Spouse", "Eve"}})),
          run("2")},
         "Ford",
         // The memo takes the number as a memo; the spouse of a type without a value stays
         // as it was, and the handheld's new spouse gets a row of its own.
         [](FieldRows& rows) {
             setColumn(rows, 0, "ContentsMemo", "Ford");
             setColumn(rows, 1, "ContentsMemo", "555-0111");
             rows.push_back({"Rno=6", "FieldType=0", "FieldName=Spouse", "ContentsMemo=Eve",
                             "ContentsString=null", "ContentsDate=null"});
         },
         {{"BusinessTelephoneNumber", "555-0111"}, {"Spouse", "Eve"}}},

        // A catalogue that types a text field as a date: no row can take the handheld's
        // text, so the field takes no part and the organizer's row of it is left alone.
        {"CatalogueTypesATextFieldAsADate",
         [](SyncWorld& world) {
             world.execute(
                 "update contactsfieldslist set FieldType = 5 where FieldName = 'Spouse'");
             addContact(world, "Gray", {{"Spouse", std::string("Bo\r\n"), 0}});
         },
         {run("2"), edit(changeOnHandheld("Gray", {{"Spouse", "Eve"}, {"Department", "Sales"}})),
          run("2")},
         "Gray",
         [](FieldRows& rows) {
             setColumn(rows, 0, "ContentsMemo", "Gray");
             rows.push_back({"Rno=2", "FieldType=0", "FieldName=Department", "ContentsMemo=Sales",
                             "ContentsString=null", "ContentsDate=null"});
         },
         {{"Department", "Sales"}, {"Spouse", "Eve"}}},

        // --- A field cleared on the handheld clears the row it came from, and only that one.
        {"FieldClearedOnTheHandheldBothWays",
         twoPhones,
         {run("2"), edit(changeOnHandheld("Lee", {{"BusinessTelephoneNumber", ""}})), run("2")},
         "Lee",
         firstPhoneCleared,
         {{"BusinessTelephoneNumber", ""}}},
        {"FieldClearedOnTheHandheldToTheOrganizer",
         twoPhones,
         {run("1"), edit(changeOnHandheld("Lee", {{"BusinessTelephoneNumber", ""}})), run("0")},
         "Lee",
         firstPhoneCleared,
         {{"BusinessTelephoneNumber", ""}}},

        // --- A contact with extra rows edited on the handheld: the edit goes into the rows
        // the handheld holds, the extra rows survive the write.
        {"ExtraRowsSurviveAHandheldEditBothWays",
         twoPhones,
         {run("2"),
          edit(changeOnHandheld("Lee",
                                {{"BusinessTelephoneNumber", "555-0199"}, {"Spouse", "Bob"}})),
          run("2")},
         "Lee",
         [](FieldRows& rows) {
             setColumn(rows, 0, "ContentsMemo", "Lee");
             setColumn(rows, 1, "ContentsString", "555-0199");
             setColumn(rows, 3, "ContentsMemo", "Bob");
         },
         {{"BusinessTelephoneNumber", "555-0199"}}},
        {"ExtraRowsSurviveAHandheldEditToTheOrganizer",
         many,
         {run("1"), edit(changeOnHandheld("Many", {{"BusinessTelephoneNumber", "555-0199"}})),
          run("0")},
         "Many",
         // The first row of each field takes the handheld's value (the same, but for the
         // organizer's line break after a memo); the other 990 rows stay as they were.
         [](FieldRows& rows) {
             setColumn(rows, 0, "ContentsMemo", "Many");
             setColumn(rows, 1, "ContentsString", "555-0199");
             for (const char* memo : {"Spouse 0", "Children 0", "Company 0", "Home City 0"}) {
                 for (std::size_t index = 6; index <= 9; ++index) {
                     if (rows[index][3] == "ContentsMemo=" + std::string(memo) + "\r\n") {
                         setColumn(rows, index, "ContentsMemo", memo);
                     }
                 }
             }
         },
         {{"BusinessTelephoneNumber", "555-0199"}, {"HomeTelephoneNumber", "Home Phone 0"}}},
    };
}

class ContactFieldRowsTest : public ::testing::TestWithParam<Row> {};

TEST_P(ContactFieldRowsTest, KeepsWhatTheHandheldCannotHoldAndAFurtherRunMovesNothing) {
    const Row& row = GetParam();
    SyncWorld world;
    row.arrange(world);
    FieldRows expected = fieldRows(world, contactNamed(world, row.lastName));
    row.organizerChanges(expected);

    std::string direction;
    for (const Step& step : row.steps) {
        if (step.edit) {
            step.edit(world);
            continue;
        }
        direction = step.direction;
        const ChildResult result = world.sync({"--kinds", "contacts", "--direction", direction});
        ASSERT_EQ(result.exitStatus, 0) << world.lastRunText();
    }
    const FieldRows after = fieldRows(world, contactNamed(world, row.lastName));
    EXPECT_TRUE(after == expected) << "the organizer's rows are" << lines(after)
                                   << "\nwhere these were expected:" << lines(expected);
    for (const auto& [property, value] : row.handheldTexts) {
        EXPECT_EQ(handheldText(row.lastName, property), value) << "the handheld's " << property;
    }

    // A further run in the same direction: the dry run counts nothing to move, and the run
    // changes no value on either side.
    const std::vector<std::string> further{"--kinds", "contacts", "--direction", direction};
    std::vector<std::string> dry = further;
    dry.push_back("--dry-run");
    const ChildResult predicted = world.sync(dry);
    ASSERT_EQ(predicted.exitStatus, 0) << world.lastRunText();
    const DryRunCounts counts = dryRunCounts(predicted.out);
    EXPECT_EQ(counts.lines.size(), 1u) << world.lastRunText();
    EXPECT_TRUE(counts.moving.empty()) << "a further run would move:" << lines(counts.moving);

    const StoreState organizer = organizerRecords(world);
    const StoreState handheld = handheldItems();
    ASSERT_EQ(world.sync(further).exitStatus, 0) << world.lastRunText();
    const std::string organizerChanges = stateChanges(organizer, organizerRecords(world));
    EXPECT_TRUE(organizerChanges.empty())
        << "a further run changed the organizer:" << organizerChanges;
    const std::string handheldChanges = stateChanges(handheld, handheldItems());
    EXPECT_TRUE(handheldChanges.empty())
        << "a further run changed the handheld:" << handheldChanges;
}

INSTANTIATE_TEST_SUITE_P(ContactFieldRows, ContactFieldRowsTest, ::testing::ValuesIn(rows()),
                         [](const ::testing::TestParamInfo<Row>& row) { return row.param.name; });

}  // namespace
}  // namespace e2e
