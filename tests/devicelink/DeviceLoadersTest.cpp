// Loading every item of a kind from a served handheld: the handheld's own library for what a
// well-behaved handheld answers, through its batch reads and as a handheld without them has
// it; the scripted one, with and without batch reads, for failures and replies that are no
// documents.

#include <algorithm>
#include <filesystem>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "LinkedHandheld.h"
#include "NoteRecords.h"
#include "StoreSeed.h"
#include "cebridge/xml/XMLMgr.h"
#include "common/ConversionError.h"
#include "common/Status.h"
#include "common/Utf.h"
#include "convert/Kinds.h"
#include "devicelink/DeviceLoaders.h"
#include "platform/device/FileSystem.h"
#include "platform/device/host/InstalledLibraries.h"
#include "platform/device/pim/PocketOutlook.h"
#include "platform/richink/RichInkInterface.h"

namespace {

using common::S_OK;
using Titles = std::vector<std::string>;

struct KindNames {
    RecordKind kind;
    const char* label;
    std::string list;
    std::string read;
    std::u16string root;
    std::string readMany;
};
const KindNames kKinds[] = {
    {RecordKind::Contacts, "contacts", "ReadContactOidsList", "ReadContactByOid", u"contact",
     "ReadContactsByOids"},
    {RecordKind::Tasks, "tasks", "ReadTaskOidsList", "ReadTaskByOid", u"task", "ReadTasksByOids"},
    {RecordKind::Appointments, "appointments", "ReadAppOidsList", "ReadAppByOid", u"appointment",
     "ReadAppsByOids"},
    {RecordKind::Notes, "notes", "ReadNotesOidList", "ReadNoteByOid", u"note", "ReadNotesByOids"},
};

// A record document of the kind whose title (for a contact: its name) is `title`.
std::u16string titledRecord(const KindNames& kind, const std::u16string& title) {
    const std::u16string element = kind.kind == RecordKind::Contacts ? u"FirstName" : u"Subject";
    return u"<" + kind.root + u"><" + element + u">" + title + u"</" + element + u"></" +
           kind.root + u">";
}

template <typename Record>
Titles titlesOf(const RecordList<Record>& records) {
    Titles titles;
    for (const auto& record : records) {
        titles.push_back(record->title);
    }
    return titles;
}

Titles namesOf(const RecordList<xAddrBookData>& contacts) {
    Titles names;
    for (const auto& contact : contacts) {
        names.push_back(contact->name);
    }
    return names;
}

// Items put into the handheld's store as any program there could.
std::int32_t seedTask(const std::string& subject) {
    return seedStoreItem(poom::kFolderTasks,
                         [&](poom::PimItem& task) { task.SetText("Subject", subject); });
}

// What a record carries that its element gave, as one line, for comparing loads.
std::string fingerprint(const xAddrBookData& contact) {
    return std::to_string(contact.oid) + "|" + contact.name + "|" +
           std::to_string(contact.fields.size()) + "|" + std::string(bufferText(contact.notes));
}
std::string fingerprint(const xTaskData& task) {
    return std::to_string(task.oid) + "|" + task.title + "|" + std::string(repeatCodeOf(task)) +
           "|" + std::string(bufferText(task.notes));
}
std::string fingerprint(const xAppointmentData& appointment) {
    return std::to_string(appointment.oid) + "|" + appointment.title + "|" +
           std::string(repeatCodeOf(appointment)) + "|" +
           std::to_string(appointment.exceptions.size()) + "|" +
           std::string(bufferText(appointment.notes));
}
std::string fingerprint(const xNoteData& note) {
    return std::to_string(note.oid) + "|" + note.title + "|" + std::to_string(note.contentLength);
}

// Everything a load of one kind gives: its records, the OIDs it could not read, and what it
// reported.
struct Outcome {
    std::vector<std::string> records;
    std::vector<common::Oid> unread;
    std::vector<std::string> log;
    std::vector<int> bar;

    friend bool operator==(const Outcome&, const Outcome&) = default;
};

template <typename Record>
std::optional<Outcome> outcomeOf(const std::optional<DeviceItems<Record>>& items,
                                 const win::RecordingReporting& reporting) {
    if (!items) {
        return std::nullopt;
    }
    Outcome outcome{{}, items->unread, reporting.log, reporting.barPositions};
    for (const auto& record : items->records) {
        outcome.records.push_back(fingerprint(*record));
    }
    return outcome;
}

class DeviceLoadersTest : public LinkedHandheld {
protected:
    LoadProgress progress() { return LoadProgress{reporting, reporting}; }

    // The titles of the kind's records as the kind's loader gives them; none when it gives
    // none. The OIDs it could not read are left in `unread`.
    std::optional<Titles> load(RecordKind kind, std::string_view notesFolder = "\\My documents\\") {
        switch (kind) {
            case RecordKind::Contacts:
                if (auto contacts = LoadDeviceContacts(link, xml, progress(), ignoreFields)) {
                    unread = contacts->unread;
                    return namesOf(contacts->records);
                }
                return std::nullopt;
            case RecordKind::Tasks:
                if (auto tasks = LoadDeviceTasks(link, xml, progress())) {
                    unread = tasks->unread;
                    return titlesOf(tasks->records);
                }
                return std::nullopt;
            case RecordKind::Appointments:
                if (auto appointments = LoadDeviceAppointments(link, xml, progress())) {
                    unread = appointments->unread;
                    return titlesOf(appointments->records);
                }
                return std::nullopt;
            case RecordKind::Notes:
                if (auto notes = LoadDeviceNotes(link, xml, progress(), converter, notesFolder)) {
                    unread = notes->unread;
                    return titlesOf(notes->records);
                }
                return std::nullopt;
        }
        return std::nullopt;
    }

    // Everything a load of `kind` gives, from fresh reports.
    std::optional<Outcome> outcome(RecordKind kind) {
        forgetReports();
        switch (kind) {
            case RecordKind::Contacts:
                return outcomeOf(LoadDeviceContacts(link, xml, progress(), ignoreFields),
                                 reporting);
            case RecordKind::Tasks:
                return outcomeOf(LoadDeviceTasks(link, xml, progress()), reporting);
            case RecordKind::Appointments:
                return outcomeOf(LoadDeviceAppointments(link, xml, progress()), reporting);
            case RecordKind::Notes:
                return outcomeOf(
                    LoadDeviceNotes(link, xml, progress(), converter, "\\My documents\\"),
                    reporting);
        }
        return std::nullopt;
    }

    static void ignoreFields(xAddrBookData&, std::int32_t, std::string_view, std::string_view) {}

    void forgetReports() { reporting = win::RecordingReporting(); }

    CXMLMgr xml;
    std::vector<common::Oid> unread;  // of the last load
    richink::InkConverter converter{std::filesystem::path(RICHINK_PLUGIN).parent_path()};
};

TEST_F(DeviceLoadersTest, EmptyStoresGiveEmptyListsWithoutMovingTheBar) {
    connectTo();
    for (const KindNames& kind : kKinds) {
        EXPECT_EQ(load(kind.kind), Titles{}) << kind.label;
    }
    EXPECT_TRUE(reporting.barPositions.empty());
    EXPECT_EQ(reporting.pumpCalls, 0);
    EXPECT_TRUE(reporting.log.empty());
}

TEST_F(DeviceLoadersTest, FourItemsLoadInStoreOrderAndMoveTheBarAfterEach) {
    connectTo();
    for (const char* subject : {"first", "second", "third", "fourth"}) {
        seedTask(subject);
    }
    EXPECT_EQ(load(RecordKind::Tasks), (Titles{"first", "second", "third", "fourth"}));
    EXPECT_EQ(reporting.events, (std::vector<std::string>{"bar 0", "pump", "bar 25", "pump",
                                                          "bar 50", "pump", "bar 75", "pump"}));
}

TEST_F(DeviceLoadersTest, ALibraryTheHandheldDoesNotHaveFailsEachKindAsItPromises) {
    makeHandheld();
    device::registry()
        .openKey(win::RootKey::CurrentUser, "Software\\Quillery Sync", false)
        ->writeString("dll_path", "\\Nowhere");
    serve();
    ASSERT_TRUE(link.ConnectDevice());
    seedTask("unreachable");

    // A failed list call is never an empty list: every kind answers none and says why.
    const std::string moduleNotFound = "The specified module could not be found.";
    for (const KindNames& kind : kKinds) {
        forgetReports();
        EXPECT_EQ(load(kind.kind), std::nullopt) << kind.label;
        EXPECT_EQ(reporting.log, std::vector<std::string>{moduleNotFound}) << kind.label;
        EXPECT_TRUE(reporting.barPositions.empty());
    }
}

TEST_F(DeviceLoadersTest, NotesFromAFolderTheHandheldDoesNotHaveLogThePathText) {
    connectTo();
    EXPECT_EQ(load(RecordKind::Notes, "\\Nowhere\\"), std::nullopt);
    EXPECT_EQ(reporting.log,
              std::vector<std::string>{"The system cannot find the path specified."});
}

TEST_F(DeviceLoadersTest, ListsAreReadForEveryOidAtAnyDepthAndNothingElse) {
    connectTo(DeviceLibrary::Scripted);
    struct Case {
        const char* what;
        std::optional<std::u16string> listReply;  // none: no reply bytes at all
        std::vector<std::string> reads;
    };
    const Case cases[] = {
        {"an empty list", u"<root/>", {}},
        {"no reply", std::nullopt, {}},
        {"not well-formed", u"<root><Oid>1</Oid>", {}},
        {"text only", u"1 2 3", {}},
        {"nested and empty Oids",
         u"<root><a><Oid>7</Oid></a><x/><Oid>8<b>9</b></Oid><Oid/><oid>10</oid></root>",
         {"7", "89", ""}},
        {"a declaration first", u"<?xml version=\"1.0\"?><root><Oid>-3</Oid></root>", {"-3"}},
    };
    for (const KindNames& kind : kKinds) {
        scriptText(kind.read, titledRecord(kind, u"item"));
        for (const Case& c : cases) {
            if (c.listReply) {
                scriptText(kind.list, *c.listReply);
            } else {
                script(kind.list, S_OK);
            }
            forgetCalls();
            forgetReports();

            std::optional<Titles> titles = load(kind.kind);
            ASSERT_TRUE(titles) << kind.label << ": " << c.what;
            EXPECT_EQ(*titles, Titles(c.reads.size(), "item")) << kind.label << ": " << c.what;
            std::vector<std::string> expectedCalls;
            if (kind.kind == RecordKind::Notes) {
                expectedCalls.push_back("SetNotesPath 30 \\My documents\\");
            }
            expectedCalls.push_back(kind.list + " 0 ");
            for (const std::string& oid : c.reads) {
                expectedCalls.push_back(kind.read + " " + std::to_string(2 * oid.size() + 2) + " " +
                                        oid);
            }
            EXPECT_EQ(calls(), expectedCalls) << kind.label << ": " << c.what;
            EXPECT_EQ(reporting.barPositions.size(), c.reads.size());
            EXPECT_TRUE(reporting.log.empty()) << kind.label << ": " << c.what;
        }
    }
}

// An item reply that holds no record (none at all, one that is not well-formed, a bare record
// element) is an item not read, never a record with nothing in it. A comment before the record
// element is what the kinds that take the document's first node find there: no record; the
// appointments, which take the document element, read it.
TEST_F(DeviceLoadersTest, ItemRepliesWithoutARecordAreNotRead) {
    connectTo(DeviceLibrary::Scripted);
    struct Case {
        const char* what;
        std::optional<std::u16string> itemReply;
        std::optional<std::string> appointmentTitle;  // none: not read
        std::optional<std::string> otherTitle;        // the other kinds
    };
    const Case cases[] = {
        {"no reply", std::nullopt, std::nullopt, std::nullopt},
        {"not well-formed", u"<task><Subject>x</Subject>", std::nullopt, std::nullopt},
        {"a bare record element", u"<item/>", std::nullopt, std::nullopt},
        {"a comment before the record element", u"<!--c--><item><Subject>x</Subject></item>", "x",
         std::nullopt},
    };
    for (const KindNames& kind : kKinds) {
        scriptText(kind.list, u"<root><Oid>1</Oid></root>");
        for (const Case& c : cases) {
            if (c.itemReply) {
                scriptText(kind.read, *c.itemReply);
            } else {
                script(kind.read, S_OK);
            }
            const std::optional<std::string>& expected =
                kind.kind == RecordKind::Appointments ? c.appointmentTitle : c.otherTitle;
            EXPECT_EQ(load(kind.kind), expected ? Titles{*expected} : Titles{})
                << kind.label << ": " << c.what;
            EXPECT_EQ(unread, expected ? std::vector<common::Oid>{} : std::vector<common::Oid>{1})
                << kind.label << ": " << c.what;
        }
    }
}

// An item deleted on the handheld between the list and its read comes back as a bare record
// element: it is an item not read (its pair kept), never a record without a name.
TEST_F(DeviceLoadersTest, AnItemGoneSinceTheListIsNotReadForEveryKind) {
    connectTo(DeviceLibrary::Scripted);
    for (const KindNames& kind : kKinds) {
        scriptText(kind.list, u"<root><Oid>1</Oid><Oid>2</Oid></root>");
        scriptText(kind.read, titledRecord(kind, u"one"), "1");
        scriptText(kind.read, u"<item/>", "2");
        forgetReports();

        EXPECT_EQ(load(kind.kind), (Titles{"one"})) << kind.label;
        EXPECT_EQ(unread, std::vector<common::Oid>{2}) << kind.label;
        EXPECT_EQ(reporting.log,
                  std::vector<std::string>{"Could not read " + std::string(kindLabel(kind.kind)) +
                                           " item 2: it is no longer on the device"});
    }
}

// A failed read is one line naming the kind and the item; the load goes on without it.
TEST_F(DeviceLoadersTest, AFailedReadIsReportedAndSkippedForEveryKind) {
    connectTo(DeviceLibrary::Scripted);
    for (const KindNames& kind : kKinds) {
        scriptText(kind.list, u"<root><Oid>1</Oid><Oid>2</Oid><Oid>3</Oid></root>");
        scriptText(kind.read, titledRecord(kind, u"one"), "1");
        script(kind.read, common::E_FAIL, std::nullopt, "2");
        scriptText(kind.read, titledRecord(kind, u"three"), "3");
        forgetReports();

        EXPECT_EQ(load(kind.kind), (Titles{"one", "three"})) << kind.label;
        EXPECT_EQ(reporting.log,
                  std::vector<std::string>{"Could not read " + std::string(kindLabel(kind.kind)) +
                                           " item 2: Unspecified error"});
        EXPECT_EQ(reporting.barPositions, (std::vector<int>{0, 66})) << kind.label;
    }
    EXPECT_EQ(unread, std::vector<common::Oid>{2});
}

// A note body that does not convert is not an empty note: the read fails.
TEST_F(DeviceLoadersTest, ANoteBodyThatDoesNotConvertIsAFailedRead) {
    connectTo(DeviceLibrary::Scripted);
    scriptText("ReadNotesOidList", u"<root><Oid>5</Oid></root>");
    scriptText("ReadNoteByOid",
               u"<note><Oid>5</Oid><Subject>Plan</Subject><NoteContent>7B5C727466</NoteContent>"
               u"</note>");
    EXPECT_EQ(load(RecordKind::Notes), Titles{});
    EXPECT_EQ(unread, std::vector<common::Oid>{5});
    EXPECT_EQ(reporting.log, std::vector<std::string>{
                                 "Could not read Notes item 5: its content cannot be converted"});
}

TEST_F(DeviceLoadersTest, AFailedNotesFolderCallEndsTheNotesLoad) {
    connectTo(DeviceLibrary::Scripted);
    scriptText("ReadNotesOidList", u"<root><Oid>1</Oid></root>");
    script("SetNotesPath", common::HRESULT_FROM_WIN32(common::ERROR_ACCESS_DENIED));
    EXPECT_EQ(load(RecordKind::Notes), std::nullopt);
    EXPECT_EQ(reporting.log, std::vector<std::string>{"Access is denied."});
    EXPECT_EQ(calls(), std::vector<std::string>{"SetNotesPath 30 \\My documents\\"});
}

TEST_F(DeviceLoadersTest, DeepAndLargeRepliesAreReadWhole) {
    connectTo(DeviceLibrary::Scripted);
    const int depth = 100000;
    std::u16string deepList = u"<root>";
    for (int level = 0; level < depth; ++level) {
        deepList += u"<a>";
    }
    deepList += u"<Oid>5</Oid>";
    for (int level = 0; level < depth; ++level) {
        deepList += u"</a>";
    }
    deepList += u"</root>";
    scriptText("ReadTaskOidsList", deepList);
    const std::u16string longTitle(1 << 20, u'x');
    scriptText("ReadTaskByOid", u"<task><Subject>" + longTitle + u"</Subject></task>");

    std::optional<Titles> titles = load(RecordKind::Tasks);
    ASSERT_TRUE(titles);
    ASSERT_EQ(titles->size(), 1u);
    EXPECT_EQ((*titles)[0], common::utf16ToUtf8(longTitle));
    EXPECT_EQ(calls(), (std::vector<std::string>{"ReadTaskOidsList 0 ", "ReadTaskByOid 4 5"}));
}

// An item whose document the reader rejects (a number or a date that does not parse, a
// series that cannot be followed) fails alone, read singly or in a batch: one line naming the
// kind, the item and why, its OID unread, and the items after it read.
TEST_F(DeviceLoadersTest, AnItemTheReaderRejectsFailsAloneWhicheverWayItIsRead) {
    struct BadItem {
        RecordKind kind;
        std::u16string document;
        std::string why;
    };
    const std::u16string badDate = u"<year>20x9</year><month>3</month><day>2</day>";
    const BadItem bad[] = {
        {RecordKind::Tasks, u"<task><Oid>one</Oid></task>", "one"},
        {RecordKind::Tasks, u"<task><DueDate>" + badDate + u"</DueDate></task>", "20x9"},
        {RecordKind::Contacts, u"<contact><Birthday>" + badDate + u"</Birthday></contact>", "20x9"},
        {RecordKind::Appointments,
         u"<appointment><Oid>1</Oid><Start>" + badDate + u"</Start></appointment>", "20x9"},
    };
    for (DeviceLibrary library : {DeviceLibrary::Scripted, DeviceLibrary::ScriptedWithBatches}) {
        TearDown();
        SetUp();
        connectTo(library);
        for (const BadItem& item : bad) {
            const KindNames& kind =
                *std::find_if(std::begin(kKinds), std::end(kKinds),
                              [&](const KindNames& k) { return k.kind == item.kind; });
            scriptText(kind.list, u"<root><Oid>1</Oid><Oid>2</Oid></root>");
            scriptText(kind.read, item.document, "1");
            scriptText(kind.read, titledRecord(kind, u"two"), "2");
            scriptText(kind.readMany,
                       u"<root>" + item.document + titledRecord(kind, u"two") + u"</root>", "1,2");
            forgetReports();

            EXPECT_EQ(load(kind.kind), Titles{"two"}) << common::utf16ToUtf8(item.document);
            EXPECT_EQ(unread, std::vector<common::Oid>{1});
            ASSERT_EQ(reporting.log.size(), 1u) << common::utf16ToUtf8(item.document);
            const std::string& line = reporting.log[0];
            EXPECT_EQ(
                line.rfind("Could not read " + std::string(kindLabel(kind.kind)) + " item 1: ", 0),
                0u)
                << line;
            EXPECT_NE(line.find(item.why), std::string::npos) << line;
        }
    }
}

// --- Batch reads ----------------------------------------------------------------------------

// A note file put into the notes folder as any program could; its OID.
common::Oid putNote(std::u16string_view name, const std::vector<std::uint8_t>& bytes) {
    std::u16string path = u"\\My documents\\" + std::u16string(name) + u".pwi";
    device::File file;
    EXPECT_EQ(device::createAlways(path, file), 0u);
    EXPECT_EQ(file.write(bytes), 0u);
    std::uint32_t id = 0;
    EXPECT_EQ(device::objectIdentifier(path, id), 0u);
    return common::oidFromObjectId(id);
}

// The same handheld read through the batch reads and then as a handheld without them has
// it: the same records, log lines, unread OIDs and bar, for every kind. The items include
// contacts large enough to take several batches, a repeating appointment with exceptions,
// and notes that fail: one too long to be sent, one whose body does not convert.
TEST_F(DeviceLoadersTest, BatchesGiveWhatSingleReadsGiveForEveryKind) {
    connectTo();
    const std::string body(200'000, 'n');
    for (const char* name : {"Ann", "Bob", "Cy", "Di", "Ed"}) {
        seedStoreItem(poom::kFolderContacts, [&](poom::PimItem& contact) {
            contact.SetText("FirstName", name);
            contact.SetText("Body", name[0] == 'A' || name[0] == 'C' ? "short" : body);
        });
    }
    for (const char* subject : {"first", "second", "third"}) {
        seedTask(subject);
    }
    seedSeriesWithExceptions("Standup");
    seedStoreItem(poom::kFolderCalendar, [](poom::PimItem& lunch) {
        lunch.SetText("Subject", "Lunch");
        lunch.SetText("Body", "with Ann");
    });
    const std::string text = rtf("Buy milk");
    auto ink = converter.convertFromRtf(reinterpret_cast<const std::uint8_t*>(text.data()),
                                        text.size(), kRichInkFormatInk);
    ASSERT_TRUE(ink);
    putNote(u"Shopping", *ink);
    const common::Oid tooLong = putNote(u"Too long", std::vector<std::uint8_t>(17'000'000));
    const common::Oid garbage = putNote(u"Garbage", {'{', '\\', 'r', 't', 'f'});
    putNote(u"Empty", {});

    std::vector<Outcome> batched;
    for (const KindNames& kind : kKinds) {
        std::optional<Outcome> got = outcome(kind.kind);
        ASSERT_TRUE(got) << kind.label;
        batched.push_back(*got);
    }
    EXPECT_EQ(batched[0].records.size(), 5u);
    EXPECT_EQ(batched[2].records.size(), 2u);
    EXPECT_EQ(batched[3].records.size(), 2u);
    std::vector<common::Oid> failedNotes{tooLong, garbage};
    std::sort(failedNotes.begin(), failedNotes.end());
    std::vector<common::Oid> unreadNotes = batched[3].unread;
    std::sort(unreadNotes.begin(), unreadNotes.end());
    EXPECT_EQ(unreadNotes, failedNotes);
    EXPECT_EQ(batched[3].log.size(), 2u);

    // The same handheld, its library now without the batch reads.
    useLibraryWithoutBatches();
    for (std::size_t at = 0; at < std::size(kKinds); ++at) {
        EXPECT_EQ(outcome(kKinds[at].kind), batched[at]) << kKinds[at].label;
    }
}

// What the loader asks and takes when batches answer a prefix, fail, hold nothing or are no
// document: an item a batch did not give goes to the single read, whose answer stands.
TEST_F(DeviceLoadersTest, AnItemNoBatchGaveIsReadAloneAndTheBatchesGoOn) {
    connectTo(DeviceLibrary::ScriptedWithBatches);
    for (const KindNames& kind : kKinds) {
        auto records = [&](std::initializer_list<const char16_t*> titles) {
            std::u16string reply = u"<root>";
            for (const char16_t* title : titles) {
                reply += titledRecord(kind, title);
            }
            return reply + u"</root>";
        };
        scriptText(kind.list,
                   u"<root><Oid>1</Oid><Oid>2</Oid><Oid>3</Oid><Oid>4</Oid>"
                   u"<Oid>+5</Oid><Oid>6</Oid></root>");
        scriptText(kind.readMany, records({u"one"}), "1,2,3,4");
        script(kind.readMany, common::E_FAIL, std::nullopt, "2,3,4");
        script(kind.read, common::E_FAIL, std::nullopt, "2");
        scriptText(kind.readMany, u"<root/>", "3,4");
        scriptText(kind.read, titledRecord(kind, u"three"), "3");
        scriptText(kind.readMany, u"<root><", "4");
        scriptText(kind.read, titledRecord(kind, u"four"), "4");
        scriptText(kind.read, titledRecord(kind, u"five"), "+5");
        // More records than asked for: only the first counts.
        scriptText(kind.readMany, records({u"six", u"seven"}), "6");
        forgetCalls();
        forgetReports();

        EXPECT_EQ(load(kind.kind), (Titles{"one", "three", "four", "five", "six"})) << kind.label;
        EXPECT_EQ(unread, std::vector<common::Oid>{2}) << kind.label;
        EXPECT_EQ(reporting.log,
                  std::vector<std::string>{"Could not read " + std::string(kindLabel(kind.kind)) +
                                           " item 2: Unspecified error"});
        EXPECT_EQ(reporting.barPositions, (std::vector<int>{0, 33, 50, 66, 83})) << kind.label;
        std::vector<std::string> expected;
        if (kind.kind == RecordKind::Notes) {
            expected.push_back("SetNotesPath 30 \\My documents\\");
        }
        const std::vector<std::string> reads{
            kind.list + " 0 ",           kind.readMany + " 16 1,2,3,4",
            kind.readMany + " 12 2,3,4", kind.read + " 4 2",
            kind.readMany + " 8 3,4",    kind.read + " 4 3",
            kind.readMany + " 4 4",      kind.read + " 4 4",
            kind.read + " 6 +5",         kind.readMany + " 4 6"};
        expected.insert(expected.end(), reads.begin(), reads.end());
        EXPECT_EQ(calls(), expected) << kind.label;
    }
}

// A handheld whose library does not know a batch read: the kind is read one item at a time
// from then on, with no further batch.
TEST_F(DeviceLoadersTest, ALibraryWithoutBatchReadsIsReadOneItemAtATime) {
    connectTo(DeviceLibrary::ScriptedWithBatches);
    scriptText("ReadTaskOidsList", u"<root><Oid>1</Oid><Oid>2</Oid><Oid>3</Oid></root>");
    script("ReadTasksByOids", common::HRESULT_FROM_WIN32(common::ERROR_PROC_NOT_FOUND));
    scriptText("ReadTaskByOid", titledRecord(kKinds[1], u"item"));
    EXPECT_EQ(load(RecordKind::Tasks), Titles(3, "item"));
    EXPECT_EQ(calls(), (std::vector<std::string>{"ReadTaskOidsList 0 ", "ReadTasksByOids 12 1,2,3",
                                                 "ReadTaskByOid 4 1", "ReadTaskByOid 4 2",
                                                 "ReadTaskByOid 4 3"}));
    EXPECT_TRUE(reporting.log.empty());
}

}  // namespace
