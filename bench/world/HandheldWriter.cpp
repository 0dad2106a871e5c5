/*
 * Fills a handheld with generated contacts, tasks, appointments and notes, and in a second pass
 * edits a share of them. Both entry points initialize the device layer first, then do the store
 * work inside withScratchStore, and write the notes last, since those are files and not items of
 * the store. Names, dates and the choice of edited items are computed from an item's index alone,
 * so nothing is remembered between the passes; the edit pass must be given the same shape as the
 * fill. A refused call throws out of the store work, before the changed copy goes back and before
 * a note is written.
 */
#include "HandheldWriter.h"

#include <unistd.h>

#include <cstdint>
#include <iostream>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "common/Status.h"
#include "common/Utf.h"
#include "platform/device/Device.h"
#include "platform/device/FileSystem.h"
#include "platform/device/pim/PocketOutlook.h"
#include "platform/richink/InkFormat.h"
#include "platform/richtext/Document.h"

namespace benchworld {
namespace {

// Where the device library keeps its notes folder, and the folder when none is set.
constexpr std::string_view kSettingsKey = "Software\\Quillery Sync";
constexpr std::string_view kNotesPathValue = "NotesPath";
constexpr std::u16string_view kDefaultNotesFolder = u"\\My Documents";

// Turns a refusal into an exception, which is what makes withScratchStore drop its copy. Only S_OK
// passes: another success code, such as S_FALSE, throws too. `what` has to read on after "refused
// to", as in "refused to save a task".
void check(common::HRESULT status, const std::string& what) {
    if (status != common::S_OK) {
        throw std::runtime_error("the handheld's store refused to " + what);
    }
}

// Reads the device's own registry, so device::initialize must have run for the root. A key that
// does not open and an empty value both end in the default folder. The result is used without a
// closing backslash, because writeNote adds one.
std::u16string notesFolder() {
    std::optional<win::RegistryKey> key =
        device::registry().openKey(win::RootKey::CurrentUser, kSettingsKey, false);
    std::string folder = key ? key->readString(kNotesPathValue) : std::string();
    return folder.empty() ? std::u16string(kDefaultNotesFolder) : common::utf8ToUtf16(folder);
}

// The store in scratch space for the time of `work`, then back in the device root.
template <typename Work>
void withScratchStore(const std::filesystem::path& root, Work work) {
    std::filesystem::path store = root / "pim.vol";
    if (!std::filesystem::is_regular_file(store)) {
        throw std::runtime_error(store.string() +
                                 " is missing; make the handheld with cedevice init");
    }
    std::filesystem::path scratchFolder = std::filesystem::exists("/dev/shm")
                                              ? std::filesystem::path("/dev/shm")
                                              : std::filesystem::temp_directory_path();
    // The process id keeps two benches running at once from filling the same scratch file. A file
    // left over under the same id is overwritten by the copy below.
    std::filesystem::path scratch =
        scratchFolder / ("deskbridge-bench-" + std::to_string(::getpid()) + ".vol");
    std::filesystem::copy_file(store, scratch, std::filesystem::copy_options::overwrite_existing);
    try {
        {
            // The inner block ends the application's life before the scratch file is copied back,
            // so the copy is taken after Logoff and after the destructor, with the store no longer
            // open.
            poom::Application application(scratch, poom::MissingStore::Fail);
            if (application.Logon() != common::S_OK) {
                throw std::runtime_error("cannot open the handheld's store: " +
                                         application.LastError());
            }
            work(application);
            application.Logoff();
        }
        // Copied beside the store first, then renamed over it: never half a store.
        std::filesystem::path incoming = store;
        // The new file stands in the store's own folder because a rename replaces its target in
        // one step only within one file system, and the scratch folder may lie on another.
        incoming += ".bench-new";
        std::filesystem::copy_file(scratch, incoming,
                                   std::filesystem::copy_options::overwrite_existing);
        std::filesystem::rename(incoming, store);
    } catch (...) {
        // Whatever threw, the rename did not take place, so the device root still has the store as
        // it was before `work`; only the scratch copy has to go.
        std::filesystem::remove(scratch);
        throw;
    }
    std::filesystem::remove(scratch);
}

poom::Items folderItems(poom::Application& application, int id) {
    poom::Folder folder;
    check(application.GetDefaultFolder(id, folder), "open a folder");
    return folder.GetItems();
}

// Creates an item that is not saved yet: the caller sets its fields and then calls Save. The check
// comes before the optional is dereferenced, so a refused Add throws and an empty item is not
// read.
poom::PimItem newItem(const poom::Items& items) {
    std::optional<poom::PimItem> item;
    check(items.Add(item), "add an item");
    return std::move(*item);
}

void addContacts(poom::Application& application, const WorldShape& shape) {
    poom::Items items = folderItems(application, poom::kFolderContacts);
    for (std::size_t index = 0; index < shape.items; ++index) {
        std::string name = itemName(Side::Handheld, index);
        std::string number = std::to_string(2000000 + index);
        poom::PimItem contact = newItem(items);
        check(contact.SetText("FirstName", "First " + name), "set FirstName");
        check(contact.SetText("LastName", "Last " + name), "set LastName");
        check(contact.SetText("CompanyName", name + " Ltd"), "set CompanyName");
        check(contact.SetText("BusinessTelephoneNumber", "+44 20 7" + number),
              "set BusinessTelephoneNumber");
        check(contact.SetText("MobileTelephoneNumber", "+44 77 0" + number),
              "set MobileTelephoneNumber");
        check(contact.SetText("Email1Address", "p" + number + "@example.org"), "set Email1Address");
        check(contact.Save(), "save a contact");
    }
}

void addTasks(poom::Application& application, const WorldShape& shape) {
    poom::Items items = folderItems(application, poom::kFolderTasks);
    for (std::size_t index = 0; index < shape.items; ++index) {
        common::DateTime day = common::dateOnly(itemStart(index));
        poom::PimItem task = newItem(items);
        check(task.SetText("Subject", "Task " + itemName(Side::Handheld, index)), "set Subject");
        check(task.SetDate("StartDate", day), "set StartDate");
        // Dates count in days, so adding 3 makes a task that starts on the 4th due on the 7th.
        check(task.SetDate("DueDate", day + 3), "set DueDate");
        check(task.Save(), "save a task");
    }
}

void addAppointments(poom::Application& application, const WorldShape& shape) {
    poom::Items items = folderItems(application, poom::kFolderCalendar);
    for (std::size_t index = 0; index < shape.items; ++index) {
        common::DateTime start = itemStart(index);
        poom::PimItem appointment = newItem(items);
        check(appointment.SetText("Subject", "Appointment " + itemName(Side::Handheld, index)),
              "set Subject");
        check(appointment.SetDate("Start", start), "set Start");
        // One hour, as a fraction of a day: a start at 9:00 gives an end at 10:00.
        check(appointment.SetDate("End", start + 1.0 / 24), "set End");
        if (WorldShape::repeats(index)) {
            // Weekly on the start's weekday (4 January 2027 is a Monday), never ending; the
            // mask counts Sunday as 1.
            poom::RecurrencePattern* pattern = appointment.GetRecurrencePattern();
            if (!pattern) {
                throw std::runtime_error("an appointment of the store cannot repeat");
            }
            check(pattern->SetNumber("RecurrenceType", 1), "set RecurrenceType");
            // Index 0 gives bit 1, mask 2, Monday; index 6 gives (1 + 6) % 7 = 0, mask 1, Sunday.
            // As 364 is 52 whole weeks, the weekday runs on evenly when the dates start again at
            // index 364. The formula has to stay in step with itemStart, or the pattern would name
            // another day than the appointment's own.
            check(pattern->SetNumber("DayOfWeekMask", 1 << ((1 + index % 364) % 7)),
                  "set DayOfWeekMask");
            check(pattern->SetNumber("Interval", 1), "set Interval");
            check(pattern->SetFlag("NoEndDate", true), "set NoEndDate");
            check(pattern->SetDate("PatternStartDate", common::dateOnly(start)),
                  "set PatternStartDate");
        }
        check(appointment.Save(), "save an appointment");
    }
}

// Writes one note as an ink file named after its subject, so the subject is the note's identity:
// with the default folder, "Note X" becomes \My Documents\Note X.pwi. A file already there under
// that name is replaced, which the edit pass relies on.
void writeNote(std::u16string_view folder, const std::string& subject, const std::string& body) {
    std::vector<std::uint8_t> ink = richink::saveInk(richtext::loadPlainText(body));
    std::u16string path = std::u16string(folder) + u"\\" + common::utf8ToUtf16(subject) + u".pwi";
    device::File file;
    std::uint32_t error = device::createAlways(path, file);
    if (error == 0) {
        error = file.write(ink);
        file.close();
    }
    // Tested after the close, so that a failed write also leaves the file closed before the
    // exception. When the file could not be created, the write was skipped and the error is the
    // one from creating it.
    if (error != 0) {
        throw std::runtime_error("cannot write the note " + subject + " (error " +
                                 std::to_string(error) + ")");
    }
}

std::string noteBody(std::size_t index, bool edited) {
    return "The body of note " + itemName(Side::Handheld, index) +
           (edited ? ", edited on the handheld." : ", one short line.");
}

// The saved item at `index` (from 0) of a folder, in order of creation.
poom::PimItem savedItem(const poom::Items& items, std::size_t index) {
    // The store counts items from 1, so index 0 asks for item 1.
    std::optional<poom::PimItem> item;
    check(items.Item(static_cast<int>(index + 1), item), "find an item");
    return std::move(*item);
}

}  // namespace

void fillHandheld(const std::filesystem::path& root, const WorldShape& shape) {
    device::initialize(root, std::cerr);
    withScratchStore(root, [&](poom::Application& application) {
        addContacts(application, shape);
        addTasks(application, shape);
        addAppointments(application, shape);
    });
    std::u16string folder = notesFolder();
    for (std::size_t index = 0; index < shape.notes(); ++index) {
        writeNote(folder, "Note " + itemName(Side::Handheld, index), noteBody(index, false));
    }
}

// Finds store items by position and notes by name, so it expects a handheld filled with the same
// shape. All store edits go through one scratch copy: if one fails, none of them reaches the
// device root.
void editHandheld(const std::filesystem::path& root, const WorldShape& shape, int percent) {
    device::initialize(root, std::cerr);
    withScratchStore(root, [&](poom::Application& application) {
        poom::Items contacts = folderItems(application, poom::kFolderContacts);
        poom::Items tasks = folderItems(application, poom::kFolderTasks);
        poom::Items calendar = folderItems(application, poom::kFolderCalendar);
        for (std::size_t index = 0; index < shape.items; ++index) {
            if (!isEdited(index, percent)) {
                continue;
            }
            // The generated items come first in each folder, in the order they were made.
            poom::PimItem contact = savedItem(contacts, index);
            check(contact.SetText("CompanyName", itemName(Side::Handheld, index) + " Holdings"),
                  "set CompanyName");
            check(contact.Save(), "save a contact");
            for (const poom::Items* items : {&tasks, &calendar}) {
                poom::PimItem item = savedItem(*items, index);
                // Adds to the subject as stored, so a second edit pass over the same handheld
                // appends a second " (edited)". The company above is set to a fixed text and would
                // stay the same.
                check(item.SetText("Subject", item.Text("Subject") + " (edited)"), "set Subject");
                check(item.Save(), "save an item");
            }
        }
    });
    std::u16string folder = notesFolder();
    for (std::size_t index = 0; index < shape.notes(); ++index) {
        if (isEdited(index, percent)) {
            // The subject is the one used by the fill, so this overwrites the note with a new body
            // and does not add another file.
            writeNote(folder, "Note " + itemName(Side::Handheld, index), noteBody(index, true));
        }
    }
}

}  // namespace benchworld
