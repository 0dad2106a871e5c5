/*
 * Runs ContactsStore against the fixture's database and checks how a handheld contact with named
 * fields maps to a row of contacts and its rows in ContactsFields. A field name such as AB_WORKTEL
 * leads through the field map to an organizer name and from there to a definition in the catalogue
 * table, which gives the id and type. The usual path is ResolveFieldIds(), then AddDeviceField()
 * to build the record, then save(), then a look at the rows or a read back. The store works on the
 * test's own field map, so changes to it take effect, and resolving has to come before a save that
 * should clear fields.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "OrganizerStoreFixture.h"
#include "common/ConversionError.h"
#include "common/DateTime.h"
#include "organizerdb/ContactsStore.h"
#include "organizerdb/FieldMap.h"
#include "platform/db/Query.h"

namespace {

using common::DateTime;

// Midnight of the day; tests add a time as a fraction, for example 10.0 / 24.0 for ten o'clock.
DateTime date(int year, int month, int day) {
    return common::encodeDateTime({.year = year, .month = month, .day = day});
}

// One row of ContactsFields as a test reads it back.
struct FieldRow {
    std::int64_t rno = 0;
    std::int64_t fieldId = 0;
    std::int64_t type = 0;
    // The three values are optional so that NULL can be told from an empty text or a date of 0.
    std::optional<std::string> memo;
    std::optional<std::string> text;
    std::optional<DateTime> day;
};

FieldMap testFieldMap() {
    FieldMap map;
    const std::vector<std::pair<std::string, std::string>> entries = {
        {"AB_FIRSTNAME", "First Name"},   {"AB_LASTNAME", "Last Name"},
        {"AB_WORKTEL", "Business Phone"}, {"AB_HOMETEL", "Home Phone"},
        {"AB_EMAIL", "E-mail"},           {"AB_SPOUSE", "Spouse"},
        {"AB_ANNIVESARY", "Anniversary"}, {"AB_COMPANY", "Company"}};
    for (const auto& [key, value] : entries) {
        // Keys and values are parallel lists: the handheld name at one index belongs to the
        // organizer name at the same index.
        map.keys.push_back(key);
        map.values.push_back(value);
        // The company is mapped but not chosen, so tests can show that such a field is neither
        // read nor changed. The id -1 means not resolved yet; ResolveFieldIds() fills it in.
        if (key != "AB_COMPANY")
            map.selected.push_back({key, -1});
    }
    return map;
}

class ContactsStoreTest : public OrganizerStoreFixture {
protected:
    ContactsStoreTest() : OrganizerStoreFixture("contactsstore") {}

    void SetUp() override {
        OrganizerStoreFixture::SetUp();
        // Unit 0 counts days, so a new contact is reminded three days ahead; the reminder tests
        // use unit 1 for weeks. The reminder time is a fraction of a day, 08:00.
        preferences.defaults.contactsReminderAmount = 3;
        preferences.defaults.contactsReminderUnit = 0;
        preferences.defaults.contactsSoundOn = true;
        preferences.defaults.contactsSoundFile = "bell.wav";
        preferences.birthdayReminderTime = 8.0 / 24.0;
    }

    // The store is built at the first call, so a test can replace the field map or the preferences
    // before that. Later calls return the same store, with whatever it has kept in between.
    ContactsStore& store() {
        if (!store_) {
            store_ = std::make_unique<ContactsStore>(*database, fieldMap, converter, preferences,
                                                     [this] { return now; });
        }
        return *store_;
    }

    std::int64_t catalogueId(const std::string& organizerName) {
        db::Query query(database->ADOConnection1);
        // Looks at definitions marked Def 'Y', the same ones ResolveFieldIds() accepts, so
        // expected ids can be compared with resolved ones.
        query.setText("select ID from contactsfieldslist where FieldName = ?1 and Def = 'Y'");
        query.setParameters({organizerName});
        query.open();
        return query.integer("ID");
    }

    std::int64_t addContact(const std::string& title, db::Value birthday = {}) {
        // The default birthday is an empty value, stored as NULL. The reminder is switched on with
        // a lead of 0, so whether a reminder day is written depends on the dates alone.
        execute(
            "insert into contacts (Type, OwnerID, Title, Birthday, Remind_Check, "
            "Remind_Before, Remind_Before_Val) values ('1', 0, ?1, ?2, 'Y', 0, 0)",
            {title, birthday});
        return scalar("select max(ID) as n from contacts");
    }

    // The type is the row's own and may differ from the catalogue's, which several tests depend
    // on. asTitle "1" marks the field as part of the contact's title.
    void addField(std::int64_t owner, std::int64_t rno, const std::string& organizerName,
                  std::int64_t type, db::Value memo, db::Value text, db::Value day,
                  const char* asTitle = "0") {
        execute(
            "insert into ContactsFields (OwnerID, Rno, FieldType, FieldID, ContentsMemo, "
            "ContentsString, ContentsDate, AsTitle) values (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8)",
            {owner, rno, type, catalogueId(organizerName), memo, text, day, std::string(asTitle)});
    }

    std::vector<FieldRow> fieldRows(std::int64_t owner) {
        db::Query query(database->ADOConnection1);
        // Sorted by Rno, so the index in the result is the position among the contact's fields.
        // Rows marked Deleted are returned too.
        query.setText("select * from ContactsFields where OwnerID = ?1 order by Rno");
        query.setParameters({owner});
        query.open();
        std::vector<FieldRow> rows;
        for (; !query.eof(); query.next()) {
            FieldRow row;
            row.rno = query.integer("Rno");
            row.fieldId = query.integer("FieldID");
            row.type = query.integer("FieldType");
            // NULL is asked for explicitly, so that a column that was emptied does not pass for an
            // empty text or day 0.
            if (!query.isNull("ContentsMemo"))
                row.memo = query.text("ContentsMemo");
            if (!query.isNull("ContentsString"))
                row.text = query.text("ContentsString");
            if (!query.isNull("ContentsDate"))
                row.day = query.real("ContentsDate");
            rows.push_back(row);
        }
        return rows;
    }

    // A query on the contact's row, current on it.
    std::unique_ptr<db::Query> contactRow(std::int64_t id) {
        return select("select * from contacts where ID = ?1", {id});
    }

    // Saves the way the program does, with one query on the contact and a second for its field
    // rows. A contact with id 0 is inserted and gets its new id in the record.
    std::int32_t save(xAddrBookData& contact) {
        auto& query = openForWriting(database->q_addrbook, RecordKind::Contacts);
        return store().SaveContactRow(&contact, query, database->q_ab_fields);
    }

    RichTextConverter converter;
    FieldMap fieldMap = testFieldMap();
    ContactPreferences preferences;
    // 20 June 2023 at 10:00. The reminder days the tests expect are counted from this moment.
    DateTime now = date(2023, 6, 20) + 10.0 / 24.0;

private:
    std::unique_ptr<ContactsStore> store_;
};

TEST(NextDateTest, RemindsOfTheNextYearlyReturn) {
    struct Case {
        const char* what;
        DateTime birthday;
        std::int64_t lead;
        DateTime today;
        DateTime expected;
    };
    // The date is moved to this year, or to the next if it has passed, and then the lead is taken
    // off. 10 June with 7 days of lead, seen on 20 June 2023, gives 10 June 2024 less 7, which is
    // 3 June 2024. 25 June less 7 would be 18 June, already past, so today is returned. 2 January
    // less 7 falls before 30 December and also gives today. A 29 February moves to 1 March in a
    // common year.
    const Case cases[] = {
        {"29 February in a common year", date(1980, 2, 29), 0, date(2023, 2, 1), date(2023, 3, 1)},
        {"29 February in a leap year", date(1980, 2, 29), 0, date(2024, 2, 1), date(2024, 2, 29)},
        {"passed this year", date(1970, 6, 10), 7, date(2023, 6, 20), date(2024, 6, 3)},
        {"lead reaches back past today", date(1970, 6, 25), 7, date(2023, 6, 20),
         date(2023, 6, 20)},
        {"lead ahead of today", date(1970, 7, 10), 7, date(2023, 6, 20), date(2023, 7, 3)},
        {"on the day itself", date(1970, 6, 20), 0, date(2023, 6, 20), date(2023, 6, 20)},
        {"next January, lead window open", date(1970, 1, 2), 7, date(2023, 12, 30),
         date(2023, 12, 30)},
        {"next January, lead window not yet open", date(1970, 1, 20), 7, date(2023, 12, 30),
         date(2024, 1, 13)},
        {"next January, reminder today", date(1970, 1, 2), 3, date(2023, 12, 30),
         date(2023, 12, 30)},
        {"29 February from the end of a common year", date(1980, 2, 29), 0, date(2023, 12, 31),
         date(2024, 2, 29)},
    };
    for (const auto& c : cases) {
        // Dates are compared as formatted days, which also makes a failure readable.
        EXPECT_EQ(common::formatShortDate(NextDate(c.birthday, c.lead, c.today)),
                  common::formatShortDate(c.expected))
            << c.what;
    }
}

TEST_F(ContactsStoreTest, ResolvesOnlyTheCatalogueOwnDefinitionsAndRestoresTheQuery) {
    // The pet definition is not one of the catalogue's own (Def 'N'), so it must stay unresolved.
    // Its chosen name is in lower case and is still found as "AB_PET", and the entry without a
    // mapping starts from 7 to show that an old id is reset to -1.
    execute(
        "insert into contactsfieldslist (FieldName, FieldType, Def) values "
        "('Pet', 0, 'N')");
    fieldMap.keys.push_back("AB_PET");
    fieldMap.values.push_back("Pet");
    fieldMap.selected.push_back({"ab_pet", -1});
    fieldMap.selected.push_back({"AB_UNMAPPED", 7});
    // Resolving uses this query for its own statement. The text set here must be back afterwards,
    // with the query open.
    database->q_ab_fields.setText("select * from ContactsFields");

    store().ResolveFieldIds();

    EXPECT_EQ(fieldMap.selectedEntry("AB_WORKTEL")->catalogueId, catalogueId("Business Phone"));
    EXPECT_EQ(fieldMap.selectedEntry("AB_PET")->catalogueId, -1);
    EXPECT_EQ(fieldMap.selectedEntry("AB_UNMAPPED")->catalogueId, -1);
    EXPECT_EQ(database->q_ab_fields.text(), "select * from ContactsFields");
    EXPECT_TRUE(database->q_ab_fields.isOpen());

    // The handheld side still finds the field, whatever its definition.
    xAddrBookData contact;
    contact.recId = 12;
    // Adding a field looks the definition up by name whatever its Def, so the pet field gets an id
    // here although its map entry has none. The owner comes from the record's id.
    store().AddDeviceField(contact, 4, "AB_PET", "Rex");
    ASSERT_EQ(contact.fields.size(), 1u);
    EXPECT_GT(contact.fields[0]->fieldId, 0);
    EXPECT_EQ(contact.fields[0]->memoValue, "Rex");
    EXPECT_EQ(contact.fields[0]->ownerId, 12);
    EXPECT_EQ(contact.fields[0]->rno, 4);
}

TEST_F(ContactsStoreTest, TheShippedMapResolvesEveryFieldInTheCatalogue) {
    // Replaces the short test map with the one the program loads. The replacement has to come
    // before store() is first called.
    fieldMap = LoadFieldMap();
    store().ResolveFieldIds();
    // Without this check an empty map would let the loop below pass without testing anything.
    ASSERT_FALSE(fieldMap.selected.empty());
    for (const auto& entry : fieldMap.selected) {
        EXPECT_NE(entry.catalogueId, -1) << entry.name;
    }
}

TEST_F(ContactsStoreTest, AddDeviceFieldTypesValuesFromTheCatalogue) {
    xAddrBookData contact;
    store().AddDeviceField(contact, 0, "ab_worktel", "555-1");
    // Five fields are added but four are expected, because the company is not chosen and is
    // dropped without an error. The fields after it therefore sit one index lower.
    store().AddDeviceField(contact, 1, "AB_COMPANY", "not chosen");
    store().AddDeviceField(contact, 2, "AB_ANNIVESARY", "2001-02-14");
    store().AddDeviceField(contact, 3, "AB_SPOUSE", " Eve ");
    store().AddDeviceField(contact, 4, "AB_ANNIVESARY", "");

    ASSERT_EQ(contact.fields.size(), 4u);
    EXPECT_EQ(contact.fields[0]->fieldType, 1);
    EXPECT_EQ(contact.fields[0]->fieldId, catalogueId("Business Phone"));
    EXPECT_EQ(contact.fields[0]->stringValue, "555-1");
    // The name is kept as the caller wrote it, in lower case, although it was matched without
    // regard to case.
    EXPECT_EQ(contact.fields[0]->fieldName, "ab_worktel");
    EXPECT_EQ(contact.fields[1]->fieldType, 4);
    EXPECT_EQ(contact.fields[1]->dateValue, date(2001, 2, 14));
    // The spaces around the text stay; trimming happens just where a title is put together.
    EXPECT_EQ(contact.fields[2]->memoValue, " Eve ");
    EXPECT_TRUE(common::isEmptyDate(contact.fields[3]->dateValue));

    // A text that is not a date makes the call throw, and the count after it shows that no
    // half-made field is left in the contact.
    EXPECT_THROW(store().AddDeviceField(contact, 5, "AB_ANNIVESARY", "14 Feb"),
                 common::ConversionError);
    EXPECT_EQ(contact.fields.size(), 4u);
}

TEST_F(ContactsStoreTest, LoadsContactsWithTheirChosenFields) {
    const auto ann = addContact("Lee Ann", date(1980, 5, 4));
    addField(ann, 0, "First Name", 0, std::string("Ann\r\nMarie"), {}, {});
    addField(ann, 1, "Business Phone", 1, {}, std::string("555-1"), {});
    addField(ann, 2, "Company", 0, std::string("not chosen"), {}, {});
    addField(ann, 3, "Anniversary", 4, {}, {}, date(2001, 2, 14));
    // Of Ann's six rows three remain: the company is not chosen, the second telephone is marked
    // Deleted and has no value, and the e-mail has a value but is marked Deleted.
    addField(ann, 4, "Home Phone", 1, {}, {}, {});  // no value at all
    execute("update ContactsFields set Deleted = 'Y' where Rno = 4");
    addField(ann, 5, "E-mail", 2, {}, std::string("gone@example.org"), {});
    execute("update ContactsFields set Deleted = 'Y' where Rno = 5");
    const auto bob = addContact("Bob");
    // Type '2' is a group in the same table, which must not be loaded as a contact.
    execute("insert into contacts (Type, Title) values ('2', 'a group')");
    // Bob's notes are saved through the store, so the description is in the form the loader
    // expects to decode.
    xAddrBookData withNotes;
    withNotes.recId = static_cast<std::int32_t>(bob);
    withNotes.name = "Bob";
    setBuffer(withNotes.notes, withNotes.notesLength, "call back");
    save(withNotes);
    // The save used q_addrbook for writing, so it gets the load statement back before the loader
    // reads its rows.
    database->q_addrbook.setText(std::string(kindStatements(RecordKind::Contacts).load));
    database->q_addrbook.open();

    const auto contacts = store().LoadOrganizerContacts({reporting, reporting});

    ASSERT_EQ(contacts.size(), 2u);
    const auto& first = *contacts[0];
    EXPECT_EQ(first.recId, ann);
    EXPECT_EQ(first.name, "Lee Ann");
    EXPECT_EQ(first.birthday, date(1980, 5, 4));
    EXPECT_FALSE(first.notes.has_value());
    ASSERT_EQ(first.fields.size(), 3u);
    EXPECT_EQ(first.fields[0]->fieldName, "AB_FIRSTNAME");
    EXPECT_EQ(first.fields[0]->memoValue, "Ann\r\nMarie");
    EXPECT_EQ(first.fields[0]->ownerId, ann);
    EXPECT_EQ(first.fields[1]->fieldName, "AB_WORKTEL");
    EXPECT_EQ(first.fields[1]->stringValue, "555-1");
    EXPECT_EQ(first.fields[1]->fieldId, catalogueId("Business Phone"));
    EXPECT_EQ(first.fields[2]->fieldName, "AB_ANNIVESARY");
    EXPECT_EQ(first.fields[2]->rno, 3);
    EXPECT_EQ(first.fields[2]->fieldType, 4);
    EXPECT_EQ(first.fields[2]->dateValue, date(2001, 2, 14));
    EXPECT_EQ(bufferText(contacts[1]->notes), "call back");
    // "call back" has 9 characters; the length does not count a terminator.
    EXPECT_EQ(contacts[1]->notesLength, 9);
    // Positions are percentages: 0 at the start, 0 at the first of two contacts and 50 at the
    // second.
    EXPECT_EQ(reporting.barPositions, (std::vector<int>{0, 0, 50}));
}

TEST_F(ContactsStoreTest, NewContactFromTheHandheldGetsDefaultsFlagsAndReminder) {
    // No id is set on the contact, so the save inserts a row and takes the lead, sound and alarm
    // from the preferences. The has-flags come from the fields: two telephones, no e-mail and no
    // internet address.
    store().ResolveFieldIds();
    xAddrBookData contact;
    contact.name = "Lee Ann";
    contact.birthday = date(1980, 7, 10);
    store().AddDeviceField(contact, 0, "AB_FIRSTNAME", "Ann");
    store().AddDeviceField(contact, 1, "AB_WORKTEL", "555-1");
    store().AddDeviceField(contact, 2, "AB_HOMETEL", "555-2");
    store().AddDeviceField(contact, 3, "AB_ANNIVESARY", "2001-07-01");

    const auto id = save(contact);

    ASSERT_GT(id, 0);
    EXPECT_EQ(contact.recId, id);
    const auto row = contactRow(id);
    EXPECT_EQ(row->text("Type"), "1");
    EXPECT_EQ(row->integer("OwnerID"), 0);
    EXPECT_EQ(row->text("Title"), "Lee Ann");
    EXPECT_EQ(row->real("Birthday"), date(1980, 7, 10));
    EXPECT_EQ(row->text("HasAttachment"), "N");
    EXPECT_EQ(row->text("HasPhone"), "Y");
    EXPECT_EQ(row->text("HasEmail"), "N");
    EXPECT_EQ(row->text("HasInternet"), "N");
    EXPECT_EQ(row->text("Alarm_Action"), "0");
    EXPECT_EQ(row->text("Play_Sound"), "Y");
    EXPECT_EQ(row->text("Sound_File"), "bell.wav");
    EXPECT_EQ(row->integer("Remind_Before"), 3);
    EXPECT_EQ(row->real("Modified"), now);
    EXPECT_EQ(row->text("Remind_Check"), "Y");
    // The anniversary (1 July) comes before the birthday (10 July), three days ahead: it
    // keeps its catalogue type 4, which the reminder counts.
    EXPECT_EQ(row->real("Remind"), date(2023, 6, 28) + 8.0 / 24.0);

    const auto rows = fieldRows(id);
    ASSERT_EQ(rows.size(), 4u);
    // The numbers run from 0 without gaps, in the order in which the fields were added.
    for (std::size_t i = 0; i < rows.size(); ++i)
        EXPECT_EQ(rows[i].rno, std::int64_t(i));
    EXPECT_EQ(rows[0].memo, "Ann");
    EXPECT_EQ(rows[1].text, "555-1");
    EXPECT_EQ(rows[3].type, 4);
    EXPECT_EQ(rows[3].day, date(2001, 7, 1));
}

TEST_F(ContactsStoreTest, ReminderTakesTheEarliestOfBirthdayAndAnniversaries) {
    struct Case {
        const char* what;
        db::Value birthday;
        std::int64_t lead;
        std::int64_t unit;
        std::vector<DateTime> anniversaries;
        DateTime expected;
    };
    // The nearest coming date wins, whatever it belongs to. A lead of 1 in unit 1 is a week: 1
    // July less 7 days is 24 June. With two anniversaries the later one is stored first, so taking
    // the first row would give 1 September instead of 1 August. The result is a day without a
    // time; the save adds the 08:00. No date at all gives 0.
    const Case cases[] = {
        {"anniversary first", date(1980, 7, 10), 0, 0, {date(2001, 7, 1)}, date(2023, 7, 1)},
        {"birthday first", date(1980, 6, 22), 0, 0, {date(2001, 7, 1)}, date(2023, 6, 22)},
        {"anniversary alone, a week ahead", {}, 1, 1, {date(2001, 7, 1)}, date(2023, 6, 24)},
        {"two anniversaries", {}, 0, 0, {date(2001, 9, 1), date(2002, 8, 1)}, date(2023, 8, 1)},
        {"nothing to remind of", {}, 0, 0, {}, 0},
    };
    for (const auto& c : cases) {
        const auto id = addContact("x", c.birthday);
        execute("update contacts set Remind_Before = ?1, Remind_Before_Val = ?2 where ID = ?3",
                {c.lead, c.unit, id});
        for (const auto day : c.anniversaries)
            addField(id, 0, "Anniversary", 4, {}, {}, day);
        const auto row = contactRow(id);
        EXPECT_EQ(store().NextContactReminder(*row, database->q_ab_fields), c.expected) << c.what;
    }
}

TEST_F(ContactsStoreTest, ContactWithoutDatesGetsNoReminderDay) {
    const auto id = addContact("Nobody");
    xAddrBookData contact;
    contact.recId = static_cast<std::int32_t>(id);
    contact.name = "Nobody";
    save(contact);
    // The reminder is switched on for this contact, but there is no date to remind of.
    // NextContactReminder() gives 0 for that, which must be stored as NULL and not as day 0.
    EXPECT_TRUE(contactRow(id)->isNull("Remind"));
}

TEST_F(ContactsStoreTest, TitleComesFromTheTitleFieldsInFieldOrder) {
    store().ResolveFieldIds();
    const auto id = addContact("old title");
    // Both names are marked as title fields, first name before last name by Rno.
    addField(id, 0, "First Name", 0, std::string("Ann"), {}, {}, "1");
    addField(id, 1, "Last Name", 0, std::string("Lee"), {}, {}, "1");
    xAddrBookData contact;
    contact.recId = static_cast<std::int32_t>(id);
    contact.name = "whatever";
    // The handheld sends the names the other way round and with spaces around the last name. The
    // title must still be "Ann Lee": the order is that of the stored rows, the parts are trimmed,
    // and the contact's own name is ignored.
    store().AddDeviceField(contact, 0, "AB_LASTNAME", "  Lee ");
    store().AddDeviceField(contact, 1, "AB_FIRSTNAME", "Ann");

    save(contact);

    EXPECT_EQ(contactRow(id)->text("Title"), "Ann Lee");
}

TEST_F(ContactsStoreTest, WithoutTitleFieldsTheNameIsTheTitle) {
    store().ResolveFieldIds();
    const auto id = addContact("old title");
    // The same kind of row without the title mark, so there is nothing to build a title from and
    // the record's name is used.
    addField(id, 0, "First Name", 0, std::string("Ann"), {}, {});
    xAddrBookData contact;
    contact.recId = static_cast<std::int32_t>(id);
    contact.name = "Lee Ann";
    store().AddDeviceField(contact, 0, "AB_FIRSTNAME", "Anne");

    save(contact);

    EXPECT_EQ(contactRow(id)->text("Title"), "Lee Ann");
}

TEST_F(ContactsStoreTest, NewFieldRowsFollowTheOldOnesAndAllAreRenumbered) {
    store().ResolveFieldIds();
    const auto id = addContact("Ann");
    // The old rows sit at 5 and 20000. New ones are first numbered between the two and then all
    // four are renumbered from 0, which gives spouse, e-mail, telephone, company.
    addField(id, 5, "Spouse", 0, std::string("Bo"), {}, {});
    // A row numbered beyond where new rows start stays behind them.
    addField(id, 20000, "Company", 0, std::string("Acme"), {}, {});
    xAddrBookData contact;
    contact.recId = static_cast<std::int32_t>(id);
    // The numbers 0 and 1 given here are the handheld's own and do not place the new rows before
    // the old ones.
    store().AddDeviceField(contact, 0, "AB_EMAIL", "ann@example.org");
    store().AddDeviceField(contact, 1, "AB_WORKTEL", "555-1");

    save(contact);

    const auto rows = fieldRows(id);
    ASSERT_EQ(rows.size(), 4u);
    EXPECT_EQ(rows[0].fieldId, catalogueId("Spouse"));
    EXPECT_EQ(rows[1].fieldId, catalogueId("E-mail"));
    EXPECT_EQ(rows[2].fieldId, catalogueId("Business Phone"));
    EXPECT_EQ(rows[3].fieldId, catalogueId("Company"));
    for (std::size_t i = 0; i < rows.size(); ++i)
        EXPECT_EQ(rows[i].rno, std::int64_t(i));
    // The chosen spouse field the handheld did not send is emptied; the company is not
    // chosen and keeps its value.
    EXPECT_FALSE(rows[0].memo.has_value());
    EXPECT_EQ(rows[3].memo, "Acme");
    const auto row = contactRow(id);
    EXPECT_EQ(row->text("HasPhone"), "Y");
    EXPECT_EQ(row->text("HasEmail"), "Y");
    EXPECT_EQ(row->text("HasInternet"), "N");
}

TEST_F(ContactsStoreTest, WithoutResolvedIdsNoValueIsCleared) {
    // ResolveFieldIds not called: no chosen field has a catalogue id.
    const auto id = addContact("Ann");
    // With the ids unresolved, the store cannot tell that this row belongs to a chosen field the
    // handheld left out. It must keep the value, because clearing on a guess would lose data. The
    // new telephone is still added.
    addField(id, 0, "Spouse", 0, std::string("Bo"), {}, {});
    xAddrBookData contact;
    contact.recId = static_cast<std::int32_t>(id);
    store().AddDeviceField(contact, 0, "AB_WORKTEL", "555-1");

    save(contact);

    const auto rows = fieldRows(id);
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0].memo, "Bo");
    EXPECT_EQ(rows[1].text, "555-1");
}

// A handheld contact stands for the whole contact: what it no longer holds (a birthday,
// notes, chosen fields, an empty text or date) is emptied here, NULL and never 0.0; fields
// that are not chosen keep their values.
TEST_F(ContactsStoreTest, ValuesTheHandheldClearedAreEmptied) {
    struct Case {
        const char* what;
        std::vector<std::pair<const char*, const char*>> deviceFields;
    };
    const Case cases[] = {
        {"no fields at all", {}},
        {"fields left out", {{"AB_LASTNAME", "Lee"}}},
        {"fields sent empty",
         {{"AB_LASTNAME", "Lee"}, {"AB_FIRSTNAME", ""}, {"AB_WORKTEL", ""}, {"AB_ANNIVESARY", ""}}},
    };
    // Clearing works just for fields with a resolved id, so this has to come before the saves.
    store().ResolveFieldIds();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const auto id = addContact("Lee Ann", date(1980, 5, 4));
        addField(id, 0, "First Name", 0, std::string("Ann"), {}, {});
        addField(id, 1, "Business Phone", 1, {}, std::string("555-1"), {});
        addField(id, 2, "Anniversary", 4, {}, {}, date(2001, 2, 14));
        addField(id, 3, "Company", 0, std::string("Acme"), {}, {});
        // HasPhone starts as 'Y' to show that the flag is worked out again once the telephone is
        // gone and does not simply stay at its old value.
        execute("update contacts set Description = ?1, HasPhone = 'Y' where ID = ?2",
                {db::Bytes(converter.TextToDescription("call back")), id});
        xAddrBookData contact;
        contact.recId = static_cast<std::int32_t>(id);
        contact.name = "Lee";
        for (const auto& [name, value] : c.deviceFields)
            store().AddDeviceField(contact, 0, name, value);

        save(contact);

        const auto row = contactRow(id);
        EXPECT_TRUE(row->isNull("Birthday"));
        EXPECT_TRUE(row->isNull("Description"));
        // The birthday and the anniversary are both gone, so there is no day left to remind of.
        EXPECT_TRUE(row->isNull("Remind"));
        EXPECT_EQ(row->text("HasPhone"), "N");
        const auto rows = fieldRows(id);
        // The four rows stay in place with their values emptied; the cases with a last name have
        // none to reuse and get a fifth row.
        ASSERT_GE(rows.size(), 4u);
        for (const FieldRow& field : rows) {
            if (field.fieldId == catalogueId("Company")) {
                EXPECT_EQ(field.memo, "Acme");
            } else if (field.fieldId == catalogueId("Last Name")) {
                EXPECT_EQ(field.memo, "Lee");
            } else {
                // All three value columns must be NULL, whatever the type of the row, so an empty
                // text or a date of 0 would fail here.
                EXPECT_FALSE(field.memo || field.text || field.day) << field.fieldId;
            }
        }
    }
}

// The handheld holds notes as plain text: a formatted description whose text came back
// unchanged keeps its formatting, byte for byte; a changed text replaces it.
TEST_F(ContactsStoreTest, DescriptionIsReplacedOnlyWhenItsTextChanged) {
    const db::Bytes description = converter.RtfToDescription(
        "{\\rtf1\\ansi{\\fonttbl{\\f0 Courier New;}}{\\colortbl;\\red255\\green0\\blue0;}"
        "\\f0\\cf1\\b Tea\\b0\\par Milk\\par}");
    const std::string text = converter.DescriptionToText(description);
    ASSERT_EQ(text.substr(0, 8), "Tea\nMilk");
    // Makes sure the test can fail: if plain text turned into the same bytes, a description that
    // had been replaced would look like one that was kept.
    ASSERT_NE(converter.TextToDescription(text), description);
    const auto id = addContact("Ann");
    execute("update contacts set Description = ?1 where ID = ?2", {description, id});

    xAddrBookData contact;
    contact.recId = static_cast<std::int32_t>(id);
    // The notes go back exactly as the converter gave them out, which is how the store recognises
    // an unchanged text.
    setBuffer(contact.notes, contact.notesLength, text);
    save(contact);
    EXPECT_EQ(contactRow(id)->bytes("Description"), description);

    setBuffer(contact.notes, contact.notesLength, "changed");
    save(contact);
    EXPECT_EQ(converter.DescriptionToText(contactRow(id)->bytes("Description")), "changed");
}

// Values written from the handheld read back as they were sent: line breaks stay as they
// are, an anniversary stays the reminder date of the catalogue.
TEST_F(ContactsStoreTest, WrittenValuesReadBackUnchanged) {
    store().ResolveFieldIds();
    xAddrBookData sent;
    sent.name = "Lee Ann";
    setBuffer(sent.notes, sent.notesLength, "line one\nline two");
    store().AddDeviceField(sent, 0, "AB_LASTNAME", "Lee");
    // One text has "\n" and the other "\r\n"; both must come back as sent, without being turned
    // into one form.
    store().AddDeviceField(sent, 1, "AB_FIRSTNAME", "Ann\nMarie");
    store().AddDeviceField(sent, 2, "AB_SPOUSE", "Bo\r\nBob");
    store().AddDeviceField(sent, 3, "AB_WORKTEL", "555-1");
    store().AddDeviceField(sent, 4, "AB_ANNIVESARY", "2001-02-14");
    const auto id = save(sent);
    // The save left this query on its own statement. ReadContactRow() reads the current row, so
    // the query is opened again on the saved contact.
    database->q_addrbook.close();
    database->q_addrbook.setText("select * from contacts where ID = " + std::to_string(id));
    database->q_addrbook.open();

    const auto read = store().ReadContactRow(database->q_addrbook, database->q_ab_fields);

    ASSERT_EQ(read->fields.size(), sent.fields.size());
    EXPECT_EQ(bufferText(read->notes), "line one\nline two");
    for (std::size_t i = 0; i < sent.fields.size(); ++i) {
        SCOPED_TRACE(sent.fields[i]->fieldName);
        EXPECT_EQ(read->fields[i]->fieldName, sent.fields[i]->fieldName);
        EXPECT_EQ(read->fields[i]->fieldType, sent.fields[i]->fieldType);
        EXPECT_EQ(read->fields[i]->memoValue, sent.fields[i]->memoValue);
        EXPECT_EQ(read->fields[i]->stringValue, sent.fields[i]->stringValue);
        EXPECT_EQ(read->fields[i]->dateValue, sent.fields[i]->dateValue);
    }
}

// The handheld holds one value per field: of each field the first row (by Rno) whose own type
// holds the kind of value its element carries. A contact is loaded with those rows alone, by
// their own types; an emptied first row keeps its place, so that no later row takes it.
TEST_F(ContactsStoreTest, LoadsOnlyTheRowsTheHandheldHolds) {
    store().ResolveFieldIds();
    const auto id = addContact("Lee Ann");
    // The emptied first row keeps its place: it gives no field, and the telephone in the next row
    // is not taken instead.
    addField(id, 0, "Business Phone", 1, {}, {}, {});  // emptied on the handheld
    addField(id, 1, "Business Phone", 1, {}, std::string("555-0101"), {});
    addField(id, 2, "Home Phone", 5, {}, {}, date(2001, 2, 3));  // a date: no telephone
    addField(id, 3, "Home Phone", 1, {}, std::string("555-0200"), {});
    addField(id, 4, "Anniversary", 0, std::string("our wedding day"), {}, {});
    addField(id, 5, "Anniversary", 4, {}, {}, date(2001, 7, 1));
    addField(id, 6, "Spouse", 7, std::string("Bo"), {}, {});               // a type without a value
    addField(id, 7, "E-mail", 0, std::string("ann@example.org"), {}, {});  // as a memo
    addField(id, 8, "E-mail", 2, {}, std::string("lee@example.org"), {});
    database->q_addrbook.close();
    database->q_addrbook.setText("select * from contacts where ID = " + std::to_string(id));
    database->q_addrbook.open();

    const auto loaded = store().LoadOrganizerContacts({reporting, reporting});
    // The loader has moved through the query, so it is put back on the contact before the
    // single-row reader uses it.
    database->q_addrbook.first();
    const auto read = store().ReadContactRow(database->q_addrbook, database->q_ab_fields);

    // Both ways of reading must pick the same rows. Home phone skips the date in row 2 and takes
    // row 3, the anniversary skips the memo in row 4 and takes row 5, the spouse has just a row of
    // type 7 and gives nothing, and the e-mail takes row 7, a memo, before row 8.
    for (const xAddrBookData* contact : {loaded.at(0).get(), read.get()}) {
        std::vector<std::tuple<std::int32_t, std::string, std::int32_t>> fields;
        for (const auto& field : contact->fields)
            fields.emplace_back(field->rno, field->fieldName, field->fieldType);
        EXPECT_EQ(fields, (std::vector<std::tuple<std::int32_t, std::string, std::int32_t>>{
                              {3, "AB_HOMETEL", 1}, {5, "AB_ANNIVESARY", 4}, {7, "AB_EMAIL", 0}}));
        ASSERT_EQ(contact->fields.size(), 3u);
        EXPECT_EQ(contact->fields[0]->stringValue, "555-0200");
        EXPECT_EQ(contact->fields[1]->dateValue, date(2001, 7, 1));
        EXPECT_EQ(contact->fields[2]->memoValue, "ann@example.org");
    }
}

// The handheld's copy written over the contact goes into the rows its fields travel in, each
// by the row's own type; a field it no longer holds empties that row alone. Every other row
// keeps its value, and the has-flags count them too.
TEST_F(ContactsStoreTest, HandheldCopyWritesOnlyTheRowsItsFieldsTravelIn) {
    store().ResolveFieldIds();
    const auto id = addContact("Lee Ann");
    addField(id, 0, "Business Phone", 1, {}, std::string("555-0100"), {});
    addField(id, 1, "Business Phone", 1, {}, std::string("555-0101"), {});
    addField(id, 2, "Spouse", 0, std::string("Bo"), {}, {});
    addField(id, 3, "Spouse", 0, std::string("Al"), {}, {});
    addField(id, 4, "E-mail", 0, std::string("ann@example.org"), {}, {});
    addField(id, 5, "Home Phone", 5, {}, {}, date(2001, 2, 3));
    addField(id, 6, "Anniversary", 0, std::string("our wedding day"), {}, {});
    addField(id, 7, "First Name", 7, std::string("Ann"), std::string("Ann"), {});
    // Gives the e-mail row, whose type is memo, a text in a column its type does not use, to show
    // that the save leaves that column alone.
    execute("update ContactsFields set ContentsString = 'stray' where Rno = 4");
    const std::vector<FieldRow> before = fieldRows(id);
    xAddrBookData contact;
    contact.recId = static_cast<std::int32_t>(id);
    contact.name = "Lee Anne";
    // No business phone and no spouse: both were cleared on the handheld.
    store().AddDeviceField(contact, 0, "AB_EMAIL", "lee@example.org");
    store().AddDeviceField(contact, 1, "AB_FIRSTNAME", "Anne");
    store().AddDeviceField(contact, 2, "AB_HOMETEL", "555-0200");
    store().AddDeviceField(contact, 3, "AB_ANNIVESARY", "2001-07-01");

    save(contact);

    const auto rows = fieldRows(id);
    // The eight old rows remain and three are added: the first name, the home phone and the
    // anniversary found no row whose type could take them. The e-mail went into row 4.
    ASSERT_EQ(rows.size(), 11u);
    for (std::size_t i = 0; i < rows.size(); ++i)
        EXPECT_EQ(rows[i].rno, std::int64_t(i));
    EXPECT_FALSE(rows[0].text.has_value()) << "the business phone the handheld held";
    // The handheld held just the first business phone, so clearing it there empties row 0, while
    // row 1 was not shown on the handheld and keeps its number.
    EXPECT_EQ(rows[1].text, "555-0101");
    EXPECT_FALSE(rows[2].memo.has_value()) << "the spouse the handheld held";
    EXPECT_EQ(rows[3].memo, "Al");
    // The memo takes the address as a memo; its stray string stays.
    EXPECT_EQ(rows[4].type, 0);
    EXPECT_EQ(rows[4].memo, "lee@example.org");
    EXPECT_EQ(rows[4].text, "stray");
    // A telephone stored as a date, an anniversary stored as a memo and a name of type 7 did not
    // travel to the handheld, so nothing in these rows may change, including the type.
    for (const std::size_t kept : {5u, 6u, 7u}) {
        EXPECT_EQ(rows[kept].type, before[kept].type) << kept;
        EXPECT_EQ(rows[kept].memo, before[kept].memo) << kept;
        EXPECT_EQ(rows[kept].text, before[kept].text) << kept;
        EXPECT_EQ(rows[kept].day, before[kept].day) << kept;
    }
    // The fields no row could take get rows of their own, typed by the catalogue.
    EXPECT_EQ(rows[8].fieldId, catalogueId("First Name"));
    EXPECT_EQ(rows[8].memo, "Anne");
    EXPECT_EQ(rows[9].fieldId, catalogueId("Home Phone"));
    EXPECT_EQ(rows[9].text, "555-0200");
    EXPECT_EQ(rows[10].type, 4);
    EXPECT_EQ(rows[10].day, date(2001, 7, 1));
    // The second business phone is still a telephone number of the contact.
    EXPECT_EQ(contactRow(id)->text("HasPhone"), "Y");

    // Read back, the contact is the handheld's copy: what the comparison sees is unchanged.
    database->q_addrbook.close();
    database->q_addrbook.setText("select * from contacts where ID = " + std::to_string(id));
    database->q_addrbook.open();
    const auto read = store().ReadContactRow(database->q_addrbook, database->q_ab_fields);
    std::vector<std::string> names;
    for (const auto& field : read->fields)
        names.push_back(field->fieldName);
    // The order follows Rno: the e-mail in row 4 comes first, then the three new rows. The rows
    // that did not travel do not appear.
    EXPECT_EQ(names, (std::vector<std::string>{"AB_EMAIL", "AB_FIRSTNAME", "AB_HOMETEL",
                                               "AB_ANNIVESARY"}));
}

// A catalogue that types a text field as a date cannot take the handheld's text: the field
// carries no value, fails nothing, and the contact's rows of it are left as they are.
TEST_F(ContactsStoreTest, TextFieldTheCatalogueTypesAsADateIsLeftAlone) {
    store().ResolveFieldIds();
    const auto id = addContact("Lee Ann");
    addField(id, 0, "Spouse", 0, std::string("Bo"), {}, {});
    execute("update contactsfieldslist set FieldType = 5 where FieldName = 'Spouse'");
    // The catalogue is kept in memory, so the changed type takes effect when the ids are resolved
    // again.
    store().ResolveFieldIds();
    xAddrBookData contact;
    contact.recId = static_cast<std::int32_t>(id);

    EXPECT_NO_THROW(store().AddDeviceField(contact, 0, "AB_SPOUSE", "Eve"));
    save(contact);

    const auto rows = fieldRows(id);
    // The count shows that no row was added for "Eve" either; the one row is the old one with its
    // memo.
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].memo, "Bo");
    EXPECT_FALSE(rows[0].day.has_value());
    database->q_addrbook.close();
    database->q_addrbook.setText("select * from contacts where ID = " + std::to_string(id));
    database->q_addrbook.open();
    EXPECT_TRUE(
        store().ReadContactRow(database->q_addrbook, database->q_ab_fields)->fields.empty());
}

TEST_F(ContactsStoreTest, SaveWithoutContactWritesNothing) {
    openForWriting(database->q_addrbook, RecordKind::Contacts);
    // No contact gives 0, which is not the id of a row.
    EXPECT_EQ(store().SaveContactRow(nullptr, database->q_addrbook, database->q_ab_fields), 0);
}

TEST_F(ContactsStoreTest, DeletesContactsAndOnlyTheirAttachments) {
    const auto ann = addContact("Ann");
    const auto bob = addContact("Bob");
    const auto cid = addContact("Cid");
    // Three contacts get an attachment with DatabaseID 2, the contacts' own, and one with
    // DatabaseID 1, another kind that happens to have the same owner id. Deleting two contacts
    // must remove two of the six rows.
    for (const auto owner : {ann, bob, cid}) {
        execute("insert into attachments (OwnerID, DatabaseID, Name) values (?1, 2, 'a')", {owner});
        execute("insert into attachments (OwnerID, DatabaseID, Name) values (?1, 1, 'b')", {owner});
    }
    const std::vector<std::int32_t> ids = {static_cast<std::int32_t>(ann),
                                           static_cast<std::int32_t>(cid)};

    store().DeleteContactRows(ids);

    EXPECT_FALSE(database->q_addrbook.isOpen());
    db::Query query(database->ADOConnection1);
    query.setText("select ID from contacts");
    query.open();
    ASSERT_EQ(query.recordCount(), 1u);
    EXPECT_EQ(query.integer("ID"), bob);
    query.setText("select OwnerID, DatabaseID from attachments order by OwnerID, DatabaseID");
    query.open();
    std::vector<std::pair<std::int64_t, std::int64_t>> left;
    for (; !query.eof(); query.next()) {
        left.emplace_back(query.integer("OwnerID"), query.integer("DatabaseID"));
    }
    // Bob keeps both of his, and Ann and Cid keep the one that belongs to the other kind.
    EXPECT_EQ(left, (std::vector<std::pair<std::int64_t, std::int64_t>>{
                        {ann, 1}, {bob, 1}, {bob, 2}, {cid, 1}}));
}

}  // namespace

namespace {

// What the catalogue query of a handheld field gives first: its type and id, or none.
std::optional<std::pair<std::int64_t, std::int64_t>> firstDefinition(db::Connection& connection,
                                                                      const std::string& name) {
    db::Query query(connection);
    // Takes any definition whatever its Def, as AddDeviceField() does; catalogueId() in the
    // fixture would skip those marked 'N'. The order by ID makes the lowest id the one that
    // counts.
    query.setText(
        "select FieldType, ID from contactsfieldslist where FieldName = ?1 collate nocase "
        "order by ID");
    query.setParameters({name});
    query.open();
    if (query.eof())
        return std::nullopt;
    return std::make_pair(query.integer("FieldType"), query.integer("ID"));
}

}  // namespace

// The catalogue is looked up in memory; each name finds what the engine's own NOCASE query
// finds: ASCII letters folded and nothing else, the lowest id of several, no blob, and NUL
// ending the comparison but not the length.
TEST_F(ContactsStoreTest, DeviceFieldsAreTypedAsTheCatalogueQueryTypesThem) {
    // Row 899 is inserted last and has the lowest id of the two 'ÉCOLE' rows, so insertion order
    // and id order give different answers. Row 904 holds a blob, and 905 has a NUL inside its
    // name.
    execute("insert into contactsfieldslist (ID, FieldName, FieldType, Def) values "
            "(900, 'pet name', 2, 'N'), (901, 'Pet Name', 0, 'Y'), (902, 'ÉCOLE', 1, 'N'), "
            "(903, 'école', 3, 'N'), (904, cast('Blob Field' as blob), 1, 'N'), "
            "(905, 'Tab' || char(0) || 'x', 4, 'N'), (899, 'ÉCOLE', 0, 'N')");
    // The two names with a NUL are given with their length, because a plain literal would end at
    // the NUL.
    const std::vector<std::string> organizerNames = {
        "PET NAME", "Pet Name", "pet name ", "École", "ÉCOLE", "école", "Blob Field",
        std::string("TAB\0y", 5), std::string("tab\0", 4), "Business Phone", "Nothing"};
    xAddrBookData contact;
    for (std::size_t i = 0; i < organizerNames.size(); ++i) {
        const std::string key = "AB_X" + std::to_string(i);
        fieldMap.keys.push_back(key);
        fieldMap.values.push_back(organizerNames[i]);
        fieldMap.selected.push_back({key, -1});
        // The map grows while the store is already in use, and the new key is found at once. An
        // empty value suits each type, including the date type 4 of row 905, where other text
        // would have to be a date.
        store().AddDeviceField(contact, static_cast<std::int32_t>(i), key, "");
    }

    ASSERT_EQ(contact.fields.size(), organizerNames.size());
    for (std::size_t i = 0; i < organizerNames.size(); ++i) {
        SCOPED_TRACE(organizerNames[i]);
        const auto expected = firstDefinition(database->ADOConnection1, organizerNames[i]);
        // A name without a definition still gives a field, with type 0 and id 0.
        EXPECT_EQ(contact.fields[i]->fieldType, expected ? expected->first : 0);
        EXPECT_EQ(contact.fields[i]->fieldId, expected ? expected->second : 0);
    }
    // The table's own cases, so that the comparison above cannot pass by finding nothing.
    const std::vector<std::int64_t> ids = {900, 900, 0,   899, 899, 903,
                                           0,   905, 0,   catalogueId("Business Phone"), 0};
    for (std::size_t i = 0; i < ids.size(); ++i)
        EXPECT_EQ(contact.fields[i]->fieldId, ids[i]) << organizerNames[i];
}

TEST_F(ContactsStoreTest, EachHandheldLoadReadsTheCatalogueAfresh) {
    fieldMap.keys.push_back("AB_PET");
    fieldMap.values.push_back("Pet");
    fieldMap.selected.push_back({"AB_PET", -1});
    store().ResolveFieldIds();
    xAddrBookData before;
    // At this point the catalogue has no pet definition, so the field is added with id 0.
    store().AddDeviceField(before, 0, "AB_PET", "Rex");
    execute("insert into contactsfieldslist (ID, FieldName, FieldType, Def) values "
            "(950, 'Pet', 1, 'Y')");

    // Without this call the store would go on using the catalogue it read before the insert.
    // Afterwards the field is typed 1, so its value is held as a string.
    store().ResolveFieldIds();
    xAddrBookData after;
    store().AddDeviceField(after, 0, "AB_PET", "Rex");

    EXPECT_EQ(before.fields[0]->fieldId, 0);
    EXPECT_EQ(after.fields[0]->fieldId, 950);
    EXPECT_EQ(after.fields[0]->stringValue, "Rex");
}

// The loader reads the fields of every contact with one query; each contact must come out
// as the query per contact makes it: the same fields, values and order.
TEST_F(ContactsStoreTest, LoadingAllContactsGivesWhatReadingEachRowGives) {
    const auto ann = addContact("Ann", date(1980, 2, 29));
    const auto bob = addContact("Bob");
    const auto cid = addContact("Cid");
    // Inserted out of order, with a tie of Rno broken by the row id.
    addField(bob, 2, "Home Phone", 1, {}, std::string("555-2"), {});
    addField(ann, 1, "Spouse", 0, std::string("Bo\r\nBob"), {}, {});
    addField(ann, 0, "Anniversary", 4, {}, {}, date(2001, 2, 14));
    addField(bob, 0, "Business Phone", 1, {}, std::string("555-1"), {});
    // Bob has two rows with Rno 0; the telephone was inserted first and must come first in both
    // ways of reading.
    addField(bob, 0, "First Name", 0, std::string("Bob"), {}, {});
    addField(bob, 1, "Company", 0, std::string("not chosen"), {}, {});
    addField(ann, 3, "Last Name", 0, {}, {}, {});  // no value: not read
    // The type of this e-mail row is 1, not the catalogue's, but it holds a text and so still
    // counts.
    addField(ann, 4, "E-mail", 1, {}, std::string("ann@example.org"), {});
    execute("update ContactsFields set Deleted = 'Y' where ContentsString = '555-2'");
    // An owner that no integer id equals belongs to no contact.
    addField(cid, 5, "Spouse", 0, std::string("nobody's"), {}, {});
    // The owner becomes a text such as "3x". A joint query that took its leading digits would give
    // the row to Cid, whom the query per contact leaves without fields.
    execute("update ContactsFields set OwnerID = ?1 where ContentsMemo = 'nobody''s'",
            {std::to_string(cid) + "x"});
    store().ResolveFieldIds();

    const auto loaded = store().LoadOrganizerContacts({reporting, reporting});

    db::Query rows(database->ADOConnection1);
    // The loader's own statement, so that row i here is the contact at loaded[i].
    rows.setText(std::string(kindStatements(RecordKind::Contacts).load));
    rows.open();
    db::Query aux(database->ADOConnection1);
    ASSERT_EQ(loaded.size(), rows.recordCount());
    std::size_t fieldsSeen = 0;
    for (std::size_t i = 0; !rows.eof(); rows.next(), ++i) {
        const auto expected = store().ReadContactRow(rows, aux);
        SCOPED_TRACE(expected->name);
        EXPECT_EQ(loaded[i]->recId, expected->recId);
        EXPECT_EQ(loaded[i]->name, expected->name);
        EXPECT_EQ(loaded[i]->birthday, expected->birthday);
        ASSERT_EQ(loaded[i]->fields.size(), expected->fields.size());
        for (std::size_t f = 0; f < expected->fields.size(); ++f) {
            const xAddrBookField& got = *loaded[i]->fields[f];
            const xAddrBookField& want = *expected->fields[f];
            // Compares the eight members at once, so a value that ended up in the wrong column or
            // with the wrong type fails as well.
            EXPECT_EQ(std::tie(got.ownerId, got.rno, got.fieldName, got.fieldType, got.fieldId,
                               got.stringValue, got.dateValue, got.memoValue),
                      std::tie(want.ownerId, want.rno, want.fieldName, want.fieldType,
                               want.fieldId, want.stringValue, want.dateValue, want.memoValue));
        }
        fieldsSeen += expected->fields.size();
    }
    // The fixed total keeps the comparison from passing when both ways of reading find nothing.
    EXPECT_EQ(fieldsSeen, 5u);  // Ann's three with a value, Bob's two chosen
}
