// The batch writes through a served handheld: each element stores what its single write
// stores (read back through the single reads), in one store transaction per call; an element
// the store refuses is left out alone; a call stops starting elements past its time budget
// (called in this process, on a clock the test steps); input that is not a root document of
// the kind's elements stores nothing; and a call whose commit fails stores nothing of it.

#include <gtest/gtest.h>
#include <sqlcipher/sqlite3.h>

#include <string>
#include <vector>

#include "ServedHandheld.h"
#include "SteppedBudget.h"
#include "StoreSeed.h"
#include "cebridge/BatchWriteResults.h"

namespace {

using common::S_OK;
using Texts = std::vector<std::u16string>;
using Results = std::vector<cebridge::BatchWriteResult>;

struct Kind {
    const char16_t* batch;
    const char16_t* write;
    const char16_t* read;
    const char16_t* list;
};
const Kind kContacts{u"WriteContacts", u"WriteContact", u"ReadContactByOid",
                     u"ReadContactOidsList"};
const Kind kTasks{u"WriteTasks", u"WriteTask", u"ReadTaskByOid", u"ReadTaskOidsList"};
const Kind kAppointments{u"WriteApps", u"WriteApp", u"ReadAppByOid", u"ReadAppOidsList"};

std::u16string oidText(common::Oid oid) {
    return common::formatOid(oid);
}

std::u16string batchOf(const Texts& elements) {
    std::u16string input = u"<root>";
    for (const std::u16string& element : elements) {
        input += element;
    }
    return input + u"</root>";
}

// A read document with its item's OID, wherever it stands, made "<Oid/>": two items
// stored from one document read the same but for it.
std::u16string withoutOid(std::u16string document, common::Oid oid) {
    const std::u16string element = u"<Oid>" + oidText(oid) + u"</Oid>";
    for (std::size_t at = document.find(element); at != std::u16string::npos;
         at = document.find(element, at)) {
        document.replace(at, element.size(), u"<Oid/>");
    }
    return document;
}

bool isBareElement(const std::u16string& document) {
    return document.size() > 3 && document.find(u'<', 1) == std::u16string::npos;
}

class BatchWrites : public ServedHandheld {
protected:
    Results results(const handheld_process::Call& reply) {
        auto decoded = cebridge::decodeBatchWriteResults(reply.reply);
        EXPECT_TRUE(decoded) << reply.reply.size() << " bytes";
        return decoded.value_or(Results{});
    }

    // Writes `elements` through the batch write as a desktop does, sending again from the
    // first element a reply left out; the results, and how many each reply held.
    Results writeAll(const Kind& kind, const Texts& elements, std::vector<std::size_t>& held) {
        Results all;
        while (all.size() < elements.size()) {
            handheld_process::Call reply =
                call(kind.batch, batchOf(Texts(elements.begin() + all.size(), elements.end())));
            EXPECT_EQ(reply.status, S_OK);
            Results got = results(reply);
            if (got.empty() || all.size() + got.size() > elements.size()) {
                ADD_FAILURE() << "a batch answered " << got.size() << " results";
                break;
            }
            held.push_back(got.size());
            all.insert(all.end(), got.begin(), got.end());
        }
        return all;
    }
    Results writeAll(const Kind& kind, const Texts& elements) {
        std::vector<std::size_t> held;
        return writeAll(kind, elements, held);
    }

    common::Oid writeOne(const Kind& kind, const std::u16string& document) {
        handheld_process::Call reply = call(kind.write, document);
        EXPECT_EQ(reply.status, S_OK) << common::utf16ToUtf8(document);
        return replyOid(reply).value_or(0);
    }
    std::u16string read(const Kind& kind, common::Oid oid) {
        return replyText(call(kind.read, oidText(oid)));
    }
    std::u16string list(const Kind& kind) { return replyText(call(kind.list)); }
};

// A batch of new items and of updates stores, item by item, what the single writes store
// for the same documents: each update reads back as the same update made by the single
// write, each new item as the single write's new item but for its OID.
TEST_F(BatchWrites, EachElementStoresWhatItsSingleWriteStores) {
    // Contacts: a new one, and an update by OID that replaces every text.
    const common::Oid ann = writeOne(
        kContacts, u"<contact><FirstName>Ann</FirstName><Email1Address>a@b.c</Email1Address>"
                   u"<Birthday><year>1970</year><month>5</month><day>6</day></Birthday></contact>");
    const Texts contacts{
        u"<contact><Oid>0</Oid><FirstName>Bob &amp; Co</FirstName>"
        u"<Notes>line one\r\nline two</Notes></contact>",
        u"<contact><Oid>" + oidText(ann) + u"</Oid><FirstName>Anna</FirstName></contact>"};
    // Appointments: a series with exceptions as the handheld reads it, sent as a new one,
    // and an update of the series in place.
    const common::Oid series = seedSeriesWithExceptions("Standup");
    const std::u16string seriesDocument = read(kAppointments, series);
    ASSERT_NE(seriesDocument.find(u"<Exceptions><Exception>"), std::u16string::npos);
    const Texts appointments{
        withoutOid(seriesDocument, series),
        u"<appointment><Oid>" + oidText(series) + u"</Oid><Subject>Daily</Subject></appointment>"};
    // Tasks: each replaces the task its OID names (a new one for 0).
    const common::Oid first = writeOne(kTasks, u"<task><Subject>First</Subject></task>");
    const common::Oid second = writeOne(kTasks, u"<task><Subject>Second</Subject></task>");
    const Texts tasks{u"<task><Oid>" + oidText(first) +
                          u"</Oid><Subject>First, again</Subject><Importance>2</Importance></task>",
                      u"<task><Oid>0</Oid><Subject>New</Subject></task>"};

    struct Case {
        Kind kind;
        Texts elements;
    };
    for (const Case& c : {Case{kContacts, contacts}, Case{kAppointments, appointments},
                          Case{kTasks, tasks}}) {
        SCOPED_TRACE(common::utf16ToUtf8(c.kind.batch));
        const Results batch = writeAll(c.kind, c.elements);
        ASSERT_EQ(batch.size(), c.elements.size());
        Texts stored;
        for (const cebridge::BatchWriteResult& result : batch) {
            EXPECT_EQ(result.status, S_OK);
            EXPECT_NE(result.oid, 0);
            stored.push_back(read(c.kind, result.oid));
        }
        for (std::size_t at = 0; at < c.elements.size(); ++at) {
            const common::Oid single = writeOne(c.kind, c.elements[at]);
            EXPECT_EQ(withoutOid(read(c.kind, single), single),
                      withoutOid(stored[at], batch[at].oid))
                << at;
        }
    }
    // The updates kept their OIDs; the replaced task is gone and its successor is new.
    const Results again = writeAll(kContacts, {contacts[1]});
    EXPECT_EQ(again[0].oid, ann);
    EXPECT_NE(read(kContacts, ann).find(u"<FirstName>Anna</FirstName>"), std::u16string::npos);
    EXPECT_EQ(read(kContacts, ann).find(u"Email1Address"), std::u16string::npos);
    EXPECT_EQ(writeAll(kAppointments, {appointments[1]})[0].oid, series);
    EXPECT_TRUE(isBareElement(read(kTasks, first)));
    const Results replaced = writeAll(kTasks, {u"<task><Oid>" + oidText(second) + u"</Oid></task>"});
    EXPECT_TRUE(isBareElement(read(kTasks, second)));
    EXPECT_GT(replaced[0].oid, second);
}

// An element the store refuses (here one that could never be read back, which the single
// write refuses with E_OUTOFMEMORY too) answers its status and OID 0 and is left out; the
// elements before and after it are stored.
TEST_F(BatchWrites, ARefusedElementIsLeftOutAndTheOthersAreStored) {
    const std::u16string huge = u"<contact><FirstName>Big</FirstName><Notes><![CDATA[" +
                                std::u16string(7'000'000, u'&') + u"]]></Notes></contact>";
    const Results written = writeAll(
        kContacts, {u"<contact><FirstName>Before</FirstName></contact>", huge,
                    u"<contact><FirstName>After</FirstName></contact>"});
    ASSERT_EQ(written.size(), 3u);
    EXPECT_EQ(written[0].status, S_OK);
    EXPECT_EQ(written[1].status, common::E_OUTOFMEMORY);
    EXPECT_EQ(written[1].oid, 0);
    EXPECT_EQ(written[2].status, S_OK);
    EXPECT_EQ(list(kContacts), u"<root><Oid>" + oidText(written[0].oid) + u"</Oid><Oid>" +
                                   oidText(written[2].oid) + u"</Oid></root>");
    EXPECT_NE(read(kContacts, written[2].oid).find(u"After"), std::u16string::npos);
}

// A call starts no element past its time budget: many elements take several calls, each
// answering the prefix its budget held (four elements on the stepped clock), whose items are
// all stored, and together every element once.
TEST_F(BatchWrites, ACallStopsStartingElementsPastItsTimeBudget) {
    Texts elements;
    for (int number = 0; number < 10; ++number) {
        elements.push_back(u"<task><Subject>" + oidText(number) + u"</Subject></task>");
    }
    Results written;
    std::vector<std::size_t> held;
    while (written.size() < elements.size() && held.size() < elements.size()) {
        const handheld_process::Call reply = callOnSteppedClock(
            WriteTasks, batchOf(Texts(elements.begin() + written.size(), elements.end())));
        ASSERT_EQ(reply.status, S_OK);
        const Results got = results(reply);
        held.push_back(got.size());
        written.insert(written.end(), got.begin(), got.end());
    }
    EXPECT_EQ(held, (std::vector<std::size_t>{4, 4, 2}));
    ASSERT_EQ(written.size(), elements.size());
    std::u16string expected = u"<root>";
    for (std::size_t at = 0; at < written.size(); ++at) {
        ASSERT_EQ(written[at].status, S_OK);
        expected += u"<Oid>" + oidText(written[at].oid) + u"</Oid>";
        EXPECT_NE(read(kTasks, written[at].oid)
                      .find(u"<Subject>" + oidText(static_cast<common::Oid>(at)) + u"</Subject>"),
                  std::u16string::npos)
            << at;
    }
    EXPECT_EQ(list(kTasks), expected + u"</root>");
}

// Only a document of one "root" element holding the kind's record elements, and nothing
// else, is written; anything else is E_INVALIDARG with no reply and stores nothing.
TEST_F(BatchWrites, InputThatIsNoRootOfTheKindsElementsStoresNothing) {
    const std::u16string contact = u"<contact><FirstName>Ann</FirstName></contact>";
    const std::u16string task = u"<task><Subject>Call</Subject></task>";
    const struct {
        Kind kind;
        std::u16string input;
    } cases[] = {
        {kContacts, u""},
        {kContacts, u"not a document"},
        {kContacts, u"<root>" + contact},
        {kContacts, u"<root/>"},
        {kContacts, u"<root></root>"},
        {kContacts, u"<root> </root>"},
        {kContacts, contact},
        {kContacts, u"<list>" + contact + u"</list>"},
        {kContacts, u"<root>" + task + u"</root>"},
        {kContacts, u"<root>" + contact + task + u"</root>"},
        {kContacts, u"<root>" + contact + u"text</root>"},
        {kContacts, u"<root>" + contact + u"<!-- note --></root>"},
        {kContacts, u"<root>" + contact + u"</root><root>" + contact + u"</root>"},
        {kContacts, u"<root><root>" + contact + u"</root></root>"},
        {kTasks, u"<root>" + contact + u"</root>"},
        {kTasks, u"<root><Task><Subject>x</Subject></Task></root>"},
        {kAppointments, u"<root>" + task + u"</root>"},
    };
    for (const auto& c : cases) {
        handheld_process::Call reply = call(c.kind.batch, c.input);
        EXPECT_EQ(reply.status, common::E_INVALIDARG)
            << common::utf16ToUtf8(c.kind.batch) << " " << common::utf16ToUtf8(c.input);
        EXPECT_TRUE(reply.reply.empty());
    }
    for (const Kind& kind : {kContacts, kTasks, kAppointments}) {
        EXPECT_EQ(call(kind.batch).status, common::E_INVALIDARG);
        EXPECT_EQ(list(kind), u"<root/>") << common::utf16ToUtf8(kind.batch);
    }
    // The input ends at its first zero character, as every export reads it.
    std::vector<std::uint8_t> bytes = common::encodeWireText(batchOf({contact}) + u"junk");
    bytes[2 * batchOf({contact}).size()] = 0;
    bytes[2 * batchOf({contact}).size() + 1] = 0;
    EXPECT_EQ(callBytes(kContacts.batch, bytes).status, S_OK);
}

// A commit the store cannot make (another program is reading the store all along, so the
// write never gets it to itself) fails the call with no reply and leaves nothing of it in
// the store, nor the OIDs it would have taken; the same batch, sent again, is stored whole.
TEST_F(BatchWrites, ACallWhoseCommitFailsStoresNothing) {
    const common::Oid kept = writeOne(kContacts, u"<contact><FirstName>Kept</FirstName></contact>");
    const Texts elements{u"<contact><FirstName>One</FirstName></contact>",
                         u"<contact><Oid>" + oidText(kept) + u"</Oid><FirstName>Changed</FirstName>"
                         u"</contact>"};
    const std::u16string before = list(kContacts);
    const std::u16string keptBefore = read(kContacts, kept);
    {
        sqlite3* reader = nullptr;
        ASSERT_EQ(sqlite3_open_v2(device::storePath().c_str(), &reader, SQLITE_OPEN_READONLY,
                                  nullptr),
                  SQLITE_OK);
        ASSERT_EQ(sqlite3_exec(reader, "BEGIN; SELECT count(*) FROM items;", nullptr, nullptr,
                               nullptr),
                  SQLITE_OK);
        handheld_process::Call reply = call(kContacts.batch, batchOf(elements));
        EXPECT_TRUE(common::FAILED(reply.status)) << reply.status;
        EXPECT_TRUE(reply.reply.empty());
        sqlite3_exec(reader, "COMMIT", nullptr, nullptr, nullptr);
        sqlite3_close(reader);
    }
    EXPECT_EQ(list(kContacts), before);
    EXPECT_EQ(read(kContacts, kept), keptBefore);
    const Results written = writeAll(kContacts, elements);
    ASSERT_EQ(written.size(), 2u);
    EXPECT_EQ(written[0].oid, kept + 1);
    EXPECT_EQ(written[1].oid, kept);
    EXPECT_NE(read(kContacts, kept).find(u"Changed"), std::u16string::npos);
}

}  // namespace
