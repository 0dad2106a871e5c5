#pragma once
// The person at the keyboard while a run goes on: with the organizer open (the run is started
// from its menu) or with the handheld in hand, the person retitles records of several kinds,
// edits a contact's field, deletes a record and adds one. Each change is its own short write,
// as the person's program makes it: on the organizer one transaction that stamps the row's
// `Modified` with the time of the edit; on the handheld the store's own save, or the note
// file written anew. A change that finds the store busy is tried again for a moment, and one
// that never gets in counts as not made.
//
// The changes are chosen before the run among the paired records that changed on one side
// at most, preferring those the run itself will write (so that a copy it read before the
// person's change is in flight): a record is edited by the person where it was already edited
// since the last run, so that a later value other than the person's can only be an old copy
// written back; a record is deleted by the person where the other side's edit is to be
// written over it.

#include <sqlcipher/sqlite3.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <random>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "KindDrivers.h"
#include "SyncWorld.h"
#include "platform/device/FileSystem.h"

namespace faults {

enum class Side { Organizer, Handheld };

inline const char* sideName(Side side) {
    return side == Side::Organizer ? "organizer" : "handheld";
}

struct PersonChange {
    enum class What { Edit, Delete, Add };
    What what;
    std::string kind;     // as the command line names it
    std::int64_t id = 0;  // the organizer's ID or the handheld's OID (edits, deletions)
    std::string key;      // the first word of the label, which edits keep
    std::string label;    // the person's new label (edits, additions)
    bool made = false;
};

struct PersonEdits {
    Side side = Side::Organizer;
    std::vector<PersonChange> changes;

    int made() const {
        int count = 0;
        for (const PersonChange& change : changes) {
            count += change.made ? 1 : 0;
        }
        return count;
    }
};

// An item's key: the first word of its label, which edits keep.
inline std::string labelKey(const std::string& label) {
    return label.substr(0, label.find(' '));
}

// Labels by key, for the keys that occur once.
inline std::map<std::string, std::string> byKey(const std::map<std::int64_t, std::string>& labels) {
    std::map<std::string, int> seen;
    std::map<std::string, std::string> found;
    for (const auto& [id, label] : labels) {
        const std::string key = labelKey(label);
        if (++seen[key] == 1) {
            found[key] = label;
        } else {
            found.erase(key);
        }
    }
    return found;
}

// The person's changes on `side`: a new label for one record of every kind (a contact's last
// name is one of its field rows), one record of a kind chosen at random deleted, one added.
// An edit made between runs adds " edited" to a label.
inline PersonEdits planPersonEdits(e2e::SyncWorld& world, Side side, std::mt19937& random) {
    PersonEdits plan{side, {}};
    std::vector<PersonChange> deletable;
    const char* mark = side == Side::Organizer ? "q" : "d";
    for (auto& kind : e2e::allDrivers()) {
        const e2e::OrganizerLabels organizer = kind->organizerLabels(world);
        e2e::OrganizerLabels device;
        for (const auto& [oid, label] : kind->deviceLabels(world)) {
            device[oid] = label;
        }
        const std::map<std::string, std::string> deviceByKey = byKey(device);
        const std::map<std::string, std::string> organizerByKey = byKey(organizer);
        const auto& hereByKey = side == Side::Organizer ? organizerByKey : deviceByKey;
        const auto& thereByKey = side == Side::Organizer ? deviceByKey : organizerByKey;
        // By this side's id: the records edited on this side only, on the other side only, and
        // those alike.
        std::vector<std::pair<std::int64_t, std::string>> edited;
        std::vector<std::pair<std::int64_t, std::string>> editedThere;
        std::vector<std::pair<std::int64_t, std::string>> alike;
        for (const auto& [id, label] : side == Side::Organizer ? organizer : device) {
            const std::string key = labelKey(label);
            const auto here = hereByKey.find(key);
            const auto there = thereByKey.find(key);
            if (here == hereByKey.end() || there == thereByKey.end() || here->second != label) {
                continue;
            }
            if (label == there->second) {
                alike.emplace_back(id, key);
            } else if (label == there->second + " edited") {
                edited.emplace_back(id, key);
            } else if (there->second == label + " edited") {
                editedThere.emplace_back(id, key);
            }
        }
        std::shuffle(edited.begin(), edited.end(), random);
        std::shuffle(editedThere.begin(), editedThere.end(), random);
        std::shuffle(alike.begin(), alike.end(), random);
        if (alike.size() < 2) {
            continue;
        }
        const auto& edit = edited.empty() ? alike[0] : edited[0];
        const auto& gone = editedThere.empty() ? alike[1] : editedThere[0];
        plan.changes.push_back({PersonChange::What::Edit, kind->option(), edit.first, edit.second,
                                edit.second + " kept by the person", false});
        deletable.push_back(
            {PersonChange::What::Delete, kind->option(), gone.first, gone.second, {}, false});
    }
    world.closeOrganizer();
    if (!deletable.empty()) {
        plan.changes.push_back(deletable[random() % deletable.size()]);
    }
    const std::vector<std::unique_ptr<e2e::KindDriver>> kinds = e2e::allDrivers();
    const std::string added = std::string("P0") + mark;
    plan.changes.push_back({PersonChange::What::Add, kinds[random() % kinds.size()]->option(), 0,
                            added, added, false});
    return plan;
}

namespace person {

constexpr std::u16string_view kNotesFolder = u"\\My Documents\\";

inline int folderOf(const std::string& kind) {
    return kind == "tasks"      ? poom::kFolderTasks
           : kind == "calendar" ? poom::kFolderCalendar
                                : poom::kFolderContacts;
}

// One change in the organizer, in one transaction of its own; throws db::DatabaseError when
// the database is busy (nothing of the change is then kept).
inline void makeInOrganizer(e2e::SyncWorld& world, const PersonChange& change) {
    std::unique_ptr<e2e::KindDriver> kind = e2e::driverNamed(change.kind);
    db::Connection& connection = world.organizer();
    // The person's program waits a moment for the lock, not the seconds the synchronizer does.
    sqlite3_busy_timeout(connection.handle(), 50);
    connection.begin();
    try {
        const db::Value now = common::localNow();
        switch (change.what) {
            case PersonChange::What::Edit:
                kind->editInOrganizer(world, change.id, change.label);
                world.execute("update " + kind->table() + " set Modified = ?1 where ID = ?2",
                              {now, change.id});
                break;
            case PersonChange::What::Delete:
                if (change.kind == "contacts") {
                    world.execute("delete from ContactsFields where OwnerID = ?1", {change.id});
                }
                world.execute("delete from " + kind->table() + " where ID = ?1", {change.id});
                break;
            case PersonChange::What::Add: {
                const std::int64_t id = kind->addToOrganizer(world, change.label);
                world.execute("update " + kind->table() + " set Modified = ?1 where ID = ?2",
                              {now, id});
                break;
            }
        }
        connection.commit();
    } catch (...) {
        if (connection.transactionDepth() > 0) {
            connection.rollback();
        }
        throw;
    }
}

// The path of the note with `oid` in the notes folder, if there is one.
inline std::optional<std::u16string> notePath(std::int64_t oid) {
    device::FileSearch search(std::u16string(kNotesFolder) + u"*.pwi");
    for (bool more = search.error() == 0; more; more = search.next()) {
        if (search.entry().objectId == static_cast<std::uint32_t>(oid)) {
            return std::u16string(kNotesFolder) + search.entry().name;
        }
    }
    return std::nullopt;
}

// One change on the handheld, as its own apps make it; throws std::runtime_error when the
// store does not take it.
inline void makeOnHandheld(e2e::SyncWorld& world, const PersonChange& change) {
    std::unique_ptr<e2e::KindDriver> kind = e2e::driverNamed(change.kind);
    switch (change.what) {
        case PersonChange::What::Edit:
            kind->editOnDevice(world, static_cast<std::int32_t>(change.id), change.label);
            return;
        case PersonChange::What::Add:
            kind->addToDevice(world, change.label);
            return;
        case PersonChange::What::Delete:
            if (change.kind == "notes") {
                const std::optional<std::u16string> path = notePath(change.id);
                if (!path || device::deleteFile(*path) != 0) {
                    throw std::runtime_error("the note is not deleted");
                }
                return;
            }
            e2e::SyncWorld::Store store;
            std::optional<poom::PimItem> item =
                store.find(folderOf(change.kind), static_cast<std::int32_t>(change.id));
            if (!item || item->Delete() != common::S_OK) {
                throw std::runtime_error("the item is not deleted");
            }
            return;
    }
}

}  // namespace person

// Makes every change of `edits`, each tried again while its store is busy for at most
// `patience`; marks those that got in.
inline void makePersonEdits(e2e::SyncWorld& world, PersonEdits& edits,
                            std::chrono::milliseconds patience) {
    for (PersonChange& change : edits.changes) {
        const auto deadline = std::chrono::steady_clock::now() + patience;
        while (!change.made && std::chrono::steady_clock::now() < deadline) {
            try {
                if (edits.side == Side::Organizer) {
                    person::makeInOrganizer(world, change);
                } else {
                    person::makeOnHandheld(world, change);
                }
                change.made = true;
            } catch (const std::runtime_error&) {
                // Busy (db::DatabaseError is one): a moment, then again, from a new connection
                // (the open itself may be what found the file busy).
                world.closeOrganizer();
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
            }
        }
    }
    world.closeOrganizer();
}

}  // namespace faults
