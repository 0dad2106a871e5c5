// Contacts to and from "contact" documents: the field table, the writer with its choice of
// fields, and the reader with its order numbers and display name.

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "common/AsciiCase.h"
#include "common/ConversionError.h"
#include "common/DateTime.h"
#include "common/ExchangeNames.h"
#include "common/Utf.h"
#include "convert/ContactDocument.h"

namespace {

using common::encodeDateTime;

// A field of a desktop contact.
xAddrBookField field(std::string name, std::int32_t type, std::string value,
                     common::DateTime date = 0) {
    // Type 0 keeps its text as a memo and other types as a string; the date is stored whatever the
    // type, so tests can build rows whose type and value do not match.
    xAddrBookField result;
    result.fieldName = std::move(name);
    result.fieldType = type;
    result.dateValue = date;
    (type == 0 ? result.memoValue : result.stringValue) = std::move(value);
    return result;
}

void addField(xAddrBookData& contact, xAddrBookField value) {
    // The contact owns its fields, and they stay in the order of these calls, which decides both
    // the order of the elements and which of several rows with one name is sent.
    contact.fields.push_back(std::make_unique<xAddrBookField>(std::move(value)));
}

// One call of the store's AddDeviceField.
using FieldCall = std::tuple<std::int32_t, std::string, std::string>;

// Adds the chosen fields typed as a small catalogue types them, as the contacts store
// would: a name missing from the catalogue is typed 0.
class StoreLikeFields {
public:
    // Names are matched here with their case, unlike the choice used for writing.
    explicit StoreLikeFields(std::set<std::string> chosen) : chosen_(std::move(chosen)) {}

    AddDeviceFieldFunction function() {
        // The returned function keeps a pointer to this object, so the object must outlive every
        // read that uses the function.
        return [this](xAddrBookData& contact, std::int32_t rno, std::string_view name,
                      std::string_view value) {
            // An unchosen field leaves no entry, but the reader has already spent an order number
            // on it. That is where gaps such as 0, 2, 3 in the tests below come from.
            if (!chosen_.contains(std::string(name))) {
                return;
            }
            auto added = std::make_unique<xAddrBookField>();
            added->ownerId = contact.recId;
            added->rno = rno;
            added->fieldName = std::string(name);
            const auto type = kCatalogue.find(added->fieldName);
            added->fieldType = type == kCatalogue.end() ? 0 : type->second;
            // Type 0 is a memo, types 1 to 3 are strings and anything above is a date, so each
            // entry has its value in one member and the others keep their defaults.
            if (added->fieldType == 0) {
                added->memoValue = std::string(value);
            } else if (added->fieldType <= 3) {
                added->stringValue = std::string(value);
            } else {
                // An empty text means no date and must not reach the parser. Other texts have the
                // form 2001-02-14, so a stored date has no time of day.
                added->dateValue = value.empty() ? 0 : common::parseShortDate(value);
            }
            contact.fields.push_back(std::move(added));
        };
    }

private:
    // The street is listed with type 0, the same type that a missing name gets.
    inline static const std::map<std::string, std::int32_t> kCatalogue = {
        {"AB_FIRSTNAME", 1}, {"AB_LASTNAME", 1}, {"AB_COMPANY", 1},    {"AB_WORKTEL", 1},
        {"AB_EMAIL", 2},     {"AB_WEBPAGE", 3},  {"AB_ANNIVESARY", 4}, {"AB_HOMEADDR_STREET", 0},
    };
    std::set<std::string> chosen_;
};

// Each test gets its own XML manager and message recorder. Writing starts a new document and
// reading loads one, so both can be repeated within a test, while recorded messages pile up until
// the test ends.
class ContactDocument : public ::testing::Test {
protected:
    // The markup of a "contact" document written from `contact` with these fields chosen.
    std::u16string written(const xAddrBookData& contact, const std::set<std::string>& chosen) {
        xml_.CreateDocument();
        xml_.AddVersionInstruction();
        xml_.CreateRoot(xmlname::contact, nullptr);
        writeContactDocument(
            xml_, contact, xml_.GetRoot(),
            [&chosen](std::string_view name) {
                // Case is ignored here, so a choice of "AB_WORKTEL" also covers a field named
                // "ab_worktel".
                return std::ranges::any_of(chosen, [name](const std::string& entry) {
                    return common::equalsIgnoringCase(entry, name);
                });
            },
            boxes_);
        return xml_.GetXml(xml_.GetRoot());
    }

    // Reads `markup` as the desktop reads a reply: its first node is the record element.
    xAddrBookData read(std::u16string_view markup, const AddDeviceFieldFunction& add) {
        // A failed load is reported with its markup, but the read still goes on.
        EXPECT_TRUE(xml_.LoadXml(markup)) << common::utf16ToUtf8(markup);
        xAddrBookData contact;
        readContactDocument(xml_, xml_.GetFirstChild(xml_.GetDocument()), contact, add);
        return contact;
    }

    // Reads `markup`, recording every field the reader hands to the store.
    std::vector<FieldCall> calls(std::u16string_view markup, xAddrBookData* out = nullptr) {
        std::vector<FieldCall> recorded;
        // The recorder adds nothing to the contact, so its field list stays empty and no order
        // numbers are exchanged. The numbers recorded are therefore those the reader first gives
        // out.
        xAddrBookData contact =
            read(markup, [&recorded](xAddrBookData&, std::int32_t rno, std::string_view name,
                                     std::string_view value) {
                recorded.emplace_back(rno, std::string(name), std::string(value));
            });
        // Tests that look only at the calls leave this null, and the contact is then dropped.
        if (out != nullptr) {
            *out = std::move(contact);
        }
        return recorded;
    }

    CXMLMgr xml_;
    // Stands in for real message boxes, so that a test can check what would have been shown
    // without stopping for an answer.
    win::RecordingReporting boxes_;
};

// The parts of the empty date in a document. A date value of 0 is written this way, and reading it
// gives 0 for the birthday and an empty text for the anniversary.
constexpr std::u16string_view kNoDate =
    u"<year>4501</year><month>1</month><day>1</day><hour>0</hour><minute>0</minute>"
    u"<second>0</second>";

TEST(ContactFieldTable, PairsEveryHandheldFieldElementWithOneName) {
    // The table carries the handheld's texts except the notes, and the anniversary.
    std::set<std::u16string_view> expected(xmlname::contactTexts.begin(),
                                           xmlname::contactTexts.end());
    // Notes have their own place before the fields when written and their own buffer when read, so
    // they must not be found through the table.
    expected.erase(xmlname::Notes);
    expected.insert(xmlname::Anniversary);
    std::set<std::u16string_view> elements;
    std::set<std::string_view> names;
    for (const ContactFieldElement& row : kContactFieldElements) {
        elements.insert(row.element);
        names.insert(row.fieldName);
        // Looking up both ways catches a repeated element too: the second row with it would get
        // back the name of the first.
        EXPECT_EQ(contactElementOf(row.fieldName), row.element) << row.fieldName;
        EXPECT_EQ(contactFieldOf(row.element), row.fieldName) << row.fieldName;
    }
    EXPECT_EQ(elements, expected);
    // A name used by two rows would be stored once in the set and make it smaller than the table.
    EXPECT_EQ(names.size(), kContactFieldElements.size());

    EXPECT_EQ(contactElementOf("AB_WORKTEL"), u"BusinessTelephoneNumber");
    EXPECT_EQ(contactElementOf("AB_ANNIVESARY"), u"Anniversary");
    // Field names are found in any case but elements are not, as the next checks show. A name or
    // element without a partner gives an empty text rather than an error.
    EXPECT_EQ(contactElementOf("ab_worktel"), u"BusinessTelephoneNumber");
    EXPECT_EQ(contactElementOf("AB_NICKNAME"), u"");
    EXPECT_EQ(contactFieldOf(u"businesstelephonenumber"), "") << "elements keep their case";
    EXPECT_EQ(contactFieldOf(xmlname::Notes), "");
    EXPECT_EQ(contactFieldOf(xmlname::NotesInk), "");
}

TEST_F(ContactDocument, WritesOidBirthdayNotesThenChosenFieldsInListOrder) {
    xAddrBookData contact;
    contact.oid = -17;
    contact.birthday = encodeDateTime({1970, 5, 4, 0, 0, 0, 0});
    setBuffer(contact.notes, contact.notesLength, "Met <at> the fair & more");
    addField(contact, field("AB_WORKTEL", 1, "555-0100"));
    addField(contact, field("AB_COMPANY", 1, "Acme"));  // not chosen
    addField(contact, field("AB_FIRSTNAME", 1, "Ann"));
    addField(contact, field("AB_ANNIVESARY", 4, "", encodeDateTime({2001, 2, 14, 18, 30, 0, 0})));

    // The choice is a sorted set with the anniversary first and the telephone last, yet the
    // document has them the other way round, so the contact's list sets the order. The unchosen
    // company is skipped silently. The anniversary goes out with its time of 18:30, which the
    // reader later drops.
    EXPECT_EQ(written(contact, {"AB_FIRSTNAME", "AB_WORKTEL", "AB_ANNIVESARY"}),
              u"<contact><Oid>-17</Oid><Birthday><year>1970</year><month>5</month><day>4</day>"
              u"<hour>0</hour><minute>0</minute><second>0</second></Birthday>"
              u"<Notes>Met &lt;at&gt; the fair &amp; more</Notes>"
              u"<BusinessTelephoneNumber>555-0100</BusinessTelephoneNumber>"
              u"<FirstName>Ann</FirstName>"
              u"<Anniversary><year>2001</year><month>2</month><day>14</day><hour>18</hour>"
              u"<minute>30</minute><second>0</second></Anniversary></contact>");
    EXPECT_TRUE(boxes_.messages.empty());
}

TEST_F(ContactDocument, WritesEachFieldByItsType) {
    struct Case {
        const char* what;
        xAddrBookField field;
        std::u16string element;
    };
    // Strings go out untouched, even with blanks around them, while memos lose blanks, tabs and
    // line ends at both ends but keep those inside: "\tA\r\nB \r\n" becomes "A\r\nB". A date of
    // memo type is not parsed, even when its text looks like a date; the empty date is sent
    // instead.
    const Case cases[] = {
        {"empty string", field("AB_WORKTEL", 1, ""), u"<BusinessTelephoneNumber/>"},
        {"e-mail kept as it is", field("AB_EMAIL", 2, " a@b.example "),
         u"<Email1Address> a@b.example </Email1Address>"},
        {"internet address", field("AB_WEBPAGE", 3, "http://x.example"),
         u"<WebPage>http://x.example</WebPage>"},
        {"memo trimmed of blanks and line ends", field("AB_HOMEADDR_STREET", 0, " 1 Main St\r\n"),
         u"<HomeAddressStreet>1 Main St</HomeAddressStreet>"},
        {"memo keeps inner line ends", field("AB_HOMEADDR_STREET", 0, "\tA\r\nB \r\n"),
         u"<HomeAddressStreet>A\r\nB</HomeAddressStreet>"},
        // The handheld holds a text there: a row of another kind is not sent at all.
        {"date type is not sent for a text", field("AB_SPOUSE", 5, "ignored", 40000), u""},
        {"unknown type is not sent", field("AB_SPOUSE", 9, "ignored"), u""},
        {"anniversary of memo type is no date", field("AB_ANNIVESARY", 0, "2001-02-14"),
         u"<Anniversary>" + std::u16string(kNoDate) + u"</Anniversary>"},
        {"name chosen in other case", field("ab_worktel", 1, "1"),
         u"<BusinessTelephoneNumber>1</BusinessTelephoneNumber>"},
    };
    for (const Case& c : cases) {
        xAddrBookData contact;
        addField(contact, c.field);
        // Each field is chosen by its own spelling, so a missing element comes from its type and
        // not from the choice. These contacts have no notes buffer, and so no Notes element
        // appears, not even an empty one.
        EXPECT_EQ(written(contact, {c.field.fieldName}),
                  u"<contact><Oid>0</Oid><Birthday>" + std::u16string(kNoDate) + u"</Birthday>" +
                      c.element + u"</contact>")
            << c.what;
    }
    // The recorder is not cleared between cases, so this one check covers all of them: a row left
    // out because of its type raises no message.
    EXPECT_TRUE(boxes_.messages.empty());
}

// The handheld keeps a date that a document leaves out: a chosen anniversary the contact
// no longer has goes as the empty date, so that it is emptied there too.
TEST_F(ContactDocument, ChosenAnniversaryTheContactLacksIsSentEmpty) {
    xAddrBookData contact;
    addField(contact, field("AB_LASTNAME", 1, "Lee"));
    const std::u16string head =
        u"<contact><Oid>0</Oid><Birthday>" + std::u16string(kNoDate) + u"</Birthday>";

    // The empty anniversary follows the fields that the contact does have. It is chosen in lower
    // case, which shows that this check ignores case as well.
    EXPECT_EQ(written(contact, {"AB_LASTNAME", "ab_annivesary"}),
              head + u"<LastName>Lee</LastName><Anniversary>" + std::u16string(kNoDate) +
                  u"</Anniversary></contact>");
    // Without the choice nothing is sent, so the handheld's own date is left alone.
    EXPECT_EQ(written(contact, {"AB_LASTNAME"}), head + u"<LastName>Lee</LastName></contact>");
}

// The handheld keeps the last of several elements of one name: only the row a field travels
// in is sent, the first of its name whose kind of value the element carries.
TEST_F(ContactDocument, OnlyTheFieldEachNameTravelsInIsSent) {
    xAddrBookData contact;
    addField(contact, field("AB_WORKTEL", 1, "555-0100"));
    addField(contact, field("AB_SPOUSE", 5, "", 40000));
    addField(contact, field("AB_WORKTEL", 1, "555-0101"));
    addField(contact, field("AB_ANNIVESARY", 0, "our wedding day"));
    addField(contact, field("AB_SPOUSE", 0, "Bo\r\n"));
    addField(contact, field("ab_worktel", 0, "555-0102"));
    addField(contact, field("AB_ANNIVESARY", 4, "", encodeDateTime({2001, 2, 14, 0, 0, 0, 0})));
    addField(contact, field("AB_ANNIVESARY", 4, "", encodeDateTime({2002, 3, 15, 0, 0, 0, 0})));

    // The first telephone row wins over the later string and over the memo in lower case. The
    // spouse row of type 5 carries no text, so the memo "Bo" is taken, trimmed. The anniversary
    // memo is passed over for the first row of date type, 2001, and the one for 2002 is dropped.
    EXPECT_EQ(written(contact, {"AB_WORKTEL", "AB_SPOUSE", "AB_ANNIVESARY"}),
              u"<contact><Oid>0</Oid><Birthday>" + std::u16string(kNoDate) +
                  u"</Birthday><BusinessTelephoneNumber>555-0100</BusinessTelephoneNumber>"
                  u"<Spouse>Bo</Spouse><Anniversary><year>2001</year><month>2</month>"
                  u"<day>14</day><hour>0</hour><minute>0</minute><second>0</second>"
                  u"</Anniversary></contact>");
    EXPECT_TRUE(boxes_.messages.empty());
}

TEST_F(ContactDocument, ChosenFieldWithoutElementShowsTheBoxAndTheRestIsSent) {
    xAddrBookData contact;
    contact.oid = 3;
    addField(contact, field("AB_NICKNAME", 1, "Annie"));
    addField(contact, field("AB_OTHERNAME", 1, "Not chosen"));
    addField(contact, field("AB_LASTNAME", 1, "Lee"));

    // The nickname is chosen but has no element, so it raises the message and the writer goes on
    // to the last name. The other name has no entry in the choice and is passed over without a
    // message.
    EXPECT_EQ(written(contact, {"AB_NICKNAME", "AB_LASTNAME"}),
              u"<contact><Oid>3</Oid><Birthday>" + std::u16string(kNoDate) +
                  u"</Birthday><LastName>Lee</LastName></contact>");
    // Comparing the whole list also proves that there was exactly one message.
    EXPECT_EQ(boxes_.messages,
              (std::vector<win::RecordedMessage>{
                  {"QY PPC Sync", "Поле незамапилось", win::MessageIcon::Warning}}));
}

TEST_F(ContactDocument, ReadsTheRecordAndCountsEveryFieldElement) {
    xAddrBookData contact;
    const std::vector<FieldCall> recorded = calls(
        u"<contact><Oid>42</Oid>"
        u"<Anniversary><year>2001</year><month>2</month><day>14</day><hour>18</hour>"
        u"<minute>30</minute><second>0</second></Anniversary>"
        u"<Birthday><year>1970</year><month>5</month><day>4</day></Birthday>"
        u"<CompanyName>Acme</CompanyName>"
        u"<NotesInk>00ff</NotesInk><Nickname>Annie</Nickname><lastname>x</lastname>"
        u"<!-- a comment --><?pi LastName?>"
        u"<BusinessTelephoneNumber>555</BusinessTelephoneNumber>"
        u"<FirstName>Ann</FirstName><LastName>Lee</LastName>"
        u"<Notes>Line 1\r\nLine 2</Notes></contact>",
        &contact);

    // Numbers go to elements found in the table, whether or not the store will keep them.
    // Birthday, NotesInk, Nickname, the lower-case lastname, the comment and the processing
    // instruction lie between them and use up none, so the company follows the anniversary as 1.
    // The anniversary arrives as a day without its 18:30.
    EXPECT_EQ(recorded, (std::vector<FieldCall>{{0, "AB_ANNIVESARY", "2001-02-14"},
                                                {1, "AB_COMPANY", "Acme"},
                                                {2, "AB_WORKTEL", "555"},
                                                {3, "AB_FIRSTNAME", "Ann"},
                                                {4, "AB_LASTNAME", "Lee"}}));
    EXPECT_EQ(contact.oid, 42);
    EXPECT_EQ(contact.birthday, encodeDateTime({1970, 5, 4, 0, 0, 0, 0}));
    ASSERT_TRUE(contact.notes.has_value());
    EXPECT_EQ(*contact.notes, "Line 1\r\nLine 2");
    // Six characters, the two of the line end and six more make 14.
    EXPECT_EQ(contact.notesLength, 14);
    // The name is built although the recorder stored no fields, so it comes from the elements read
    // and does not depend on which fields are chosen.
    EXPECT_EQ(contact.name, "Lee Ann");
}

TEST_F(ContactDocument, ReadsAContactWithoutNamesOrValues) {
    xAddrBookData contact;
    const auto recorded =
        calls(u"<contact><Oid>5</Oid><Anniversary>" + std::u16string(kNoDate) + u"</Anniversary>" +
                  u"<Birthday>" + std::u16string(kNoDate) + u"</Birthday></contact>",
              &contact);
    // An empty date is still handed to the store and still takes a number; its text is simply
    // empty.
    EXPECT_EQ(recorded, (std::vector<FieldCall>{{0, "AB_ANNIVESARY", ""}}));
    EXPECT_EQ(contact.birthday, 0);
    EXPECT_FALSE(contact.notes.has_value()) << "no Notes element, no buffer";
    EXPECT_EQ(contact.name, "");
}

TEST_F(ContactDocument, NameIsLastNameThenFirstNameTrimmed) {
    struct Case {
        std::u16string names;
        std::string name;
    };
    // The two parts are joined with a blank and the result is trimmed as a whole. " Lee" and " Ann
    // " give " Lee  Ann ", so the outer blanks go and the double blank inside stays. Other name
    // elements, such as the middle name, add nothing.
    const Case cases[] = {
        {u"<FirstName>Ann</FirstName><LastName>Lee</LastName>", "Lee Ann"},
        {u"<FirstName>Ann</FirstName>", "Ann"},
        {u"<LastName>Lee</LastName>", "Lee"},
        {u"<FirstName> Ann </FirstName><LastName> Lee</LastName>", "Lee  Ann"},
        {u"<MiddleName>Mae</MiddleName>", ""},
        {u"<LastName>Old</LastName><LastName>Lee</LastName>", "Lee"},  // the later wins
    };
    for (const Case& c : cases) {
        xAddrBookData contact;
        calls(u"<contact>" + c.names + u"</contact>", &contact);
        EXPECT_EQ(contact.name, c.name) << common::utf16ToUtf8(c.names);
    }
}

TEST_F(ContactDocument, NameFieldsTakeTheFirstTwoOrderNumbers) {
    StoreLikeFields store({"AB_ANNIVESARY", "AB_WORKTEL", "AB_FIRSTNAME", "AB_LASTNAME"});
    // The anniversary is read as 0, the company as 1, the telephone as 2, the first name as 3 and
    // the last name as 4. The last name swaps 4 for the anniversary's 0, then the first name swaps
    // 3 for the telephone's 2. It does not get 1, because numbers are exchanged and not assigned,
    // and 1 went to the company.
    const xAddrBookData contact = read(
        u"<contact><Oid>1</Oid>"
        u"<Anniversary><year>2001</year><month>2</month><day>14</day><hour>18</hour>"
        u"<minute>30</minute><second>0</second></Anniversary>"
        u"<CompanyName>Acme</CompanyName>"
        u"<BusinessTelephoneNumber>555</BusinessTelephoneNumber>"
        u"<FirstName>Ann</FirstName><LastName>Lee</LastName></contact>",
        store.function());

    // Read with order numbers 0, 2, 3, 4 (the unchosen company counts), then the last name
    // exchanges with the first entry and the first name with the second.
    std::vector<std::pair<std::string, std::int32_t>> order;
    // The entries are compared in list order, which shows that an exchange moves the numbers and
    // leaves the entries where they are.
    for (const auto& entry : contact.fields) {
        order.emplace_back(entry->fieldName, entry->rno);
    }
    EXPECT_EQ(
        order,
        (std::vector<std::pair<std::string, std::int32_t>>{
            {"AB_ANNIVESARY", 4}, {"AB_WORKTEL", 3}, {"AB_FIRSTNAME", 2}, {"AB_LASTNAME", 0}}));
    ASSERT_EQ(contact.fields.size(), 4u);
    EXPECT_EQ(contact.fields[0]->dateValue, encodeDateTime({2001, 2, 14, 0, 0, 0, 0}))
        << "the anniversary keeps its day only";
}

TEST_F(ContactDocument, NameExchangesFollowTheListLiterally) {
    struct Case {
        const char* what;
        std::set<std::string> chosen;
        std::u16string fields;
        std::vector<std::pair<std::string, std::int32_t>> order;
    };
    // In the third case the first name has 0 and the last name 1. The last name swaps with the
    // first entry, then the first name swaps with the second entry, which is the last name, and
    // both are back where they began. In the fourth the numbers start as 0, 1, 2, become 1, 0, 2
    // after the first exchange and 1, 2, 0 after the second. A single first name has no second
    // entry to swap with.
    const Case cases[] = {
        {"only the last name", {"AB_LASTNAME"}, u"<LastName>Lee</LastName>", {{"AB_LASTNAME", 0}}},
        {"a single first name keeps its number",
         {"AB_FIRSTNAME"},
         u"<CompanyName>Acme</CompanyName><FirstName>Ann</FirstName>",
         {{"AB_FIRSTNAME", 1}}},
        {"first name before last name: the two exchanges undo each other",
         {"AB_FIRSTNAME", "AB_LASTNAME"},
         u"<FirstName>Ann</FirstName><LastName>Lee</LastName>",
         {{"AB_FIRSTNAME", 0}, {"AB_LASTNAME", 1}}},
        {"the first name exchanges with the last name that now stands second",
         {"AB_FIRSTNAME", "AB_LASTNAME", "AB_WORKTEL"},
         u"<BusinessTelephoneNumber>1</BusinessTelephoneNumber><LastName>Lee</LastName>"
         u"<FirstName>Ann</FirstName>",
         {{"AB_WORKTEL", 1}, {"AB_LASTNAME", 2}, {"AB_FIRSTNAME", 0}}},
    };
    for (const Case& c : cases) {
        // A new store for each case, because the chosen fields differ.
        StoreLikeFields store(c.chosen);
        const xAddrBookData contact =
            read(u"<contact>" + c.fields + u"</contact>", store.function());
        std::vector<std::pair<std::string, std::int32_t>> order;
        for (const auto& entry : contact.fields) {
            order.emplace_back(entry->fieldName, entry->rno);
        }
        EXPECT_EQ(order, c.order) << c.what;
    }
}

TEST_F(ContactDocument, WrittenContactReadsBack) {
    xAddrBookData sent;
    sent.oid = 77;
    sent.birthday = encodeDateTime({1980, 12, 31, 0, 0, 0, 0});
    // The notes hold letters outside ASCII and a markup character, so they pass through both the
    // change of encoding and the escaping on the way out and back.
    setBuffer(sent.notes, sent.notesLength, "Größe: 5 <b>");
    addField(sent, field("AB_LASTNAME", 1, "Lee"));
    addField(sent, field("AB_FIRSTNAME", 1, "Ann"));
    addField(sent, field("AB_COMPANY", 1, "Acme"));
    addField(sent, field("AB_WORKTEL", 1, "+1 555 0100"));
    addField(sent, field("AB_HOMEADDR_STREET", 0, "1 Main St\r\nFlat 2\r\n"));
    addField(sent, field("AB_ANNIVESARY", 4, "", encodeDateTime({2001, 2, 14, 0, 0, 0, 0})));
    const std::set<std::string> all = {"AB_LASTNAME", "AB_FIRSTNAME",       "AB_COMPANY",
                                       "AB_WORKTEL",  "AB_HOMEADDR_STREET", "AB_ANNIVESARY"};
    const std::u16string text = written(sent, all);

    // The desktop that reads it back has not chosen the company.
    std::set<std::string> chosen = all;
    // The company is still in the document, so it takes number 2 on reading and leaves a gap
    // between the first name at 1 and the telephone at 3.
    chosen.erase("AB_COMPANY");
    StoreLikeFields store(chosen);
    const xAddrBookData received = read(text, store.function());

    EXPECT_EQ(received.oid, 77);
    EXPECT_EQ(received.birthday, sent.birthday);
    EXPECT_EQ(received.notes, sent.notes);
    EXPECT_EQ(received.notesLength, sent.notesLength);
    EXPECT_EQ(received.name, "Lee Ann");
    std::vector<std::tuple<std::string, std::int32_t, std::string, common::DateTime>> fields;
    for (const auto& entry : received.fields) {
        // A date field has no text in either member, so its string is expected to be empty and its
        // value is compared through dateValue.
        fields.emplace_back(entry->fieldName, entry->rno,
                            entry->fieldType == 0 ? entry->memoValue : entry->stringValue,
                            entry->dateValue);
    }
    // The last and first names already stand first and second, so the exchanges change nothing.
    // The street comes back without its final line end, which was trimmed on writing, but keeps
    // the one inside.
    EXPECT_EQ(fields,
              (std::vector<std::tuple<std::string, std::int32_t, std::string, common::DateTime>>{
                  {"AB_LASTNAME", 0, "Lee", 0},
                  {"AB_FIRSTNAME", 1, "Ann", 0},
                  {"AB_WORKTEL", 3, "+1 555 0100", 0},
                  {"AB_HOMEADDR_STREET", 4, "1 Main St\r\nFlat 2", 0},
                  {"AB_ANNIVESARY", 5, "", encodeDateTime({2001, 2, 14, 0, 0, 0, 0})},
              }));
}

TEST_F(ContactDocument, MalformedNumbersAndDatesRaiseConversionError) {
    // An empty oid and one too large for 32 bits are errors, as are a thirteenth month, a date
    // without its day and a year that is no number.
    const std::u16string cases[] = {
        u"<contact><Oid>12a</Oid></contact>",
        u"<contact><Oid></Oid></contact>",
        u"<contact><Oid>99999999999</Oid></contact>",
        u"<contact><Birthday><year>2001</year><month>13</month><day>1</day></Birthday></contact>",
        u"<contact><Anniversary><year>2001</year><month>2</month></Anniversary></contact>",
        u"<contact><Anniversary><year>x</year></Anniversary></contact>",
    };
    for (const std::u16string& markup : cases) {
        // The recorder parses nothing, so the exception has to come from the reader itself and not
        // from a store that turns text into dates.
        EXPECT_THROW(calls(markup), common::ConversionError) << common::utf16ToUtf8(markup);
    }
}

}  // namespace
