// Writes over handheld items that carry the items as the desktop read them: through the
// handheld's own library, a load gives every item a hash that a single read and a batch read
// give alike and that the library finds again for the unchanged item; a write over an item
// changed or deleted on the handheld since stores nothing, single or batch, for every kind;
// and through the scripted library, the calls a replace makes when it carries the hash.

#include <algorithm>
#include <filesystem>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "LinkedHandheld.h"
#include "NoteRecords.h"
#include "StoreSeed.h"
#include "cebridge/xml/XMLMgr.h"
#include "common/ExchangeNames.h"
#include "common/Status.h"
#include "common/Utf.h"
#include "common/Wire.h"
#include "devicelink/DeviceLoaders.h"
#include "devicelink/DeviceSenders.h"
#include "platform/device/FileSystem.h"
#include "platform/device/pim/PocketOutlook.h"
#include "platform/richink/RichInkInterface.h"

namespace {

using common::S_OK;

bool selectAll(std::string_view) {
    return true;
}

template <typename Record>
std::vector<Record*> RecordPointers(const RecordList<Record>& records) {
    std::vector<Record*> pointers;
    for (const auto& record : records) {
        pointers.push_back(record.get());
    }
    return pointers;
}

void ignoreFields(xAddrBookData&, std::int32_t, std::string_view, std::string_view) {}

const std::u16string kNotesFolder = u"\\My Documents";

// The values of `property` of every item of the store's folder, sorted.
std::vector<std::string> storeTexts(int folderId, const std::string& property) {
    poom::Application application(device::storePath());
    EXPECT_EQ(application.Logon(), S_OK);
    poom::Folder folder;
    EXPECT_EQ(application.GetDefaultFolder(folderId, folder), S_OK);
    std::vector<std::int32_t> oids;
    EXPECT_EQ(folder.GetItems().Oids(oids), S_OK);
    std::vector<std::string> texts;
    for (std::int32_t oid : oids) {
        std::optional<poom::PimItem> item;
        EXPECT_EQ(folder.GetItems().Find("[Oid]=" + std::to_string(oid), item), S_OK);
        if (item) {
            texts.push_back(item->Text(property));
        }
    }
    application.Logoff();
    std::sort(texts.begin(), texts.end());
    return texts;
}

// The names of the note files, sorted.
std::vector<std::string> noteFiles() {
    std::vector<std::string> names;
    device::FileSearch search(kNotesFolder + u"\\*");
    for (bool more = search.error() == 0; more; more = search.next()) {
        names.push_back(common::utf16ToUtf8(search.entry().name));
    }
    std::sort(names.begin(), names.end());
    return names;
}

class DeviceWriteChecksTest : public LinkedHandheld {
protected:
    LoadProgress progress() { return LoadProgress{reporting, reporting}; }

    template <typename Record>
    static RecordList<Record> recordsOf(std::optional<DeviceItems<Record>> loaded) {
        EXPECT_TRUE(loaded);
        if (loaded) {
            EXPECT_EQ(loaded->unread, std::vector<common::Oid>{});
        }
        return loaded ? std::move(loaded->records) : RecordList<Record>{};
    }

    struct Loaded {
        RecordList<xAddrBookData> contacts;
        RecordList<xTaskData> tasks;
        RecordList<xAppointmentData> appointments;
        RecordList<xNoteData> notes;
    };
    Loaded loadAll() {
        Loaded loaded;
        loaded.contacts = recordsOf(LoadDeviceContacts(link, xml, progress(), ignoreFields));
        loaded.tasks = recordsOf(LoadDeviceTasks(link, xml, progress()));
        loaded.appointments = recordsOf(LoadDeviceAppointments(link, xml, progress()));
        loaded.notes = recordsOf(
            LoadDeviceNotes(link, xml, progress(), converter, common::utf16ToUtf8(kNotesFolder)));
        for (const auto& note : loaded.notes) {
            noteNames.add(note->title + ".pwi", note->oid);
            noteNames.add(note->title, note->oid);
        }
        return loaded;
    }

    // Each item's hash by kind and OID.
    using Hashes = std::map<std::pair<int, common::Oid>, std::uint64_t>;
    static Hashes hashesOf(const Loaded& loaded) {
        Hashes hashes;
        auto add = [&](int kind, const auto& records) {
            for (const auto& record : records) {
                hashes[{kind, record->oid}] = record->asRead.deviceHash;
            }
        };
        add(0, loaded.contacts);
        add(1, loaded.tasks);
        add(2, loaded.appointments);
        add(3, loaded.notes);
        return hashes;
    }

    // A note file as any program on the handheld could write it; its OID.
    common::Oid putNote(const std::u16string& title, const std::string& body) {
        const std::string text = rtf(body);
        auto ink = converter.convertFromRtf(reinterpret_cast<const std::uint8_t*>(text.data()),
                                            text.size(), kRichInkFormatInk);
        EXPECT_TRUE(ink);
        const std::u16string path = kNotesFolder + u"\\" + title + u".pwi";
        EXPECT_EQ(device::replaceFile(path, ink.value_or(std::vector<std::uint8_t>{})), 0u);
        std::uint32_t id = 0;
        EXPECT_EQ(device::objectIdentifier(path, id), 0u);
        return common::oidFromObjectId(id);
    }

    std::vector<std::string> changedLines() const {
        std::vector<std::string> lines;
        for (const std::string& line : reporting.log) {
            if (line.find("has changed since it was read") != std::string::npos) {
                lines.push_back(line);
            }
        }
        return lines;
    }

    CXMLMgr xml;
    NoteNames noteNames{common::utf16ToUtf8(kNotesFolder)};
    richink::InkConverter converter{std::filesystem::path(RICHINK_PLUGIN).parent_path()};
    DeviceWriteBatches batches;
};

// Items whose values are easily taken apart by a reader or a writer: texts of blanks only,
// trailing blanks, CR LF line ends, long notes, every contact text set in reverse order, a
// series with a deleted and a moved occurrence, an empty note. A batch read and a single read
// give each the same hash, never 0 and different for different items, and the library finds
// that hash again for the unchanged item: every write back goes through, singly and in
// batches.
TEST_F(DeviceWriteChecksTest, AnUnchangedItemHashesAlikeHoweverItIsReadAndItsWriteGoesThrough) {
    connectTo();
    std::string longNotes;
    for (int line = 0; line < 3000; ++line) {
        longNotes += "line " + std::to_string(line) + " of a long note  \r\n";
    }
    seedStoreItem(poom::kFolderContacts, [](poom::PimItem& contact) {
        contact.SetText("FirstName", "   ");
        contact.SetText("LastName", "Trail  ");
        contact.SetText("Body", "one\r\ntwo\r\n");
    });
    seedStoreItem(poom::kFolderContacts, [](poom::PimItem& contact) {
        for (std::size_t at = xmlname::contactTexts.size(); at-- > 0;) {
            const std::string name = common::utf16ToUtf8(xmlname::contactTexts[at]);
            contact.SetText(name == "Notes" ? "Body" : name, "value " + std::to_string(at));
        }
        contact.SetDate("Birthday", common::encodeDateTime({1970, 1, 2, 0, 0, 0}));
    });
    seedStoreItem(poom::kFolderContacts,
                  [&](poom::PimItem& contact) { contact.SetText("Body", longNotes); });
    seedStoreItem(poom::kFolderTasks, [](poom::PimItem& task) {
        task.SetText("Subject", "   ");
        task.SetText("Body", "a\r\n\r\nb  ");
    });
    seedStoreItem(poom::kFolderTasks, [&](poom::PimItem& task) {
        task.SetText("Subject", "\ttabbed\t");
        task.SetText("Body", longNotes);
    });
    seedSeriesWithExceptions("Standup ");
    seedStoreItem(poom::kFolderCalendar, [](poom::PimItem& lunch) {
        lunch.SetText("Subject", " lunch ");
        lunch.SetText("Body", "x\r\ny\r");
    });
    putNote(u"Shopping", "Buy milk\\par and bread");
    ASSERT_EQ(device::replaceFile(kNotesFolder + u"\\Empty.pwi", {}), 0u);

    const Loaded batched = loadAll();
    const Hashes hashes = hashesOf(batched);
    ASSERT_EQ(hashes.size(), 9u);
    std::set<std::uint64_t> distinct;
    for (const auto& [item, hash] : hashes) {
        EXPECT_NE(hash, 0u) << item.first << " " << item.second;
        distinct.insert(hash);
    }
    EXPECT_EQ(distinct.size(), hashes.size());

    // The batch sends of the records as read: every item is as read.
    EXPECT_EQ(
        sendContacts(link, xml, RecordPointers(batched.contacts), selectAll, reporting, batches),
        std::vector<bool>(3, true));
    EXPECT_EQ(sendTasks(link, xml, RecordPointers(batched.tasks), batches),
              std::vector<bool>(2, true));
    EXPECT_EQ(sendAppointments(link, xml, RecordPointers(batched.appointments), batches),
              std::vector<bool>(2, true));
    EXPECT_TRUE(batches.available);
    EXPECT_EQ(reporting.log, std::vector<std::string>{});

    // Read again, singly, by a library without the batch calls: the items as written hash
    // as the batch read hashes them, and each single send goes through.
    const Loaded rebatched = loadAll();
    useLibraryWithoutBatches();
    const Loaded single = loadAll();
    EXPECT_EQ(hashesOf(single), hashesOf(rebatched));
    for (const auto& contact : single.contacts) {
        EXPECT_TRUE(sendContact(link, xml, *contact, selectAll, reporting));
    }
    for (const auto& task : single.tasks) {
        EXPECT_TRUE(sendTask(link, xml, *task));
    }
    for (const auto& appointment : single.appointments) {
        EXPECT_TRUE(sendAppointment(link, xml, *appointment));
    }
    for (const auto& note : single.notes) {
        const common::Oid read = note->oid;
        EXPECT_TRUE(sendNote(link, xml, *note, converter, noteNames)) << note->title;
        EXPECT_EQ(note->oid, read) << "a note written under its own name keeps its file";
    }
    EXPECT_EQ(reporting.log, std::vector<std::string>{});
    EXPECT_EQ(noteFiles(), (std::vector<std::string>{"Empty.pwi", "Shopping.pwi"}));
}

// For every kind, single and batch: an item edited on the handheld after the read keeps the
// edit, one deleted since stays deleted (nothing is made in its place), and one left alone
// is written; each refused write is one log line and a send that answers false.
TEST_F(DeviceWriteChecksTest, AWriteOverAnItemChangedOrDeletedSinceItWasReadStoresNothing) {
    connectTo();
    struct Kind {
        int folder;
        const char* property;
    };
    const Kind contacts{poom::kFolderContacts, "FirstName"};
    const Kind tasks{poom::kFolderTasks, "Subject"};
    const Kind appointments{poom::kFolderCalendar, "Subject"};
    const std::vector<std::string> names{"single edited", "single deleted", "single kept",
                                         "batch edited",  "batch deleted",  "batch kept"};
    std::map<std::pair<int, std::string>, std::int32_t> oids;
    for (const Kind& kind : {contacts, tasks, appointments}) {
        for (const std::string& name : names) {
            oids[{kind.folder, name}] = seedStoreItem(
                kind.folder, [&](poom::PimItem& item) { item.SetText(kind.property, name); });
        }
    }
    const common::Oid editedNote = putNote(u"edited", "note");
    const common::Oid deletedNote = putNote(u"deleted", "note");
    putNote(u"kept", "note");
    putNote(u"renamed", "note");

    Loaded loaded = loadAll();
    for (const Kind& kind : {contacts, tasks, appointments}) {
        for (const char* mode : {"single", "batch"}) {
            changeStoreItem(kind.folder, oids[{kind.folder, std::string(mode) + " edited"}],
                            [&](poom::PimItem& item) {
                                item.SetText(kind.property, "edited on the handheld");
                            });
            changeStoreItem(kind.folder, oids[{kind.folder, std::string(mode) + " deleted"}],
                            nullptr);
        }
    }
    putNote(u"edited", "edited on the handheld");
    ASSERT_EQ(device::deleteFile(kNotesFolder + u"\\deleted.pwi"), 0u);

    // The records in seed order: three for the single sends, three for the batch sends.
    auto inSeedOrder = [&](auto& records, int folder) {
        std::vector<std::remove_reference_t<decltype(*records[0])>*> ordered;
        for (const std::string& name : names) {
            for (auto& record : records) {
                if (record->oid == oids[{folder, name}]) {
                    ordered.push_back(record.get());
                }
            }
        }
        EXPECT_EQ(ordered.size(), names.size());
        return ordered;
    };
    const std::vector<bool> expected{false, false, true};
    auto contactRecords = inSeedOrder(loaded.contacts, contacts.folder);
    auto taskRecords = inSeedOrder(loaded.tasks, tasks.folder);
    auto appointmentRecords = inSeedOrder(loaded.appointments, appointments.folder);
    std::vector<bool> single;
    for (std::size_t at = 0; at < 3; ++at) {
        single.push_back(sendContact(link, xml, *contactRecords[at], selectAll, reporting));
    }
    EXPECT_EQ(single, expected);
    EXPECT_EQ(sendContacts(link, xml, std::span(contactRecords).subspan(3), selectAll, reporting,
                           batches),
              expected);
    single.clear();
    for (std::size_t at = 0; at < 3; ++at) {
        single.push_back(sendTask(link, xml, *taskRecords[at]));
    }
    EXPECT_EQ(single, expected);
    EXPECT_EQ(sendTasks(link, xml, std::span(taskRecords).subspan(3), batches), expected);
    single.clear();
    for (std::size_t at = 0; at < 3; ++at) {
        single.push_back(sendAppointment(link, xml, *appointmentRecords[at]));
    }
    EXPECT_EQ(single, expected);
    EXPECT_EQ(sendAppointments(link, xml, std::span(appointmentRecords).subspan(3), batches),
              expected);
    EXPECT_TRUE(batches.available);

    // The contacts as read had no fields to write; the tasks and appointments keep theirs.
    EXPECT_EQ(
        storeTexts(contacts.folder, contacts.property),
        (std::vector<std::string>{"", "", "edited on the handheld", "edited on the handheld"}));
    for (const Kind& kind : {tasks, appointments}) {
        EXPECT_EQ(storeTexts(kind.folder, kind.property),
                  (std::vector<std::string>{"batch kept", "edited on the handheld",
                                            "edited on the handheld", "single kept"}));
    }

    std::map<std::string, xNoteData*> notes;
    for (auto& note : loaded.notes) {
        notes[note->title] = note.get();
    }
    ASSERT_EQ(notes.size(), 4u);
    EXPECT_FALSE(sendNote(link, xml, *notes["edited"], converter, noteNames));
    EXPECT_EQ(notes["edited"]->oid, editedNote);
    EXPECT_FALSE(sendNote(link, xml, *notes["deleted"], converter, noteNames));
    EXPECT_EQ(notes["deleted"]->oid, deletedNote);
    EXPECT_TRUE(sendNote(link, xml, *notes["kept"], converter, noteNames));
    notes["renamed"]->title = "renamed since";
    EXPECT_TRUE(sendNote(link, xml, *notes["renamed"], converter, noteNames));
    EXPECT_EQ(noteFiles(),
              (std::vector<std::string>{"edited.pwi", "kept.pwi", "renamed since.pwi"}));

    const std::vector<std::string> lines = changedLines();
    EXPECT_EQ(lines.size(), 14u) << testing::PrintToString(reporting.log);
    EXPECT_EQ(reporting.log.size(), lines.size());
    EXPECT_NE(std::find(lines.begin(), lines.end(),
                        "Could not write Tasks record 0 \"batch deleted\" to the device: the "
                        "device's item has changed since it was read"),
              lines.end())
        << testing::PrintToString(lines);
}

// What the desktop asks of a library when a replace carries the hash: the write first, with
// its "ReadHash", then the delete of the old item only once the write stored a new one (an
// older library adds the new item beside the old); a refused write deletes nothing.
TEST_F(DeviceWriteChecksTest, AReplaceThatCarriesTheHashWritesFirstAndDeletesOnlyAfterAStore) {
    connectTo(DeviceLibrary::Scripted);
    auto oidReply = [](common::Oid oid) {
        auto bytes = common::encodeWriteReply(oid);
        return std::vector<std::uint8_t>(bytes.begin(), bytes.end());
    };
    // The calls made, a write by its name alone once its input is checked for the hash.
    auto callNames = [&](bool withHash = true) {
        std::vector<std::string> names;
        for (const std::string& line : calls()) {
            names.push_back(line.substr(0, line.find(' ')));
            if (names.back() == "WriteTask") {
                EXPECT_EQ(line.find("<ReadHash>00000000000000ab</ReadHash>") != std::string::npos,
                          withHash)
                    << line;
            } else {
                names.back() = line;
            }
        }
        return names;
    };
    xTaskData task;
    task.oid = 5;
    task.title = "Plan";
    task.asRead.deviceHash = 0xab;

    script("WriteTask", S_OK, oidReply(9));
    EXPECT_TRUE(sendTask(link, xml, task));
    EXPECT_EQ(task.oid, 9);
    EXPECT_EQ(callNames(), (std::vector<std::string>{"WriteTask", "DeleteTaskByOid 4 5"}));

    // The store gave the freed OID again: the new task is not deleted.
    forgetCalls();
    script("WriteTask", S_OK, oidReply(9));
    EXPECT_TRUE(sendTask(link, xml, task));
    EXPECT_EQ(callNames(), std::vector<std::string>{"WriteTask"});

    forgetCalls();
    task.oid = 5;
    script("WriteTask", common::E_ITEM_CHANGED);
    EXPECT_FALSE(sendTask(link, xml, task));
    EXPECT_EQ(task.oid, 5);
    EXPECT_EQ(callNames(), std::vector<std::string>{"WriteTask"});
    EXPECT_EQ(reporting.log.back(),
              "Could not write Tasks record 0 \"Plan\" to the device: the device's item has "
              "changed since it was read");

    // Without a hash, as before: the delete, then the write.
    forgetCalls();
    task.asRead.deviceHash = 0;
    script("WriteTask", S_OK, oidReply(10));
    EXPECT_TRUE(sendTask(link, xml, task));
    EXPECT_EQ(callNames(false), (std::vector<std::string>{"DeleteTaskByOid 4 5", "WriteTask"}));
}

}  // namespace
