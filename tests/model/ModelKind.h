#pragma once
// One kind of data as the model test handles it: the values a person sets on either side,
// the hand-written table of what each side can hold of them, and the two sides reached
// directly (the organizer's tables with SQL, the handheld through its store and files), never
// through the conversions under test.

#include <memory>
#include <string>
#include <vector>

#include "ModelValues.h"
#include "SyncWorld.h"

namespace model {

class ModelKind {
public:
    virtual ~ModelKind() = default;

    // As the command line names the kind.
    virtual std::string option() const = 0;
    // The value whose first word is an item's key.
    virtual std::string labelName() const = 0;

    // --- What each side holds -------------------------------------------------------------
    // What the handheld holds of values set in the organizer.
    virtual Values toHandheld(const Values& organizer) const = 0;
    // What the organizer holds once the handheld's values are written over `before` (none
    // for a new record): the side that holds more keeps what the other cannot tell apart.
    virtual Values toOrganizer(const Values& handheld, const Values* before) const = 0;

    // The values as the two sides compare them: a reminder whose time has passed is as good
    // as none, on either side.
    virtual Values comparable(const Values& values) const { return values; }

    // --- What a person does ---------------------------------------------------------------
    virtual Values made(Random& random, const std::string& key, Side side) const = 0;
    // The values after an edit on `side`; at least one value the side holds changes.
    virtual Values edited(Random& random, const Values& current, Side side) const = 0;

    // --- The two sides --------------------------------------------------------------------
    // Adds the item (isNew) or writes its values over the item with its key.
    void write(e2e::SyncWorld& world, Side side, const Values& values, bool isNew) {
        if (side == Side::Organizer) {
            writeOrganizer(world, values, isNew);
        } else {
            writeHandheld(values, isNew);
        }
    }
    void remove(e2e::SyncWorld& world, Side side, const std::string& key) {
        if (side == Side::Organizer) {
            removeFromOrganizer(world, key);
        } else {
            removeFromHandheld(key);
        }
    }
    // Every item of the kind on a side, its values as the model writes them.
    std::vector<Values> read(e2e::SyncWorld& world, Side side) {
        return side == Side::Organizer ? readOrganizer(world) : readHandheld();
    }

protected:
    virtual void writeOrganizer(e2e::SyncWorld& world, const Values& values, bool isNew) = 0;
    virtual void writeHandheld(const Values& values, bool isNew) = 0;
    virtual void removeFromOrganizer(e2e::SyncWorld& world, const std::string& key) = 0;
    virtual void removeFromHandheld(const std::string& key) = 0;
    virtual std::vector<Values> readOrganizer(e2e::SyncWorld& world) = 0;
    virtual std::vector<Values> readHandheld() = 0;
};

std::unique_ptr<ModelKind> tasksModel();
std::unique_ptr<ModelKind> appointmentsModel();
std::unique_ptr<ModelKind> contactsModel();
std::unique_ptr<ModelKind> notesModel();

// The organizer's Modified for a record a person made before the first run (a day ago) or
// has just edited (later than any pair a run stores now).
db::Value madeModified();
db::Value editedModified();

// Inserts a row, or updates the row `id`, with these columns.
std::int64_t writeRow(e2e::SyncWorld& world, const std::string& table,
                      const std::vector<std::pair<std::string, db::Value>>& columns,
                      std::int64_t id);

// A date column's value: NULL for the empty date.
db::Value dateValue(const std::string& text);
// A date column as the model writes it: "" when NULL; a zero or otherwise empty date that
// is not NULL reads as "0.0", which no side should ever store.
std::string readDate(db::Query& row, const std::string& column);

// The handheld's date as the model writes it: "" for no date.
std::string handheldDate(DateTime value);

// A task's or appointment's description: "notes" and "format". In the organizer a person
// writes two formatted paragraphs at times; on the handheld, plain text.
void setDescription(Random& random, Values& values, Side side);
// The Description column for "notes" and "format": NULL when there are no notes.
db::Value descriptionColumn(const Values& values);
// The text and format of a row's Description into `text` and `format`, "" and "plain" when
// it is empty.
void readDescription(db::Query& row, std::string& text, std::string& format);

// The id of the row of `sql` (selecting ID and a label column) whose label has `key`.
std::int64_t organizerIdOf(e2e::SyncWorld& world, const std::string& sql,
                           const std::string& labelColumn, const std::string& key);
// The bytes of a handheld file; none when it cannot be read.
std::vector<std::uint8_t> handheldFile(const std::u16string& path);

// Every row of `sql`, read by `readRow`.
template <typename ReadRow>
std::vector<Values> readRows(e2e::SyncWorld& world, const std::string& sql, ReadRow readRow) {
    std::vector<Values> items;
    for (auto row = world.select(sql); !row->eof(); row->next()) {
        items.push_back(readRow(*row));
    }
    return items;
}

// Deletes the handheld item of a folder whose label property has `key`.
void deleteHandheldItem(int folder, const std::string& property, const std::string& key);
// The OID of the handheld item of a folder whose label property has `key`.
std::int32_t handheldOidOf(e2e::SyncWorld::Store& store, int folder, const std::string& property,
                           const std::string& key);

}  // namespace model
