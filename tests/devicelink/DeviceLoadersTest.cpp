// Loading every item of a kind from a served handheld: the handheld's own library for what a
// well-behaved handheld answers, the scripted one for failures and replies that are no
// documents.

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "LinkedHandheld.h"
#include "cebridge/xml/XMLMgr.h"
#include "common/ConversionError.h"
#include "common/Status.h"
#include "common/Utf.h"
#include "convert/Kinds.h"
#include "devicelink/DeviceLoaders.h"
#include "platform/device/pim/PocketOutlook.h"

namespace {

using common::S_OK;
using Titles = std::vector<std::string>;

struct KindNames {
    RecordKind kind;
    const char* label;
    std::string list;
    std::string read;
    std::u16string root;
};
const KindNames kKinds[] = {
    {RecordKind::Contacts, "contacts", "ReadContactOidsList", "ReadContactByOid", u"contact"},
    {RecordKind::Tasks, "tasks", "ReadTaskOidsList", "ReadTaskByOid", u"task"},
    {RecordKind::Appointments, "appointments", "ReadAppOidsList", "ReadAppByOid", u"appointment"},
    {RecordKind::Notes, "notes", "ReadNotesOidList", "ReadNoteByOid", u"note"},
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
    poom::Application application(device::storePath());
    EXPECT_EQ(application.Logon(), S_OK) << application.LastError();
    poom::Folder folder;
    EXPECT_EQ(application.GetDefaultFolder(poom::kFolderTasks, folder), S_OK);
    std::optional<poom::PimItem> task;
    EXPECT_EQ(folder.GetItems().Add(task), S_OK);
    task->SetText("Subject", subject);
    EXPECT_EQ(task->Save(), S_OK);
    std::int32_t oid = task->Oid();
    application.Logoff();
    return oid;
}

class DeviceLoadersTest : public LinkedHandheld {
protected:
    LoadProgress progress() { return LoadProgress{reporting, reporting}; }

    // The titles of the kind's records as the kind's loader gives them; none when it gives
    // none.
    std::optional<Titles> load(RecordKind kind, std::string_view notesFolder = "\\My documents\\") {
        switch (kind) {
            case RecordKind::Contacts:
                if (auto contacts = LoadDeviceContacts(
                        link, xml, progress(),
                        [](xAddrBookData&, std::int32_t, std::string_view, std::string_view) {})) {
                    return namesOf(contacts->records);
                }
                return std::nullopt;
            case RecordKind::Tasks:
                if (auto tasks = LoadDeviceTasks(link, xml, progress())) {
                    return titlesOf(tasks->records);
                }
                return std::nullopt;
            case RecordKind::Appointments:
                if (auto appointments = LoadDeviceAppointments(link, xml, progress())) {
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

    void forgetReports() { reporting = win::RecordingReporting(); }

    CXMLMgr xml;
    std::vector<common::Oid> unread;  // of the last notes load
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

TEST_F(DeviceLoadersTest, ItemRepliesThatAreNotRecordDocumentsGiveRecordsWithDefaults) {
    connectTo(DeviceLibrary::Scripted);
    struct Case {
        const char* what;
        std::optional<std::u16string> itemReply;
        std::string appointmentTitle;  // appointments take the document element instead
    };
    const Case cases[] = {
        {"no reply", std::nullopt, ""},
        {"not well-formed", u"<task><Subject>x</Subject>", ""},
        {"a bare record element, as for an item deleted meanwhile", u"<item/>", ""},
        {"a comment before the record element", u"<!--c--><item><Subject>x</Subject></item>", "x"},
    };
    for (const KindNames& kind : kKinds) {
        scriptText(kind.list, u"<root><Oid>1</Oid></root>");
        for (const Case& c : cases) {
            if (c.itemReply) {
                scriptText(kind.read, *c.itemReply);
            } else {
                script(kind.read, S_OK);
            }
            std::string expected = kind.kind == RecordKind::Appointments ? c.appointmentTitle : "";
            EXPECT_EQ(load(kind.kind), Titles{expected}) << kind.label << ": " << c.what;
        }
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
        EXPECT_EQ(reporting.log, std::vector<std::string>{"Could not read " + std::string(kindLabel(kind.kind)) +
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

TEST_F(DeviceLoadersTest, ANumberThatDoesNotParseEndsTheLoad) {
    connectTo(DeviceLibrary::Scripted);
    scriptText("ReadTaskOidsList", u"<root><Oid>1</Oid></root>");
    scriptText("ReadTaskByOid", u"<task><Oid>one</Oid></task>");
    EXPECT_THROW(LoadDeviceTasks(link, xml, progress()), common::ConversionError);
}

}  // namespace
