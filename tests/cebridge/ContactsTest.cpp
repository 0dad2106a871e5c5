// The contacts exports as the desktop meets them: called through the remote-call service
// of a served handheld, with the store seeded and inspected from the test.

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "ServedHandheld.h"
#include "common/DateTime.h"
#include "common/ExchangeNames.h"

namespace {

using Texts = std::map<std::string, std::string>;

// Midnight here and 08:15:42 in the birthday, so that a read has to show both zero and non-zero
// times of day.
const common::DateTime kAnniversary = common::encodeDateTime({2001, 5, 17, 0, 0, 0, 0});
const common::DateTime kBirthday = common::encodeDateTime({1970, 12, 3, 8, 15, 42, 0});

std::u16string u16(std::string_view text) {
    return common::utf8ToUtf16(text);
}

std::u16string oidText(common::Oid oid) {
    return common::formatOid(oid);
}

// The store's names of the 43 clearable texts.
std::vector<std::string> textProperties() {
    // Tests walk these names to fill or check a contact through the store, which takes its own
    // property names and not the element names of a document.
    std::vector<std::string> names;
    for (std::u16string_view name : xmlname::contactTexts) {
        // Notes is the one text whose element name differs from its store property; every other
        // name serves both sides and only needs converting to UTF-8.
        names.push_back(name == xmlname::Notes ? "Body" : common::utf16ToUtf8(name));
    }
    return names;
}

// Fixture whose helpers work on the store from two sides: `seed`, `count` and `inspect` open it
// directly through `withContacts`, while `read` and `write` go through the remote calls. Each
// direct access logs off before it returns, so a test can alternate the two freely, but must not
// make a remote call from inside `work` or `look`.
class ContactsTest : public ServedHandheld {
protected:
    // Runs `work` on the contacts of the handheld's store, logged on only meanwhile, so
    // that the host finds the store closed again.
    void withContacts(const std::function<void(const poom::Items&)>& work) {
        poom::Application application(device::storePath());
        // A failed ASSERT returns from this function alone: `work` is skipped, the failure is
        // recorded and the calling test runs on. Helpers therefore start from results that no
        // success gives, 0 for an OID and -1 for a count.
        ASSERT_EQ(application.Logon(), common::S_OK);
        poom::Folder folder;
        ASSERT_EQ(application.GetDefaultFolder(poom::kFolderContacts, folder), common::S_OK);
        // An ASSERT that fails inside `work` leaves just that lambda, so the logoff below still
        // runs.
        work(folder.GetItems());
        application.Logoff();
    }

    // Stores one contact and answers its OID, or 0 when a step failed. Keys of `texts` are store
    // property names, so notes go in as "Body". A date that is not given is never set, which
    // leaves the contact without one.
    common::Oid seed(const Texts& texts, std::optional<common::DateTime> anniversary = {},
                     std::optional<common::DateTime> birthday = {}) {
        common::Oid oid = 0;
        withContacts([&](const poom::Items& items) {
            std::optional<poom::PimItem> contact;
            ASSERT_EQ(items.Add(contact), common::S_OK);
            for (const auto& [name, value] : texts) {
                ASSERT_EQ(contact->SetText(name, value), common::S_OK) << name;
            }
            if (anniversary) {
                ASSERT_EQ(contact->SetDate("Anniversary", *anniversary), common::S_OK);
            }
            if (birthday) {
                ASSERT_EQ(contact->SetDate("Birthday", *birthday), common::S_OK);
            }
            ASSERT_EQ(contact->Save(), common::S_OK);
            // Reached only after a successful save; any ASSERT above returns first and leaves
            // `oid` at 0.
            oid = contact->Oid();
        });
        return oid;
    }

    int count() {
        // Stays -1 if the logon or the folder lookup fails, so that failure can't pass for an
        // empty store.
        int contacts = -1;
        withContacts([&](const poom::Items& items) { items.Count(contacts); });
        return contacts;
    }

    // Runs `look` on the stored contact `oid`; fails the test when there is none.
    void inspect(common::Oid oid, const std::function<void(const poom::PimItem&)>& look) {
        withContacts([&](const poom::Items& items) {
            std::optional<poom::PimItem> contact;
            items.Find("[Oid]=" + std::to_string(oid), contact);
            // Must stay fatal: `look` gets the dereferenced optional, which would be undefined
            // behaviour with no contact in it. The status of Find is not checked, since the empty
            // optional already tells.
            ASSERT_TRUE(contact) << "no contact " << oid;
            look(*contact);
        });
    }

    // Answers the reply's text as it came. An unknown OID also succeeds, with a bare contact
    // element, so callers have to compare the text to know whether a contact was found.
    std::u16string read(common::Oid oid) {
        handheld_process::Call reply = call(u"ReadContactByOid", oidText(oid));
        EXPECT_EQ(reply.status, common::S_OK);
        return replyText(reply);
    }

    // Writes `document` and answers the OID of the stored contact.
    common::Oid write(std::u16string_view document) {
        handheld_process::Call reply = call(u"WriteContact", document);
        EXPECT_EQ(reply.status, common::S_OK) << common::utf16ToUtf8(document);
        // A reply without an OID becomes 0, the value tests take to mean that nothing was stored.
        return replyOid(reply).value_or(0);
    }
};

// Builds a date as the exports write it, for use both as input and as expected output. Numbers are
// not padded: dateElement(u"Birthday", 1970, 12, 3) starts with
// <Birthday><year>1970</year><month>12</month><day>3</day> and goes on with hour, minute and
// second, all 0.
std::u16string dateElement(std::u16string_view name, int year, int month, int day, int hour = 0,
                           int minute = 0, int second = 0) {
    std::u16string element = u"<" + std::u16string(name) + u">";
    // The order counts, because expected replies are compared character by character.
    const std::pair<std::u16string_view, int> parts[] = {
        {u"year", year}, {u"month", month},   {u"day", day},
        {u"hour", hour}, {u"minute", minute}, {u"second", second},
    };
    for (const auto& [part, number] : parts) {
        std::u16string digits = u16(std::to_string(number));
        element +=
            u"<" + std::u16string(part) + u">" + digits + u"</" + std::u16string(part) + u">";
    }
    return element + u"</" + std::u16string(name) + u">";
}

TEST_F(ContactsTest, ListNamesEveryContactInStoreOrder) {
    handheld_process::Call empty = call(u"ReadContactOidsList");
    EXPECT_EQ(empty.status, common::S_OK);
    EXPECT_EQ(replyText(empty), u"<root/>");

    common::Oid first = seed({{"LastName", "Abel"}});
    common::Oid second = seed({{"LastName", "Baker"}});
    handheld_process::Call listed = call(u"ReadContactOidsList");
    EXPECT_EQ(listed.status, common::S_OK);
    // Comparing the whole text pins the order of adding, the form of the OIDs and the absence of
    // anything between the elements.
    EXPECT_EQ(replyText(listed), u"<root><Oid>" + oidText(first) + u"</Oid><Oid>" +
                                     oidText(second) + u"</Oid></root>");
}

TEST_F(ContactsTest, WithoutInputEveryOtherExportAnswersOneAndTouchesNothing) {
    common::Oid kept = seed({{"LastName", "Abel"}});
    // The list export is left out because it takes no input and succeeds without any.
    for (const char16_t* function : {u"ReadContactByOid", u"WriteContact", u"DeleteContactByOid"}) {
        handheld_process::Call reply = call(function);
        EXPECT_EQ(reply.status, common::S_FALSE) << common::utf16ToUtf8(function);
        EXPECT_TRUE(reply.reply.empty()) << common::utf16ToUtf8(function);
    }
    EXPECT_EQ(count(), 1);
    inspect(kept,
            [](const poom::PimItem& contact) { EXPECT_EQ(contact.Text("LastName"), "Abel"); });
}

TEST_F(ContactsTest, OidThatNamesNoContactReadsAsBareContact) {
    // With one contact present, a lookup that fell back on whatever is stored would show up in the
    // reply.
    seed({{"LastName", "Abel"}});
    // Zero, negative and non-numeric OIDs are treated like an unknown one: the call succeeds, and
    // the bare element carries no Oid child.
    for (std::u16string_view oid : {u"424242", u"0", u"-7", u"abc", u""}) {
        handheld_process::Call reply = call(u"ReadContactByOid", oid);
        EXPECT_EQ(reply.status, common::S_OK) << common::utf16ToUtf8(oid);
        EXPECT_EQ(replyText(reply), u"<contact/>") << common::utf16ToUtf8(oid);
    }
}

TEST_F(ContactsTest, ReadWritesOidDatesThenTextsInHandheldOrderNotesLast) {
    Texts texts;
    std::u16string expectedTexts;
    int number = 0;
    for (std::u16string_view name : xmlname::contactTexts) {
        // Numbered values, v1 for the first name, v2 for the next, make two swapped texts visible.
        std::string value = "v" + std::to_string(++number);
        // `texts` is a sorted map, so the contact is filled in alphabetical order while
        // `expectedTexts` follows the table. A match shows that the reply's order does not come
        // from the order of setting.
        texts[name == xmlname::Notes ? "Body" : common::utf16ToUtf8(name)] = value;
        expectedTexts +=
            u"<" + std::u16string(name) + u">" + u16(value) + u"</" + std::u16string(name) + u">";
    }
    common::Oid oid = seed(texts, kAnniversary, kBirthday);

    EXPECT_EQ(read(oid), u"<contact><Oid>" + oidText(oid) + u"</Oid>" +
                             dateElement(u"Anniversary", 2001, 5, 17) +
                             dateElement(u"Birthday", 1970, 12, 3, 8, 15, 42) + expectedTexts +
                             u"</contact>");
}

TEST_F(ContactsTest, ReadLeavesOutMissingDatesAndEmptyTexts) {
    common::Oid onlyAnniversary = seed({}, kAnniversary);
    // Nothing stands in for the missing birthday or the empty texts, not even an empty element.
    EXPECT_EQ(read(onlyAnniversary), u"<contact><Oid>" + oidText(onlyAnniversary) + u"</Oid>" +
                                         dateElement(u"Anniversary", 2001, 5, 17) + u"</contact>");

    common::Oid onlyCompany = seed({{"CompanyName", "Acme & Sons"}});
    EXPECT_EQ(read(onlyCompany), u"<contact><Oid>" + oidText(onlyCompany) +
                                     u"</Oid><CompanyName>Acme &amp; Sons</CompanyName></contact>");
}

TEST_F(ContactsTest, WritingAnExistingContactReplacesEveryTextAndKeepsTheAnniversary) {
    Texts texts;
    for (const std::string& name : textProperties()) {
        // Every text starts non-empty, so one that the write failed to clear would be caught by
        // its "old" value.
        texts[name] = "old " + name;
    }
    common::Oid oid = seed(texts, kAnniversary, kBirthday);

    // Absence means two different things in a document: a text that is not named is cleared, but
    // an anniversary that is not named is kept. The birthday is emptied explicitly, by sending
    // 4501-01-01, which the store counts as no date.
    std::u16string document = u"<contact><Oid>" + oidText(oid) + u"</Oid>" +
                              dateElement(u"Birthday", 4501, 1, 1) +
                              u"<FirstName>Ann</FirstName><LastName>Lee</LastName></contact>";
    EXPECT_EQ(write(document), oid);

    // Still one contact, so the write changed the stored one and did not add a second.
    EXPECT_EQ(count(), 1);
    inspect(oid, [](const poom::PimItem& contact) {
        for (const std::string& name : textProperties()) {
            std::string expected = name == "FirstName" ? "Ann" : name == "LastName" ? "Lee" : "";
            EXPECT_EQ(contact.Text(name), expected) << name;
        }
        EXPECT_TRUE(poom::isNoDate(contact.Date("Birthday")));
        EXPECT_EQ(contact.Date("Anniversary"), kAnniversary);
    });
}

// What the desktop relies on to carry a contact unchanged: an anniversary sent as the empty
// date empties the handheld's, and line breaks keep their form both ways.
TEST_F(ContactsTest, AnEmptyAnniversaryEmptiesItAndLineBreaksKeepTheirForm) {
    common::Oid oid = seed({{"LastName", "Lee"}}, kAnniversary, kBirthday);
    // The carriage return has to be sent as &#13;, because an XML parser turns a literal CR LF
    // into a single LF. "Smith&#13;\nJones" thus arrives as "Smith\r\nJones", while the lone line
    // feed in the first name stays as it is.
    const std::u16string document =
        u"<contact><Oid>" + oidText(oid) + u"</Oid>" + dateElement(u"Birthday", 1970, 12, 3) +
        dateElement(u"Anniversary", 4501, 1, 1) +
        u"<FirstName>Ann\nMarie</FirstName><LastName>Smith&#13;\nJones</LastName></contact>";
    EXPECT_EQ(write(document), oid);

    // The first pass checks the document written above, then reads the contact and writes the
    // reply back; the second checks what that write left behind.
    for (int pass = 0; pass < 2; ++pass) {
        SCOPED_TRACE(pass == 0 ? "as written" : "after the reply was written back");
        inspect(oid, [](const poom::PimItem& contact) {
            EXPECT_TRUE(poom::isNoDate(contact.Date("Anniversary")));
            EXPECT_EQ(contact.Text("FirstName"), "Ann\nMarie");
            EXPECT_EQ(contact.Text("LastName"), "Smith\r\nJones");
        });
        const std::u16string reply = read(oid);
        // An empty date is left out of the reply, and writing such a reply keeps the stored
        // anniversary, which is already empty, so the round trip changes nothing.
        EXPECT_EQ(reply.find(u"Anniversary"), std::u16string::npos);
        EXPECT_EQ(write(reply), oid);
    }
}

TEST_F(ContactsTest, WritingWithoutAKnownOidAddsAContact) {
    // Has the same names as the documents below, so matching contacts by name instead of by OID
    // would be noticed.
    common::Oid existing = seed({{"FirstName", "Ann"}, {"LastName", "Lee"}}, kAnniversary);
    const std::u16string body = dateElement(u"Birthday", 4501, 1, 1) +
                                u"<FirstName>Ann</FirstName><LastName>Lee</LastName>";
    // The three ways to name no stored contact: OID zero, an OID not in the store, and no Oid
    // element.
    const std::u16string documents[] = {
        u"<contact><Oid>0</Oid>" + body + u"</contact>",
        u"<contact><Oid>987654</Oid>" + body + u"</contact>",
        u"<contact>" + body + u"</contact>",
    };
    int expectedCount = 1;
    for (const std::u16string& document : documents) {
        common::Oid added = write(document);
        ASSERT_NE(added, 0) << common::utf16ToUtf8(document);
        EXPECT_NE(added, existing);
        // Expects 2, 3 and 4 in turn, one more contact for each document.
        EXPECT_EQ(count(), ++expectedCount);
        inspect(added, [](const poom::PimItem& contact) {
            EXPECT_EQ(contact.Text("FirstName"), "Ann");
            EXPECT_EQ(contact.Text("LastName"), "Lee");
            // The new contact takes nothing over from its namesake, which does have an
            // anniversary.
            EXPECT_TRUE(poom::isNoDate(contact.Date("Anniversary")));
        });
    }
    inspect(existing, [](const poom::PimItem& contact) {
        EXPECT_EQ(contact.Date("Anniversary"), kAnniversary);
    });
}

TEST_F(ContactsTest, TextsWithMarkupAndBeyondAsciiRoundTrip) {
    // The last character lies beyond the basic plane: four bytes in the store's UTF-8 text, a
    // surrogate pair in the UTF-16 document. Both conversions have to keep it whole.
    const std::string notes =
        "a < b && c > d \"quoted\" 'single' <i>not a tag</i>\nZo\u00eb \U0001F600";
    const std::u16string document =
        u"<contact><Oid>0</Oid><Notes>a &lt; b &amp;&amp; c &gt; d "
        u"\"quoted\" 'single' &lt;i&gt;not a tag&lt;/i&gt;\nZo\u00eb "
        u"\U0001F600</Notes><LastName>O'Brien &amp; Co</LastName>"
        u"</contact>";
    common::Oid oid = write(document);
    ASSERT_NE(oid, 0);
    inspect(oid, [&](const poom::PimItem& contact) {
        EXPECT_EQ(contact.Text("Body"), notes);
        EXPECT_EQ(contact.Text("LastName"), "O'Brien & Co");
    });

    // Read back, the document carries the same values, whatever escaping the markup uses.
    std::u16string reply = read(oid);
    common::Oid again = write(reply);
    // The reply carries the contact's Oid, so writing it back updates that contact and adds none.
    EXPECT_EQ(again, oid);
    inspect(oid, [&](const poom::PimItem& contact) {
        EXPECT_EQ(contact.Text("Body"), notes);
        EXPECT_EQ(contact.Text("LastName"), "O'Brien & Co");
    });
}

TEST_F(ContactsTest, DocumentWithoutContactElementAnswersOneWithoutReply) {
    common::Oid kept = seed({{"LastName", "Abel"}});
    // Another element, plain text, a mismatched end tag, and "contact" appearing merely as a
    // processing instruction, in a comment or as the start of a longer name. The third does open a
    // contact, but being malformed the document is refused whole.
    for (std::u16string_view document :
         {u"<task><Oid>0</Oid><FirstName>X</FirstName></task>", u"not a document",
          u"<contact><FirstName>unclosed</contact>", u"<?contact?><root/>",
          u"<root><contactx/><!--contact--></root>"}) {
        handheld_process::Call reply = call(u"WriteContact", document);
        EXPECT_EQ(reply.status, common::S_FALSE) << common::utf16ToUtf8(document);
        EXPECT_TRUE(reply.reply.empty()) << common::utf16ToUtf8(document);
    }
    EXPECT_EQ(count(), 1);
    inspect(kept,
            [](const poom::PimItem& contact) { EXPECT_EQ(contact.Text("LastName"), "Abel"); });
}

TEST_F(ContactsTest, WriteTakesTheFirstContactAnywhereAndAppliesItsChildrenInOrder) {
    // Exercises the walk over the children: unknown elements are skipped, a repeated element
    // overwrites the earlier one, and date parts may come in any order with missing ones taken as
    // zero. Day 9, month 2, year 1999, hour 7 gives 1999-02-09 07:00:00.
    common::Oid oid = write(
        u"<envelope><header/><body><contact><Oid>0</Oid>"
        u"<FirstName>Early</FirstName><Unknown>x</Unknown><NotesInk>00</NotesInk>"
        u"<Birthday><year>2000</year><month>13</month><day>1</day></Birthday>"
        u"<Anniversary><day>9</day><month>2</month><year>1999</year><hour>7</hour></Anniversary>"
        u"<FirstName>Late</FirstName></contact>"
        u"<contact><LastName>Second</LastName></contact></body></envelope>");
    ASSERT_NE(oid, 0);
    // One contact, and below an empty last name: the second contact element is neither stored nor
    // merged into the first.
    EXPECT_EQ(count(), 1);
    inspect(oid, [](const poom::PimItem& contact) {
        EXPECT_EQ(contact.Text("FirstName"), "Late");
        EXPECT_EQ(contact.Text("LastName"), "");
        // NotesInk must not be taken for Notes, which would have put "00" here.
        EXPECT_EQ(contact.Text("Body"), "");
        // A birthday whose parts make no date is passed over; the walk goes on after it.
        EXPECT_TRUE(poom::isNoDate(contact.Date("Birthday")));
        EXPECT_EQ(contact.Date("Anniversary"), common::encodeDateTime({1999, 2, 9, 7, 0, 0, 0}));
    });
}

TEST_F(ContactsTest, DeleteRemovesTheNamedContactOnly) {
    common::Oid gone = seed({{"LastName", "Abel"}});
    common::Oid kept = seed({{"LastName", "Baker"}});

    handheld_process::Call deleted = call(u"DeleteContactByOid", oidText(gone));
    EXPECT_EQ(deleted.status, common::S_OK);
    EXPECT_TRUE(deleted.reply.empty());
    EXPECT_EQ(count(), 1);
    // Reading is the way to confirm a deletion from the desktop, as the delete call sends no reply
    // text.
    EXPECT_EQ(read(gone), u"<contact/>");

    // Deleting again, or with an OID that names nothing, succeeds as well, so the status does not
    // tell whether a contact was removed.
    for (const std::u16string& unknown :
         {oidText(gone), std::u16string(u"424242"), std::u16string(u"abc")}) {
        handheld_process::Call reply = call(u"DeleteContactByOid", unknown);
        EXPECT_EQ(reply.status, common::S_OK) << common::utf16ToUtf8(unknown);
        EXPECT_TRUE(reply.reply.empty());
    }
    // Checked after the failed lookups too, since none of them may fall through to the remaining
    // contact.
    EXPECT_EQ(count(), 1);
    inspect(kept,
            [](const poom::PimItem& contact) { EXPECT_EQ(contact.Text("LastName"), "Baker"); });
}

}  // namespace
