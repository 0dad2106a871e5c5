#pragma once
// The four kinds of data as the end-to-end tests handle them on both sides. Each item is
// told apart by one text, its label: a task's or an appointment's subject, a contact's last
// name, a note's body. Everything else about an item is the same for all items of a kind,
// so that two items with the same label are equivalent and two with different labels are not.

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "SyncWorld.h"

namespace e2e {

// Labels by the organizer's record id, or by the handheld's OID.
using OrganizerLabels = std::map<std::int64_t, std::string>;
using DeviceLabels = std::map<std::int32_t, std::string>;

class KindDriver {
public:
    virtual ~KindDriver() = default;

    // As the command line names the kind ("tasks"), and as the log does ("Tasks").
    virtual std::string option() const = 0;
    virtual std::string logName() const = 0;
    // The mapping table's `rec_type`, the organizer's table and the `databaseid` of its
    // attachment rows.
    virtual int recType() const = 0;
    virtual std::string table() const = 0;
    virtual int attachmentDatabaseId() const = 0;
    // What writing a record over a handheld item does to its OID: the handheld stores a task
    // anew (a new OID) and updates an appointment or a contact in place (the same OID). A
    // note is a file written anew, whose identifier is the file system's to give.
    enum class Replacing { NewOid, SameOid, FileSystemDecides };
    virtual Replacing replacing() const = 0;

    // The organizer's side: records as the organizer makes and edits them. Editing changes
    // the label only; SyncWorld::touch marks the edit in `modified`.
    virtual std::int64_t addToOrganizer(SyncWorld& world, const std::string& label) = 0;
    virtual void editInOrganizer(SyncWorld& world, std::int64_t id, const std::string& label) = 0;
    virtual OrganizerLabels organizerLabels(SyncWorld& world) = 0;

    // The handheld's side, as its own apps make and edit items.
    virtual std::int32_t addToDevice(SyncWorld& world, const std::string& label) = 0;
    virtual void editOnDevice(SyncWorld& world, std::int32_t oid, const std::string& label) = 0;
    virtual DeviceLabels deviceLabels(SyncWorld& world) = 0;

    // Every row of the organizer's tables that the kind's stage can change.
    virtual std::vector<RowDump> organizerState(SyncWorld& world) {
        return world.dump("select * from " + table() + " order by ID");
    }
};

std::unique_ptr<KindDriver> tasksDriver();
std::unique_ptr<KindDriver> calendarDriver();
std::unique_ptr<KindDriver> contactsDriver();
std::unique_ptr<KindDriver> notesDriver();

// All four, in the order of a run's stages.
std::vector<std::unique_ptr<KindDriver>> allDrivers();
std::unique_ptr<KindDriver> driverNamed(const std::string& option);

// The id of the record with `label`; fails the caller's expectations when there is not
// exactly one.
std::int64_t idOf(const OrganizerLabels& labels, const std::string& label);
std::int32_t oidOf(const DeviceLabels& labels, const std::string& label);

// The handheld's notes as files, for the tests that need them beyond labels. A note is
// written as the handheld's note editor keeps it: one paragraph holding `text` as it stands.
std::string deviceNoteText(const std::u16string& path);
void writeDeviceNote(const std::u16string& path, const std::string& text);

}  // namespace e2e
