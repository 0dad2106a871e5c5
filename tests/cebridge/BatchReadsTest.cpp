// The batch reads through a served handheld: a reply is the single reads' record elements for
// its OIDs, in input order, cut where the byte budget says; only a list of OIDs as the lists
// give them is read; and a lookup that fails ends the batch before its item.

#include <gtest/gtest.h>

#include <filesystem>
#include <numeric>
#include <string>
#include <vector>

#include "ServedHandheld.h"
#include "SteppedBudget.h"
#include "StoreSeed.h"
#include "cebridge/xml/XMLMgr.h"
#include "platform/device/FileSystem.h"

namespace {

using common::S_OK;
using Oids = std::vector<std::u16string>;

struct Kind {
    const char16_t* batch;
    const char16_t* single;
};
const Kind kContacts{u"ReadContactsByOids", u"ReadContactByOid"};
const Kind kTasks{u"ReadTasksByOids", u"ReadTaskByOid"};
const Kind kAppointments{u"ReadAppsByOids", u"ReadAppByOid"};
const Kind kNotes{u"ReadNotesByOids", u"ReadNoteByOid"};
const Kind kKinds[] = {kContacts, kTasks, kAppointments, kNotes};

std::u16string oidText(std::int64_t oid) {
    return common::utf8ToUtf16(std::to_string(oid));
}

std::u16string joined(const Oids& oids) {
    std::u16string text;
    for (const std::u16string& oid : oids) {
        text += (text.empty() ? u"" : u",") + oid;
    }
    return text;
}

// The markup of each child of a batch reply's root, in order.
Oids recordsOf(const std::u16string& reply) {
    CXMLMgr xml;
    EXPECT_TRUE(xml.LoadXml(reply));
    EXPECT_EQ(xml.GetNodeName(xml.GetRoot()), u"root");
    Oids records;
    for (XMLNode child = xml.GetFirstChild(xml.GetRoot()); child;
         child = xml.GetNextSibling(child)) {
        records.push_back(xml.GetXml(child));
    }
    return records;
}

class BatchReads : public ServedHandheld {
protected:
    void SetUp() override {
        ServedHandheld::SetUp();
        ASSERT_EQ(call(u"SetNotesPath", u"\\My Documents").status, S_OK);
    }

    // A note file put there as any program could; its OID text.
    static std::u16string putNote(std::u16string_view name,
                                  const std::vector<std::uint8_t>& bytes) {
        std::u16string path = u"\\My Documents\\" + std::u16string(name) + u".pwi";
        device::File file;
        EXPECT_EQ(device::createAlways(path, file), 0u);
        EXPECT_EQ(file.write(bytes), 0u);
        std::uint32_t id = 0;
        EXPECT_EQ(device::objectIdentifier(path, id), 0u);
        return common::formatOid(common::oidFromObjectId(id));
    }

    // The single read's reply for each OID.
    Oids singles(const Kind& kind, const Oids& oids) {
        Oids replies;
        for (const std::u16string& oid : oids) {
            handheld_process::Call reply = call(kind.single, oid);
            EXPECT_EQ(reply.status, S_OK) << common::utf16ToUtf8(oid);
            replies.push_back(replyText(reply));
        }
        return replies;
    }

    // What one batch reply held: its items and its bytes.
    struct Held {
        std::size_t items;
        std::size_t bytes;
    };

    // Reads `oids` through the batch read as a desktop does, asking again from the first
    // item a reply left out; the records, and what each reply held.
    Oids readAll(const Kind& kind, const Oids& oids, std::vector<Held>& held) {
        Oids records;
        while (records.size() < oids.size()) {
            handheld_process::Call reply =
                call(kind.batch, joined(Oids(oids.begin() + records.size(), oids.end())));
            EXPECT_EQ(reply.status, S_OK);
            Oids got = recordsOf(replyText(reply));
            if (got.empty()) {
                ADD_FAILURE() << "a batch held no item";
                break;
            }
            held.push_back({got.size(), reply.reply.size()});
            records.insert(records.end(), got.begin(), got.end());
        }
        return records;
    }
};

TEST_F(BatchReads, AReplyIsTheSingleReadsElementsInInputOrder) {
    const std::u16string contact = oidText(seedStoreItem(poom::kFolderContacts, [](auto& item) {
        item.SetText("FirstName", "Ann & <Co>");
        item.SetText("Body", "line one\r\nline two");
    }));
    const std::u16string bare = oidText(seedStoreItem(poom::kFolderContacts, [](auto&) {}));
    const std::u16string task = oidText(seedStoreItem(poom::kFolderTasks, [](auto& item) {
        item.SetText("Subject", "Call Bob");
        item.SetNumber("Importance", 2);
    }));
    const std::u16string series = oidText(seedSeriesWithExceptions("Standup"));
    const std::u16string single = oidText(
        seedStoreItem(poom::kFolderCalendar, [](auto& item) { item.SetText("Subject", "Lunch"); }));
    std::vector<std::uint8_t> ink(3000);
    std::iota(ink.begin(), ink.end(), 0);
    const std::u16string note = putNote(u"Ideas", ink);
    const std::u16string empty = putNote(u"Empty", {});

    // Items of each kind, an item of another kind, OIDs that name nothing, one twice.
    const Oids missing{u"999999", u"0", u"-2147483648", u"2147483647"};
    const std::pair<Kind, Oids> cases[] = {
        {kContacts, {contact, task, bare, contact}},
        {kTasks, {task, contact}},
        {kAppointments, {series, single, task, series}},
        {kNotes, {note, empty, contact, note}},
    };
    for (const auto& [kind, present] : cases) {
        Oids oids = present;
        oids.insert(oids.begin() + 1, missing.begin(), missing.end());
        handheld_process::Call reply = call(kind.batch, joined(oids));
        ASSERT_EQ(reply.status, S_OK) << common::utf16ToUtf8(kind.batch);
        std::u16string expected = u"<root>";
        for (const std::u16string& element : singles(kind, oids)) {
            expected += element;
        }
        EXPECT_EQ(replyText(reply), expected + u"</root>") << common::utf16ToUtf8(kind.batch);
    }
    // The series travels whole, its exceptions with it.
    EXPECT_NE(singles(kAppointments, {series})[0].find(u"<Exceptions><Exception>"),
              std::u16string::npos);
}

// The byte budget, 1 MiB: a reply passes it only with a single item. (The time budget may
// cut a reply shorter still on a slow machine, so the cuts themselves are not fixed here;
// the time budget's own cuts are, on the stepped clock, below.)
TEST_F(BatchReads, RepliesStayWithinTheByteBudgetAndALargeItemComesAlone) {
    constexpr std::size_t kBudget = 1 << 20;
    // Each large contact's element takes about 400 KB: three would pass the budget, so the
    // five need two replies at least.
    const std::string body(200'000, 'x');
    auto contact = [](const std::string& name, const std::string& notes) {
        return oidText(seedStoreItem(poom::kFolderContacts, [&](auto& item) {
            item.SetText("FirstName", name);
            item.SetText("Body", notes);
        }));
    };
    const Oids contacts{contact("big1", body), contact("small", ""), contact("big2", body),
                        contact("big3", body), contact("small2", "")};
    std::vector<Held> held;
    EXPECT_EQ(readAll(kContacts, contacts, held), singles(kContacts, contacts));
    EXPECT_GE(held.size(), 2u);
    for (const Held& reply : held) {
        EXPECT_LE(reply.bytes, kBudget);
    }

    // A note whose element alone passes the budget is still answered, alone.
    const Oids notes{putNote(u"Huge", std::vector<std::uint8_t>(400'000, 7)),
                     putNote(u"Small", {1, 2})};
    held.clear();
    EXPECT_EQ(readAll(kNotes, notes, held), singles(kNotes, notes));
    ASSERT_EQ(held.size(), 2u);
    EXPECT_EQ(held[0].items, 1u);
    EXPECT_GT(held[0].bytes, kBudget);
}

// The time budget: a reply takes no item past it (four items on the stepped clock), and the
// desktop asking again from the first item left out reads every item once, as the single
// reads answer them.
TEST_F(BatchReads, AReplyStopsTakingItemsPastItsTimeBudget) {
    Oids tasks;
    for (int number = 0; number < 10; ++number) {
        tasks.push_back(oidText(seedStoreItem(poom::kFolderTasks, [&](auto& task) {
            task.SetText("Subject", std::to_string(number));
        })));
    }
    Oids records;
    std::vector<std::size_t> held;
    while (records.size() < tasks.size() && held.size() < tasks.size()) {
        const handheld_process::Call reply = callOnSteppedClock(
            ReadTasksByOids, joined(Oids(tasks.begin() + records.size(), tasks.end())));
        ASSERT_EQ(reply.status, S_OK);
        const Oids got = recordsOf(replyText(reply));
        held.push_back(got.size());
        records.insert(records.end(), got.begin(), got.end());
    }
    EXPECT_EQ(held, (std::vector<std::size_t>{4, 4, 2}));
    EXPECT_EQ(records, singles(kTasks, tasks));
}

TEST_F(BatchReads, OnlyAListOfOidTextsIsRead) {
    const std::u16string task = oidText(seedStoreItem(poom::kFolderTasks, [](auto&) {}));
    const std::u16string bad[] = {
        u"",    u",",          u"1,",          u",1",      u"1,,2",     u" 1",     u"1 ",  u"+1",
        u"01",  u"-0",         u"-",           u"1.5",     u"0x10",     u"1e3",    u"1;2", u"a",
        u"1,a", u"2147483648", u"-2147483649", u"[Oid]=1", u"1 OR 1=1", u"\u0661", u"1\t",
    };
    for (const Kind& kind : kKinds) {
        for (const std::u16string& input : bad) {
            for (const std::u16string& text : {input, task + u"," + input}) {
                handheld_process::Call reply = call(kind.batch, text);
                EXPECT_EQ(reply.status, common::E_INVALIDARG)
                    << common::utf16ToUtf8(kind.batch) << " '" << common::utf16ToUtf8(text) << "'";
                EXPECT_TRUE(reply.reply.empty());
            }
        }
        handheld_process::Call none = call(kind.batch);
        EXPECT_EQ(none.status, common::E_INVALIDARG) << common::utf16ToUtf8(kind.batch);
        EXPECT_TRUE(none.reply.empty());
        // The input ends at its first zero character, as every export reads it.
        EXPECT_EQ(callBytes(kind.batch, {'1', 0, 0, 0, 'x', 0}).status, S_OK);
    }
}

TEST_F(BatchReads, AFailingReadEndsTheBatchBeforeItsItem) {
    // A note too long to be sent fails its single read; a batch stops before it, and one
    // that starts with it answers that failure with no reply.
    const std::u16string before = putNote(u"Before", {1});
    const std::u16string tooLong = putNote(u"TooLong", std::vector<std::uint8_t>(17'000'000));
    const std::u16string after = putNote(u"After", {2});
    const common::HRESULT readFault = common::HRESULT_FROM_WIN32(common::ERROR_READ_FAULT);

    handheld_process::Call reply = call(kNotes.batch, joined({before, tooLong, after}));
    EXPECT_EQ(reply.status, S_OK);
    EXPECT_EQ(recordsOf(replyText(reply)), singles(kNotes, {before}));

    reply = call(kNotes.batch, joined({tooLong, after}));
    EXPECT_EQ(reply.status, readFault);
    EXPECT_TRUE(reply.reply.empty());
    // The batch shows no message box: the desktop reads that note again alone, whose read
    // shows it. (A written note's box marks the place in the host's output.)
    ASSERT_EQ(call(u"WriteNote", u"<note><Subject>Marker</Subject></note>").status, S_OK);
    EXPECT_EQ(hostLine().rfind("[Caption] ", 0), 0u);
    EXPECT_EQ(call(kNotes.single, tooLong).status, readFault);
    EXPECT_EQ(hostLine().rfind("[Open Error] ", 0), 0u);

    // A store that cannot be opened fails each store kind's batch as its single read fails.
    std::filesystem::rename(device::storePath(), device::storePath().string() + ".away");
    for (const Kind& kind : {kContacts, kTasks, kAppointments}) {
        handheld_process::Call batch = call(kind.batch, u"1,2");
        EXPECT_TRUE(common::FAILED(batch.status)) << common::utf16ToUtf8(kind.batch);
        EXPECT_EQ(batch.status, call(kind.single, u"1").status);
        EXPECT_TRUE(batch.reply.empty());
    }
}

}  // namespace
