// Sending records to a served handheld and reading them back: the handheld's own library for
// the round trips, the scripted one for the calls each send makes and for failed writes.

#include <algorithm>
#include <filesystem>
#include <memory>
#include <map>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "LinkedHandheld.h"
#include "NeverAskedPrompt.h"
#include "OrganizerFile.h"
#include "cebridge/xml/XMLMgr.h"
#include "common/DateTime.h"
#include "common/Status.h"
#include "common/Utf.h"
#include "convert/AppointmentDocument.h"
#include "sync/Equivalence.h"
#include "devicelink/DeviceLoaders.h"
#include "devicelink/DeviceSenders.h"
#include "organizerdb/ContactsStore.h"
#include "organizerdb/FieldMap.h"
#include "organizerdb/OrganizerDatabase.h"
#include "organizerdb/RichTextConverter.h"
#include "platform/db/Connection.h"
#include "platform/device/FileSystem.h"
#include "platform/device/pim/PocketOutlook.h"

namespace {

using common::DateTime;
using common::S_OK;

// Sends contacts, tasks, appointments and notes to a handheld and checks what arrives. One half
// uses the handheld's own library: a record is sent, loaded back and compared, then usually sent
// again to see whether its item is updated in place or replaced. The other half scripts the
// library's answers and inspects the calls each send makes, the OID left in the record and the
// lines logged. The fixtures build on each other: the base one holds the XML manager, note names
// and ink converter that loads and sends share, and the derived ones add a contacts store or a
// scripted connection. A test must call connectTo, itself or through SetUp, before it sends or
// loads.
DateTime at(int year, int month, int day, int hour = 0, int minute = 0, int second = 0) {
    return common::encodeDateTime({year, month, day, hour, minute, second});
}

// Members here live for one test, so the same noteNames object goes into each sendNote of that
// test, while the next test starts with a fresh one.
class DeviceSendersTest : public LinkedHandheld {
protected:
    // The one reporting object fills both roles, so whatever a load reports lands in the same
    // place the tests inspect after a send.
    LoadProgress progress() { return LoadProgress{reporting, reporting}; }

    // The records of a load that must succeed.
    template <typename Record>
    static RecordList<Record> recordsOf(std::optional<DeviceItems<Record>> loaded) {
        // A non-fatal check, because the fatal ASSERT macros cannot be used in a function that
        // returns a value. A failed load therefore yields an empty list, and callers must assert
        // the size before they index into it.
        EXPECT_TRUE(loaded);
        return loaded ? std::move(loaded->records) : RecordList<Record>{};
    }
    RecordList<xTaskData> loadTasks() { return recordsOf(LoadDeviceTasks(link, xml, progress())); }
    // As in a run, loading the notes first tells the handheld where its notes folder is.
    RecordList<xNoteData> loadNotes() {
        // The folder is the same one noteNames is built with; the two must agree for a sent note
        // to be found by the load.
        return recordsOf(LoadDeviceNotes(link, xml, progress(), converter, "\\My Documents\\"));
    }

    CXMLMgr xml;
    NoteNames noteNames{"\\My Documents\\"};
    // The converter wants the directory the plugin lies in, not the plugin file itself, hence
    // parent_path.
    richink::InkConverter converter{std::filesystem::path(RICHINK_PLUGIN).parent_path()};
};

// --- Round trips through the handheld's own library -----------------------------------------

// An organizer database with its catalogue, for the contacts store that types the fields
// read from the handheld.
class ContactRoundTrip : public DeviceSendersTest {
protected:
    // The order matters: the base set-up comes first, then the file must exist before the database
    // opens it, and the store is built last from the open database and the filled field map.
    void SetUp() override {
        DeviceSendersTest::SetUp();
        const std::filesystem::path path = temp_ / "quillery.qdb";
        createOrganizerFile(path);
        database = std::make_unique<OrganizerDatabase>(path, "", prompt, reporting);
        // A fatal failure here keeps the test body from running, so no test works with a database
        // that did not open.
        ASSERT_TRUE(database->OpenDatabase());
        for (const auto& [key, value] :
             std::vector<std::pair<std::string, std::string>>{{"AB_FIRSTNAME", "First Name"},
                                                              {"AB_LASTNAME", "Last Name"},
                                                              {"AB_WORKTEL", "Business Phone"},
                                                              {"AB_ANNIVESARY", "Anniversary"},
                                                              {"AB_COMPANY", "Company"}}) {
            fieldMap.keys.push_back(key);
            fieldMap.values.push_back(value);
            // Company is mapped but not selected. It is the control case: a contact may carry the
            // field, yet it must not reach the handheld.
            if (key != "AB_COMPANY") {
                fieldMap.selected.push_back({key, -1});
            }
        }
        store =
            std::make_unique<ContactsStore>(*database, fieldMap, richText, ContactPreferences{});
    }

    // Adds a field as the next one of the contact. Type 0 puts the value in memoValue and any
    // other type puts it in stringValue; the date is stored either way and stays 0 when not given.
    static void addField(xAddrBookData& contact, const std::string& name, std::int32_t type,
                         const std::string& value, DateTime date = 0) {
        auto field = std::make_unique<xAddrBookField>();
        // Taken before the push, so the number equals the field's index: 0 for the first field, 1
        // for the second.
        field->rno = static_cast<std::int32_t>(contact.fields.size());
        field->fieldName = name;
        field->fieldType = type;
        (type == 0 ? field->memoValue : field->stringValue) = value;
        field->dateValue = date;
        contact.fields.push_back(std::move(field));
    }

    // The contact is passed by reference because the send writes the handheld's OID into it. The
    // filter asks the field map, which is what holds back fields that are not selected.
    void send(xAddrBookData& contact) {
        sendContact(
            link, xml, contact, [this](std::string_view name) { return fieldMap.isSelected(name); },
            reporting);
    }
    // The loader hands over each field as plain name and value text; the store's AddDeviceField
    // turns it into a typed field of the contact.
    RecordList<xAddrBookData> load() {
        return recordsOf(LoadDeviceContacts(
            link, xml, progress(),
            [this](xAddrBookData& contact, std::int32_t rno, std::string_view name,
                   std::string_view value) { store->AddDeviceField(contact, rno, name, value); }));
    }

    NeverAskedPrompt prompt;
    std::unique_ptr<OrganizerDatabase> database;
    FieldMap fieldMap;
    RichTextConverter richText;
    // Declared after the database, field map and converter, so it is destroyed before them and
    // cannot outlive what it was built from.
    std::unique_ptr<ContactsStore> store;
};

// Covers both halves of a contact send: a first send that obtains an OID, and a second one that
// must reuse it.
TEST_F(ContactRoundTrip, AContactComesBackWithItsChosenFieldsAndIsUpdatedInPlace) {
    connectTo();
    xAddrBookData contact;
    contact.birthday = at(1980, 5, 17);
    setBuffer(contact.notes, contact.notesLength, "likes tea");
    addField(contact, "AB_LASTNAME", 0, "Lee");
    addField(contact, "AB_FIRSTNAME", 0, "Ann");
    addField(contact, "AB_WORKTEL", 1, "555-1234");
    addField(contact, "AB_COMPANY", 0, "Acme");
    // The date case: the value text is empty and only dateValue carries the anniversary, so the
    // read must bring back the date with an empty text.
    addField(contact, "AB_ANNIVESARY", 4, "", at(2001, 2, 14));
    send(contact);
    ASSERT_NE(contact.oid, 0);

    // Reduces the fields to comparable tuples. Memo and string values are joined so the check does
    // not depend on which of the two a load fills, and sorting makes it independent of the order
    // in which fields arrive.
    auto fieldsOf = [](const xAddrBookData& read) {
        std::vector<std::tuple<std::string, std::string, DateTime>> fields;
        for (const auto& field : read.fields) {
            fields.emplace_back(field->fieldName, field->memoValue + field->stringValue,
                                field->dateValue);
        }
        std::sort(fields.begin(), fields.end());
        return fields;
    };
    RecordList<xAddrBookData> read = load();
    ASSERT_EQ(read.size(), 1u);
    EXPECT_EQ(read[0]->oid, contact.oid);
    // The sent contact's name was never set, so this text has to come from the last and first name
    // fields, in that order.
    EXPECT_EQ(read[0]->name, "Lee Ann");
    EXPECT_EQ(read[0]->birthday, contact.birthday);
    EXPECT_EQ(bufferText(read[0]->notes), "likes tea");
    using Field = std::tuple<std::string, std::string, DateTime>;
    // Four fields from five: AB_COMPANY is missing because it was not selected.
    EXPECT_EQ(fieldsOf(*read[0]), (std::vector<Field>{{"AB_ANNIVESARY", "", at(2001, 2, 14)},
                                                      {"AB_FIRSTNAME", "Ann", 0},
                                                      {"AB_LASTNAME", "Lee", 0},
                                                      {"AB_WORKTEL", "555-1234", 0}}));

    // Sent again, the handheld's contact of that OID takes the new values.
    const std::int32_t firstOid = contact.oid;
    // Index 2 is the work phone, by the order of the addField calls: last name 0, first name 1,
    // phone 2.
    contact.fields[2]->stringValue = "555-9999";
    send(contact);
    EXPECT_EQ(contact.oid, firstOid);
    read = load();
    ASSERT_EQ(read.size(), 1u);
    // Here the phone is at index 3, since fieldsOf sorts by name: anniversary, first name, last
    // name, phone.
    EXPECT_EQ(fieldsOf(*read[0])[3], (Field{"AB_WORKTEL", "555-9999", 0}));
    EXPECT_TRUE(reporting.messages.empty());
}

TEST_F(DeviceSendersTest, ATaskComesBackAndIsReplacedWhenSentAgain) {
    connectTo();
    xTaskData task;
    task.title = "Pay rent";
    task.startDate = at(2009, 3, 1);
    // The due date has a time down to the second, so a send or load that cut it to the day or the
    // minute would fail the comparison below.
    task.dueDate = at(2009, 3, 5, 14, 30, 7);
    task.priority = 1;
    setBuffer(task.notes, task.notesLength, "by cheque");
    sendTask(link, xml, task);
    ASSERT_NE(task.oid, 0);

    RecordList<xTaskData> read = loadTasks();
    ASSERT_EQ(read.size(), 1u);
    EXPECT_EQ(read[0]->oid, task.oid);
    EXPECT_EQ(read[0]->title, "Pay rent");
    EXPECT_EQ(read[0]->startDate, task.startDate);
    EXPECT_EQ(read[0]->dueDate, task.dueDate);
    EXPECT_EQ(read[0]->priority, 1);
    EXPECT_EQ(bufferText(read[0]->notes), "by cheque");

    // The handheld's task is deleted and written anew, under a new OID.
    const std::int32_t firstOid = task.oid;
    task.title = "Pay the rent";
    sendTask(link, xml, task);
    EXPECT_NE(task.oid, firstOid);
    read = loadTasks();
    // Still one task: had the old one not been deleted, the second send would have left two.
    ASSERT_EQ(read.size(), 1u);
    EXPECT_EQ(read[0]->oid, task.oid);
    EXPECT_EQ(read[0]->title, "Pay the rent");
}

TEST_F(DeviceSendersTest, AnAppointmentComesBackEquivalentAndIsUpdatedInPlace) {
    connectTo();
    xAppointmentData single;
    single.title = "Dentist";
    single.start = at(2009, 3, 5, 14, 30);
    single.end = at(2009, 3, 5, 15, 15);
    single.reminderSet = true;
    single.remindBefore = 2;
    single.remindUnit = 1;
    setBuffer(single.notes, single.notesLength, "bring card");

    xAppointmentData weekly;
    weekly.title = "Swimming";
    weekly.start = at(2009, 3, 2, 18);
    weekly.end = at(2009, 3, 2, 19);
    weekly.isRecurring = 1;
    setRepeatCode(weekly, "2");
    setWeekDays(weekly, "0101010");
    weekly.interval = 1;
    weekly.endType = '0';
    weekly.patternStart = at(2009, 3, 2);
    // The daily times repeat the first occurrence's start and end, while patternStart above holds
    // the bare date at midnight.
    weekly.startTime = weekly.start;
    weekly.endTime = weekly.end;

    // Pointers rather than copies, so that the OID each send assigns ends up in single and weekly
    // themselves, where the later checks need it.
    for (xAppointmentData* appointment : {&single, &weekly}) {
        sendAppointment(link, xml, *appointment);
        ASSERT_NE(appointment->oid, 0) << appointment->title;
    }
    RecordList<xAppointmentData> read = recordsOf(LoadDeviceAppointments(link, xml, progress()));
    ASSERT_EQ(read.size(), 2u);
    const std::int32_t singleOid = single.oid;
    // Cleared before the comparison to show that appointmentsEquivalent, on a match, also fills
    // the first record's OID from the second: it starts at 0 and must equal singleOid afterwards.
    single.oid = 0;
    // Indexing relies on the load returning the appointments in the order they were sent, single
    // first and weekly second.
    EXPECT_TRUE(appointmentsEquivalent(single, *read[0], 0));
    EXPECT_EQ(single.oid, singleOid);
    const std::int32_t weeklyOid = weekly.oid;
    weekly.oid = 0;
    EXPECT_TRUE(appointmentsEquivalent(weekly, *read[1], 0));
    EXPECT_EQ(weekly.oid, weeklyOid);

    single.title = "Dentist, moved";
    sendAppointment(link, xml, single);
    // Unlike a task, an appointment keeps its OID when sent again, and the size check below shows
    // that no second item was added.
    EXPECT_EQ(single.oid, singleOid);
    read = recordsOf(LoadDeviceAppointments(link, xml, progress()));
    ASSERT_EQ(read.size(), 2u);
    EXPECT_EQ(read[0]->title, "Dentist, moved");
    EXPECT_TRUE(reporting.log.empty());
}

// Builds the series directly in the handheld's store rather than by a send, so that only the load
// is under test.
TEST_F(DeviceSendersTest, ARepeatingAppointmentChangedOnTheHandheldReadsWithBothExceptions) {
    connectTo();
    {
        // The inner scope ends the store session, with its folder and item objects, before the
        // load opens the store through the link.
        poom::Application application(device::storePath());
        ASSERT_EQ(application.Logon(), S_OK) << application.LastError();
        poom::Folder folder;
        ASSERT_EQ(application.GetDefaultFolder(poom::kFolderCalendar, folder), S_OK);
        std::optional<poom::PimItem> appointment;
        ASSERT_EQ(folder.GetItems().Add(appointment), S_OK);
        appointment->SetText("Subject", "Standup");
        appointment->SetDate("Start", at(2009, 3, 2, 9));
        appointment->SetDate("End", at(2009, 3, 2, 9, 15));
        // A reference into the appointment's own pattern: the setters below change the series in
        // place, and it is valid only while the appointment is.
        poom::RecurrencePattern& pattern = *appointment->GetRecurrencePattern();
        pattern.SetNumber("RecurrenceType", 0);
        pattern.SetDate("PatternStartDate", at(2009, 3, 2));
        pattern.SetDate("StartTime", at(2009, 3, 2, 9));
        pattern.SetDate("EndTime", at(2009, 3, 2, 9, 15));
        pattern.SetFlag("NoEndDate", true);
        // The exceptions are added in date order, the deleted 3 March before the moved 4 March,
        // and the checks below index them in that order.
        appointment->AddRecurrenceException(at(2009, 3, 3))->Delete();
        // The moved occurrence belongs to the series. It gets no Save of its own; the single Save
        // on the appointment below stores it together with the deletion.
        poom::PimItem* moved =
            appointment->AddRecurrenceException(at(2009, 3, 4))->AppointmentItem();
        moved->SetText("Subject", "Standup, moved");
        moved->SetDate("Start", at(2009, 3, 4, 11));
        moved->SetDate("End", at(2009, 3, 4, 11, 15));
        ASSERT_EQ(appointment->Save(), S_OK);
        application.Logoff();
    }

    RecordList<xAppointmentData> read = recordsOf(LoadDeviceAppointments(link, xml, progress()));
    ASSERT_EQ(read.size(), 1u);
    const xAppointmentData& series = *read[0];
    EXPECT_EQ(series.title, "Standup");
    EXPECT_TRUE(series.hasExceptions);
    // Fatal, because the lines below index both exceptions.
    ASSERT_EQ(series.exceptions.size(), 2u);
    EXPECT_TRUE(series.exceptions[0]->isDeletedOccurrence);
    EXPECT_FALSE(series.exceptions[1]->isDeletedOccurrence);
    EXPECT_EQ(series.exceptions[1]->title, "Standup, moved");
    EXPECT_EQ(series.exceptions[1]->start, at(2009, 3, 4, 11));
}

TEST_F(DeviceSendersTest, ANoteComesBackThroughTheInkFormatAndIsReplacedWhenSentAgain) {
    connectTo();
    ASSERT_TRUE(loadNotes().empty());
    RichTextConverter richText;
    xNoteData note;
    note.title = "Re: plan?";
    const std::string rtf =
        richText.DescriptionToRtf(richText.TextToDescription("milk, eggs and bread"));
    setBuffer(note.content, note.contentLength, rtf);
    sendNote(link, xml, note, converter, noteNames);
    ASSERT_NE(note.oid, 0);

    RecordList<xNoteData> read = loadNotes();
    ASSERT_EQ(read.size(), 1u);
    EXPECT_EQ(read[0]->oid, note.oid);
    // The colon and question mark are gone: the title doubles as the file name, so it comes back
    // without the characters the name could not hold.
    EXPECT_EQ(read[0]->title, "Re plan");
    // Compares plain text, not RTF, since the content went through the ink format and back and its
    // markup need not be identical.
    EXPECT_EQ(richText.RtfToText(bufferText(read[0]->content)),
              richText.RtfToText(bufferText(note.content)));
    // Two empty texts would also pass the comparison above, so this makes sure the words really
    // survived.
    EXPECT_NE(richText.RtfToText(bufferText(read[0]->content)).find("milk, eggs and bread"),
              std::string::npos);

    note.title = "Re: plans";
    sendNote(link, xml, note, converter, noteNames);
    read = loadNotes();
    ASSERT_EQ(read.size(), 1u);
    EXPECT_EQ(read[0]->title, "Re plans");
    // note.oid is read after the second send, so this checks that the record and the file agree,
    // whichever OID that send left.
    EXPECT_EQ(read[0]->oid, note.oid);
}

TEST_F(DeviceSendersTest, ANoteTitleTheHandheldCannotHoldLeavesItsNoteAlone) {
    connectTo();
    ASSERT_TRUE(loadNotes().empty());
    xNoteData note;
    note.title = "Ideas";
    ASSERT_TRUE(sendNote(link, xml, note, converter, noteNames));
    const std::int32_t oid = note.oid;
    ASSERT_NE(oid, 0);

    // Titles that are refused rather than altered: one with a slash, an empty one, one in angle
    // brackets, one made up only of punctuation, and one of 260 characters, which is too long even
    // before the folder and extension are added.
    for (std::string title : {std::string("a/b"), std::string(), std::string("<draft>"),
                              std::string("*?:"), std::string(260, 'x')}) {
        note.title = title;
        // Cleared for each title so that the count below belongs to this send alone.
        reporting.log.clear();
        EXPECT_FALSE(sendNote(link, xml, note, converter, noteNames)) << title;
        // The record must still point at its existing note, or the next send would lose track of
        // it.
        EXPECT_EQ(note.oid, oid) << title;
        EXPECT_EQ(reporting.log.size(), 1u) << title;
    }
    RecordList<xNoteData> read = loadNotes();
    ASSERT_EQ(read.size(), 1u);
    EXPECT_EQ(read[0]->title, "Ideas");
    EXPECT_EQ(read[0]->oid, oid);
}

// The handheld's file system does not tell "ideas" from "Ideas": a note whose name another
// note holds is written under the first free name, and both notes live on.
TEST_F(DeviceSendersTest, ANoteWhoseNameIsTakenGetsTheFirstFreeName) {
    connectTo();
    ASSERT_TRUE(loadNotes().empty());
    xNoteData theirs;
    theirs.title = "ideas";
    ASSERT_TRUE(sendNote(link, xml, theirs, converter, noteNames));
    xNoteData second;
    // Occupies the first alternative name on purpose, so the search for a free one has to go past
    // (2) and settle on (3).
    second.title = "Ideas (2)";
    ASSERT_TRUE(sendNote(link, xml, second, converter, noteNames));

    xNoteData ours;
    ours.title = "Ideas";
    ASSERT_TRUE(sendNote(link, xml, ours, converter, noteNames));
    // Sent again as its own pair's note, it keeps its name rather than moving on.
    ASSERT_TRUE(sendNote(link, xml, ours, converter, noteNames));

    // Keyed by OID, so the comparison also proves that the three notes have three different OIDs
    // and that each record holds the one of its own file.
    std::map<std::int32_t, std::string> titles;
    for (const auto& note : loadNotes())
        titles[note->oid] = note->title;
    EXPECT_EQ(titles, (std::map<std::int32_t, std::string>{
                          {theirs.oid, "ideas"}, {second.oid, "Ideas (2)"}, {ours.oid, "Ideas (3)"}}));
}

// --- What each send asks of the handheld, and failed writes --------------------------------

// One line of the scripted library's call log: the export, the input byte count, the input.
struct LoggedCall {
    // For example, the line "DeleteTaskByOid 4 5" has the name DeleteTaskByOid, 4 bytes and the
    // input "5".
    std::string name;
    std::size_t bytes = 0;
    std::string input;
};
// Splits at the first two spaces only, because the input may contain spaces itself. In
// "DeleteContactByOid 24 -2147483648" they are at 18 and 21, which gives the byte count "24" and
// leaves the rest as input.
LoggedCall parseCall(const std::string& line) {
    const std::size_t nameEnd = line.find(' ');
    const std::size_t bytesEnd = line.find(' ', nameEnd + 1);
    return {line.substr(0, nameEnd), std::stoul(line.substr(nameEnd + 1, bytesEnd - nameEnd - 1)),
            line.substr(bytesEnd + 1)};
}

// What is expected of one record kind. deleteFirst is empty for kinds whose write updates the item
// in place; deleteExport is set for each kind, as a plain delete needs it even where a write does
// not.
struct SendKind {
    RecordKind kind;
    const char* label;
    std::string write;
    std::optional<std::string> deleteFirst;
    std::string deleteExport;
    std::string root;
};
// The scripted tests loop over this table, so a kind added here also needs a case in
// ScriptedSends::send.
const SendKind kSendKinds[] = {
    {RecordKind::Contacts, "contact", "WriteContact", std::nullopt, "DeleteContactByOid",
     "contact"},
    {RecordKind::Tasks, "task", "WriteTask", "DeleteTaskByOid", "DeleteTaskByOid", "task"},
    {RecordKind::Appointments, "appointment", "WriteApp", std::nullopt, "DeleteAppByOid",
     "appointment"},
    {RecordKind::Notes, "note", "WriteNote", "DeleteNoteByOid", "DeleteNoteByOid", "note"},
};

class ScriptedSends : public DeviceSendersTest {
protected:
    void SetUp() override {
        DeviceSendersTest::SetUp();
        connectTo(DeviceLibrary::Scripted);
    }

    // Sends a record of `kind` whose OID is `oid` and title "Plan"; answers its OID after.
    std::int32_t send(RecordKind kind, std::int32_t oid) {
        switch (kind) {
            case RecordKind::Contacts: {
                xAddrBookData contact;
                contact.oid = oid;
                contact.name = "Plan";
                sendContact(
                    link, xml, contact, [](std::string_view) { return true; }, reporting);
                return contact.oid;
            }
            case RecordKind::Tasks: {
                xTaskData task;
                task.oid = oid;
                task.title = "Plan";
                sendTask(link, xml, task);
                return task.oid;
            }
            case RecordKind::Appointments: {
                xAppointmentData appointment;
                appointment.oid = oid;
                appointment.title = "Plan";
                sendAppointment(link, xml, appointment);
                return appointment.oid;
            }
            case RecordKind::Notes: {
                xNoteData note;
                note.oid = oid;
                note.title = "Plan";
                sendNote(link, xml, note, converter, noteNames);
                return note.oid;
            }
        }
        // Reached only for a kind without a case above; 0 then makes the callers' OID checks fail.
        return 0;
    }
};

TEST_F(ScriptedSends, TasksAndNotesAreDeletedFirstEvenWithoutAnOidAndTheRecordAlone) {
    for (const SendKind& kind : kSendKinds) {
        // Zero stands for a record that was never on the handheld, and -7 shows that a negative
        // OID is passed on with its sign.
        for (std::int32_t oid : {0, -7}) {
            // Four 0xff bytes read as a signed 32-bit integer are -1, so a negative OID in the
            // reply must be accepted as a success.
            script(kind.write, S_OK, std::vector<std::uint8_t>{0xff, 0xff, 0xff, 0xff});
            forgetCalls();
            EXPECT_EQ(send(kind.kind, oid), -1) << kind.label;

            std::vector<std::string> got = calls();
            ASSERT_EQ(got.size(), kind.deleteFirst ? 2u : 1u) << kind.label;
            if (kind.deleteFirst) {
                const std::string oidText = std::to_string(oid);
                // The input is UTF-16 with a two-byte terminator: "0" takes 2 * 1 + 2 = 4 bytes
                // and "-7" takes 2 * 2 + 2 = 6.
                EXPECT_EQ(got[0], *kind.deleteFirst + " " + std::to_string(2 * oidText.size() + 2) +
                                      " " + oidText);
            }
            // The record element's markup alone travels, with its terminator counted.
            LoggedCall write = parseCall(got.back());
            EXPECT_EQ(write.name, kind.write);
            // Matching from the very start rules out an XML declaration or an enclosing element
            // before the record.
            EXPECT_TRUE(write.input.starts_with("<" + kind.root + "><Oid>" + std::to_string(oid) +
                                                "</Oid>"))
                << write.input;
            EXPECT_EQ(write.bytes, 2 * common::utf8ToUtf16(write.input).size() + 2);
        }
    }
    EXPECT_TRUE(reporting.log.empty());
}

// A write counts only when it succeeded with the four bytes of an OID; any other answer
// keeps the record's OID and is one line naming the kind and the record.
TEST_F(ScriptedSends, AFailedWriteKeepsTheOidAndSaysWhichRecord) {
    struct Case {
        const char* what;
        common::HRESULT status;
        std::optional<std::vector<std::uint8_t>> reply;
        std::string why;
    };
    // S_FALSE is a success code in COM terms but still counts as a failed write, even with a
    // well-formed OID. Three and five bytes sit on either side of the required four.
    const Case cases[] = {
        {"a failure", common::E_FAIL, std::nullopt, "Unspecified error"},
        {"S_FALSE with an OID", common::S_FALSE, std::vector<std::uint8_t>{1, 0, 0, 0},
         "Incorrect function."},
        {"success without a reply", S_OK, std::nullopt, "The data is invalid."},
        {"success with three bytes", S_OK, std::vector<std::uint8_t>{1, 0, 0},
         "The data is invalid."},
        {"success with five bytes", S_OK, std::vector<std::uint8_t>{1, 0, 0, 0, 0},
         "The data is invalid."},
    };
    for (const SendKind& kind : kSendKinds) {
        for (const Case& c : cases) {
            // Only the write is scripted to fail. For tasks and notes the delete made before it
            // must add no line, since the log is compared as a whole.
            script(kind.write, c.status, c.reply);
            reporting.log.clear();
            EXPECT_EQ(send(kind.kind, 42), 42) << kind.label << ": " << c.what;
            // The 0 after "record" is not the OID, which is 42 here.
            EXPECT_EQ(reporting.log, std::vector<std::string>{"Could not write " +
                                                              std::string(kindLabel(kind.kind)) +
                                                              " record 0 \"Plan\" to the "
                                                              "device: " +
                                                              c.why})
                << kind.label << ": " << c.what;
        }
    }
    EXPECT_TRUE(reporting.messages.empty());
}

TEST_F(ScriptedSends, AFailedDeleteIsReportedWithItsItem) {
    for (const SendKind& kind : kSendKinds) {
        script(kind.deleteExport, common::HRESULT_FROM_WIN32(common::ERROR_ACCESS_DENIED));
        forgetCalls();
        reporting.log.clear();
        // The smallest 32-bit value has the longest text, 11 characters with its sign, which gives
        // the 2 * 11 + 2 = 24 bytes expected below.
        EXPECT_FALSE(deleteDeviceItem(link, kind.kind, INT32_MIN));
        EXPECT_EQ(calls(), std::vector<std::string>{kind.deleteExport + " 24 -2147483648"});
        EXPECT_EQ(reporting.log,
                  std::vector<std::string>{"Could not delete " + std::string(kindLabel(kind.kind)) +
                                           " item -2147483648 on the device: Access is denied."});
    }
}

}  // namespace
