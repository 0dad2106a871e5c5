/*
 * Makes, edits and reads back one item of a kind on either side of a synchronization: through SQL
 * on the organizer's tables, and through the handheld's store or its note files. A test takes a
 * driver from a factory at the end, adds an item under a label, runs a sync and finds the item
 * again by passing the label map to idOf or oidOf. The drivers remember nothing they made; each
 * call reads the world afresh, so identifiers that a run changed are picked up. Apart from the
 * label and the change stamp an item's content is fixed, and both sides must agree on it for equal
 * labels to mean equivalent items.
 */
#include "KindDrivers.h"

#include <gtest/gtest.h>

#include <span>
#include <stdexcept>

#include "common/Utf.h"
#include "organizerdb/RichTextConverter.h"
#include "platform/device/FileSystem.h"
#include "platform/richink/InkFormat.h"
#include "platform/richtext/Document.h"

namespace e2e {
namespace {

// Blanks and line ends around a label, which the stores and the handheld may add.
std::string trimmed(const std::string& text) {
    const char* blanks = " \t\r\n";
    std::size_t first = text.find_first_not_of(blanks);
    // A text of blanks alone has no first character to keep, and substr would throw on npos.
    if (first == std::string::npos) {
        return {};
    }
    // For " Milk\r\n" the first kept index is 1 and the last is 4, so 4 - 1 + 1 = 4 characters
    // remain. Blanks inside the label stay.
    return text.substr(first, text.find_last_not_of(blanks) - first + 1);
}

// Before any synchronization the organizer's records were last changed a day ago.
db::Value yesterday() {
    // Dates count in days, so 1.0 is one whole day. A record made here is thus older than an edit
    // that SyncWorld::touch marks afterwards.
    return common::localNow() - 1.0;
}

// A task keeps its label in one column, Title, and in one handheld property, Subject, so both
// sides are read and edited without any conversion.
class TasksDriver final : public KindDriver {
public:
    std::string option() const override { return "tasks"; }
    std::string logName() const override { return "Tasks"; }
    // This number and attachmentDatabaseId are separate numberings that happen to agree for tasks.
    // Appointments have 2 and 0, contacts 0 and 2, notes 3 and 4, so one can't stand in for the
    // other.
    int recType() const override { return 1; }
    std::string table() const override { return "tasks"; }
    int attachmentDatabaseId() const override { return 1; }
    Replacing replacing() const override { return Replacing::NewOid; }

    std::int64_t addToOrganizer(SyncWorld& world, const std::string& label) override {
        // Type "1" is what organizerLabels selects on; a row without it would exist in the table
        // but be missing from the labels.
        return world.insert("tasks", {{"Type", "1"},
                                      {"HasAttachment", "N"},
                                      {"Title", label},
                                      {"End_Date", kDue},
                                      {"Completion", std::int64_t{0}},
                                      {"Priority", std::int64_t{2}},
                                      {"Remind_Check", "N"},
                                      {"Repeat", "0"},
                                      {"Per_Type", "0"},
                                      {"Modified", yesterday()}});
    }
    void editInOrganizer(SyncWorld& world, std::int64_t id, const std::string& label) override {
        // Leaves Modified as it was. A test that wants the edit seen as a newer change has to call
        // SyncWorld::touch as well.
        world.execute("update tasks set Title = ?1 where ID = ?2", {label, id});
    }
    OrganizerLabels organizerLabels(SyncWorld& world) override {
        OrganizerLabels labels;
        for (auto query = world.select("select ID, Title from tasks where Type = '1'");
             !query->eof(); query->next()) {
            labels[query->integer("ID")] = query->text("Title");
        }
        return labels;
    }

    std::int32_t addToDevice(SyncWorld&, const std::string& label) override {
        // The store object lives only for this call, so the driver holds none open when the test
        // starts its next run. The other store-backed methods do the same.
        SyncWorld::Store store;
        return store.add(poom::kFolderTasks, [&](poom::PimItem& task) {
            task.SetText("Subject", label);
            // The due date is the same constant that addToOrganizer writes. If the two sides
            // differed here, a task with the same label on each would no longer be equivalent.
            task.SetDate("DueDate", kDue);
            task.SetNumber("Importance", 1);
        });
    }
    void editOnDevice(SyncWorld&, std::int32_t oid, const std::string& label) override {
        SyncWorld::Store store;
        // Changes the existing item under its OID. The new OID that replacing() announces comes
        // from a sync writing over a task, not from an edit made here.
        store.change(poom::kFolderTasks, oid,
                     [&](poom::PimItem& task) { task.SetText("Subject", label); });
    }
    DeviceLabels deviceLabels(SyncWorld&) override {
        SyncWorld::Store store;
        DeviceLabels labels;
        for (const poom::PimItem& task : store.all(poom::kFolderTasks)) {
            labels[task.Oid()] = task.Text("Subject");
        }
        return labels;
    }

private:
    // Set once when the driver is built and used for both sides.
    const DateTime kDue = at(2026, 5, 1, 12, 0);
};

// An appointment is labelled by its subject on both sides, like a task, but it needs a start and
// an end. The driver makes single appointments only; series with exceptions are built by the tests
// that need them.
class CalendarDriver final : public KindDriver {
public:
    std::string option() const override { return "calendar"; }
    std::string logName() const override { return "Appointments"; }
    int recType() const override { return 2; }
    std::string table() const override { return "calendar"; }
    int attachmentDatabaseId() const override { return 0; }
    Replacing replacing() const override { return Replacing::SameOid; }

    std::int64_t addToOrganizer(SyncWorld& world, const std::string& label) override {
        // Type and Deleted are not given, because the label query takes only rows where both are
        // null.
        return world.insert("calendar", {{"HasAttachment", "N"},
                                         {"HasException", "N"},
                                         {"Title", label},
                                         {"B_Date", kStart},
                                         {"End_Date", kEnd},
                                         {"All_Day", "N"},
                                         {"Priority", std::int64_t{2}},
                                         {"Remind_Check", "N"},
                                         {"Repeat", "0"},
                                         {"Per_Type", "0"},
                                         {"Modified", yesterday()}});
    }
    void editInOrganizer(SyncWorld& world, std::int64_t id, const std::string& label) override {
        world.execute("update calendar set Title = ?1 where ID = ?2", {label, id});
    }
    OrganizerLabels organizerLabels(SyncWorld& world) override {
        OrganizerLabels labels;
        // Exception rows of a series share this table and carry a Type, so the null test keeps
        // them from being counted as appointments of their own.
        for (auto query = world.select(
                 "select ID, Title from calendar where Type is null and Deleted is null");
             !query->eof(); query->next()) {
            labels[query->integer("ID")] = query->text("Title");
        }
        return labels;
    }

    std::int32_t addToDevice(SyncWorld&, const std::string& label) override {
        SyncWorld::Store store;
        return store.add(poom::kFolderCalendar, [&](poom::PimItem& appointment) {
            appointment.SetText("Subject", label);
            appointment.SetDate("Start", kStart);
            appointment.SetDate("End", kEnd);
        });
    }
    void editOnDevice(SyncWorld&, std::int32_t oid, const std::string& label) override {
        SyncWorld::Store store;
        store.change(poom::kFolderCalendar, oid,
                     [&](poom::PimItem& appointment) { appointment.SetText("Subject", label); });
    }
    DeviceLabels deviceLabels(SyncWorld&) override {
        SyncWorld::Store store;
        DeviceLabels labels;
        for (const poom::PimItem& appointment : store.all(poom::kFolderCalendar)) {
            labels[appointment.Oid()] = appointment.Text("Subject");
        }
        return labels;
    }

private:
    // One hour, 10:00 to 11:00, written to both sides so that only the subject tells two
    // appointments apart.
    const DateTime kStart = at(2026, 5, 2, 10, 0);
    const DateTime kEnd = at(2026, 5, 2, 11, 0);
};

// A contact is spread over two organizer tables: the row in contacts and one row in ContactsFields
// for each field. The label is the last name, which lives in a field row, so adding, editing,
// reading and dumping all have to reach the second table.
class ContactsDriver final : public KindDriver {
public:
    std::string option() const override { return "contacts"; }
    std::string logName() const override { return "Contacts"; }
    int recType() const override { return 0; }
    std::string table() const override { return "contacts"; }
    int attachmentDatabaseId() const override { return 2; }
    Replacing replacing() const override { return Replacing::SameOid; }

    std::int64_t addToOrganizer(SyncWorld& world, const std::string& label) override {
        std::int64_t id = world.insert("contacts", {{"OwnerID", std::int64_t{0}},
                                                    {"Type", "1"},
                                                    {"Title", label},
                                                    {"HasAttachment", "N"},
                                                    {"Remind_Check", "N"},
                                                    {"Modified", yesterday()}});
        // The field row needs the new contact's id as its OwnerID, so the contact is inserted
        // first. FieldType 0 keeps its value in ContentsMemo, with a line end after it: "Lee" is
        // stored as "Lee\r\n".
        world.insert("ContactsFields", {{"OwnerID", id},
                                        {"Rno", std::int64_t{0}},
                                        {"FieldType", std::int64_t{0}},
                                        {"FieldID", lastNameField(world)},
                                        {"ContentsMemo", label + "\r\n"}});
        return id;
    }
    void editInOrganizer(SyncWorld& world, std::int64_t id, const std::string& label) override {
        // Only the field row changes; Title in contacts keeps the label the contact was made with.
        // That is why organizerLabels reads the field and not Title. The line end is written again
        // to keep the stored form the same as after adding.
        world.execute(
            "update ContactsFields set ContentsMemo = ?1 where OwnerID = ?2 and FieldID = ?3",
            {label + "\r\n", id, lastNameField(world)});
    }
    OrganizerLabels organizerLabels(SyncWorld& world) override {
        OrganizerLabels labels;
        // The field conditions stand in the join and not in the where clause, so a contact without
        // a live last name row still yields a row of its own. In the where clause they would drop
        // it, and a test would miscount the contacts.
        for (auto query = world.select(
                 "select c.ID as ID, f.ContentsMemo as label from contacts c left join "
                 "ContactsFields f on f.OwnerID = c.ID and f.FieldID = ?1 and f.Deleted is null "
                 "where c.Type = '1'",
                 {lastNameField(world)});
             !query->eof(); query->next()) {
            // Takes off the line end stored with the memo, so that "Lee\r\n" compares equal to the
            // handheld's "Lee".
            labels[query->integer("ID")] = trimmed(query->text("label"));
        }
        return labels;
    }
    // Overrides the one-table default, since a change to a contact may show in its field rows
    // alone. Contacts come first, then fields, each ordered by ID, so two dumps of an unchanged
    // organizer are equal.
    std::vector<RowDump> organizerState(SyncWorld& world) override {
        std::vector<RowDump> rows = world.dump("select * from contacts order by ID");
        std::vector<RowDump> fields = world.dump("select * from ContactsFields order by ID");
        rows.insert(rows.end(), fields.begin(), fields.end());
        return rows;
    }

    std::int32_t addToDevice(SyncWorld&, const std::string& label) override {
        SyncWorld::Store store;
        return store.add(poom::kFolderContacts,
                         [&](poom::PimItem& contact) { contact.SetText("LastName", label); });
    }
    void editOnDevice(SyncWorld&, std::int32_t oid, const std::string& label) override {
        SyncWorld::Store store;
        store.change(poom::kFolderContacts, oid,
                     [&](poom::PimItem& contact) { contact.SetText("LastName", label); });
    }
    DeviceLabels deviceLabels(SyncWorld&) override {
        SyncWorld::Store store;
        DeviceLabels labels;
        for (const poom::PimItem& contact : store.all(poom::kFolderContacts)) {
            labels[contact.Oid()] = contact.Text("LastName");
        }
        return labels;
    }

private:
    // Looks the field's ID up in the world's own catalogue on each use, so no ID is fixed in the
    // code. The catalogue must have the default 'Last Name' row, as the first row is read without
    // a test for an empty result.
    static std::int64_t lastNameField(SyncWorld& world) {
        return world
            .select("select ID from contactsfieldslist where FieldName = 'Last Name' and Def = 'Y'")
            ->integer("ID");
    }
};

// A note's title is the label it was made with; its body, the label, may change later.
class NotesDriver final : public KindDriver {
public:
    std::string option() const override { return "notes"; }
    std::string logName() const override { return "Notes"; }
    int recType() const override { return 3; }
    std::string table() const override { return "notes"; }
    int attachmentDatabaseId() const override { return 4; }
    Replacing replacing() const override { return Replacing::FileSystemDecides; }

    std::int64_t addToOrganizer(SyncWorld& world, const std::string& label) override {
        // The label goes in twice: as plain text in Title, which editInOrganizer never touches,
        // and as rich text in Description, which is what counts as the label.
        return world.insert("notes", {{"Type", "1"},
                                      {"HasAttachment", "N"},
                                      {"Title", label},
                                      {"Description", description(label)},
                                      {"Modified", yesterday()}});
    }
    void editInOrganizer(SyncWorld& world, std::int64_t id, const std::string& label) override {
        world.execute("update notes set Description = ?1 where ID = ?2", {description(label), id});
    }
    OrganizerLabels organizerLabels(SyncWorld& world) override {
        OrganizerLabels labels;
        RichTextConverter converter;
        for (auto query = world.select("select ID, Description from notes where Type = '1'");
             !query->eof(); query->next()) {
            // The stored body is rich text, so it is turned back to plain text before comparing.
            // Trimming drops line ends that the conversion may leave around it.
            labels[query->integer("ID")] =
                trimmed(converter.DescriptionToText(query->bytes("Description")));
        }
        return labels;
    }

    std::int32_t addToDevice(SyncWorld&, const std::string& label) override {
        // The label becomes the file name: "Milk" gives \My Documents\Milk.pwi. Labels must
        // therefore be usable as file names, and two notes made with the same label would share
        // one path.
        std::u16string path = std::u16string(kFolder) + common::utf8ToUtf16(label) + u".pwi";
        writeNote(path, label);
        std::uint32_t oid = 0;
        // The identifier exists only once the file does, so it is asked for after writing.
        if (device::objectIdentifier(path, oid) != 0) {
            throw std::runtime_error("the handheld gives the note no identifier");
        }
        return static_cast<std::int32_t>(oid);
    }
    void editOnDevice(SyncWorld&, std::int32_t oid, const std::string& label) override {
        // Finds the path from the OID by listing the folder, because the file name tells only the
        // first label. The note is rewritten at that path, so its name stays while its body
        // changes. The OID must be a current one, as a rewrite may give the file another.
        for (const auto& [path, noteOid] : notes()) {
            if (noteOid == oid) {
                writeNote(path, label);
                return;
            }
        }
        throw std::runtime_error("no note " + std::to_string(oid) + " on the handheld");
    }
    DeviceLabels deviceLabels(SyncWorld&) override {
        DeviceLabels labels;
        for (const auto& [path, oid] : notes()) {
            labels[oid] = trimmed(deviceNoteText(path));
        }
        return labels;
    }

private:
    static db::Bytes description(const std::string& text) {
        RichTextConverter converter;
        std::vector<std::uint8_t> bytes = converter.TextToDescription(text);
        return db::Bytes(bytes.begin(), bytes.end());
    }
    static void writeNote(const std::u16string& path, const std::string& text) {
        writeDeviceNote(path, text);
    }
    // The note files of the default notes folder with their OIDs.
    static std::vector<std::pair<std::u16string, std::int32_t>> notes() {
        std::vector<std::pair<std::u16string, std::int32_t>> found;
        device::FileSearch search(std::u16string(kFolder) + u"*.pwi");
        // A search that starts with an error gives an empty list, so a folder without notes simply
        // has no labels. The first entry is there as soon as the search is made; next() moves on
        // from it.
        for (bool more = search.error() == 0; more; more = search.next()) {
            found.emplace_back(std::u16string(kFolder) + search.entry().name,
                               static_cast<std::int32_t>(search.entry().objectId));
        }
        return found;
    }

    static constexpr std::u16string_view kFolder = u"\\My Documents\\";
};

}  // namespace

std::unique_ptr<KindDriver> tasksDriver() {
    return std::make_unique<TasksDriver>();
}
std::unique_ptr<KindDriver> calendarDriver() {
    return std::make_unique<CalendarDriver>();
}
std::unique_ptr<KindDriver> contactsDriver() {
    return std::make_unique<ContactsDriver>();
}
std::unique_ptr<KindDriver> notesDriver() {
    return std::make_unique<NotesDriver>();
}

// The order is that of the stages, not of recType, which runs 3, 1, 2, 0 here.
std::vector<std::unique_ptr<KindDriver>> allDrivers() {
    std::vector<std::unique_ptr<KindDriver>> drivers;
    drivers.push_back(notesDriver());
    drivers.push_back(tasksDriver());
    drivers.push_back(calendarDriver());
    drivers.push_back(contactsDriver());
    return drivers;
}

std::unique_ptr<KindDriver> driverNamed(const std::string& option) {
    for (auto& driver : allDrivers()) {
        if (driver->option() == option) {
            // The loop variable is a reference into the vector, and a unique_ptr can't be copied,
            // so it has to be moved out. The other three drivers go away with the temporary
            // vector.
            return std::move(driver);
        }
    }
    throw std::invalid_argument("no kind " + option);
}

std::int64_t idOf(const OrganizerLabels& labels, const std::string& label) {
    std::int64_t found = 0;
    int matches = 0;
    for (const auto& [id, text] : labels) {
        if (text == label) {
            found = id;
            ++matches;
        }
    }
    // The expectation doesn't stop the test: without a match the caller goes on with 0, and with
    // several it gets the highest id, since the map is walked in rising order.
    EXPECT_EQ(matches, 1) << "organizer records labelled '" << label << "'";
    return found;
}

std::int32_t oidOf(const DeviceLabels& labels, const std::string& label) {
    std::int32_t found = 0;
    int matches = 0;
    for (const auto& [oid, text] : labels) {
        if (text == label) {
            found = oid;
            ++matches;
        }
    }
    // Behaves as in idOf: 0 without a match, the highest OID with several, and a recorded failure
    // in both cases.
    EXPECT_EQ(matches, 1) << "handheld items labelled '" << label << "'";
    return found;
}

void writeDeviceNote(const std::u16string& path, const std::string& text) {
    // Plain text becomes a rich text document first and then the ink bytes of a .pwi file, the
    // reverse of deviceNoteText.
    std::vector<std::uint8_t> ink = richink::saveInk(richtext::loadPlainText(text));
    device::File file;
    // The write is tried only when the file could be created; either failure ends the test with an
    // exception and not with a half-made note to compare.
    if (device::createAlways(path, file) != 0 || file.write(ink) != 0) {
        throw std::runtime_error("cannot write a note on the handheld");
    }
}

std::string deviceNoteText(const std::u16string& path) {
    device::File file;
    if (device::openExisting(path, file) != 0) {
        throw std::runtime_error("cannot open the note " + common::utf16ToUtf8(path));
    }
    std::vector<std::uint8_t> bytes(1 << 20);
    std::size_t got = 0;
    file.read(bytes, got);
    // Cuts the buffer to the bytes read, so the parser doesn't see the zeros after the note's end.
    bytes.resize(got);
    richtext::Document document;
    if (!richink::loadInk(bytes, document)) {
        throw std::runtime_error("the note " + common::utf16ToUtf8(path) + " is damaged");
    }
    return richtext::savePlainText(document);
}

}  // namespace e2e
