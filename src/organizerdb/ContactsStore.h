#pragma once
// The organizer's contacts: a row of `contacts` plus one row of `ContactsFields` per value,
// each pointing at its definition in the field catalogue `contactsfieldslist`. Only the
// fields chosen in the field map take part. Writing a contact also works out again what
// the organizer derives from its fields: the title, the has-phone, has-e-mail and
// has-internet flags, the order of the field rows and the next birthday or anniversary
// reminder.
//
// Errors of the database layer and of date conversion are not caught here; they end the
// caller's run.

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "common/Clock.h"
#include "common/DateTime.h"
#include "convert/ContactDocument.h"
#include "convert/ContactFieldTypes.h"
#include "convert/Records.h"
#include "organizerdb/FieldMap.h"
#include "organizerdb/LoadProgress.h"
#include "organizerdb/OrganizerDatabase.h"
#include "organizerdb/ReminderDefaults.h"
#include "organizerdb/RichTextConverter.h"

// What new contact rows and reminders take from the organizer's preferences.
struct ContactPreferences {
    ReminderDefaults defaults;
    common::DateTime birthdayReminderTime = 0;  // time of day of a birthday reminder
};

class ContactsStore {
public:
    ContactsStore(OrganizerDatabase& database, FieldMap& fieldMap, RichTextConverter& converter,
                  ContactPreferences preferences, common::Clock clock = common::localNow);

    // Gives every chosen field the id of its catalogue definition (`def` 'Y'), or -1. Run at
    // the start of each handheld load, it also has AddDeviceField read the catalogue afresh.
    void ResolveFieldIds();

    // Every contact row, in the order of `q_addrbook`, which is opened afresh on them, with
    // its chosen fields: the same contacts and fields ReadContactRow gives row by row, read
    // with one query for the fields of all of them. A contact carries the fields the
    // handheld can hold: of each chosen field the row it travels in, when that row holds a
    // value. Each record carries the stamp of its row and all its field rows (RowStamp.h).
    RecordList<xAddrBookData> LoadOrganizerContacts(LoadProgress progress);

    // The stamp of the contact row of `id` as it is now, read as the loader reads it, field
    // rows included; none when there is no such row among the rows the loader reads.
    std::optional<ReadStamp> CurrentStamp(std::int32_t id);

    // The contact in `query`'s current row, its fields read through `aux`; null when
    // `query` is not open.
    std::unique_ptr<xAddrBookData> ReadContactRow(db::Query& query, db::Query& aux);

    // Writes the contact into the row of its `recId`, or into a new row when there is none,
    // and sets `recId`. The contact stands for the whole handheld contact, as far as the
    // handheld holds it: an empty birthday and empty notes empty the organizer's (NULL); each
    // chosen field goes into the row it travels in (see HeldFieldPicker), by that row's own
    // type, or into a new row; a field it lacks or holds empty empties that row's value only.
    // Further rows of a field, and rows of a type their field's element cannot carry, keep
    // their values. The has-flags follow every row the contact then holds.
    // A description whose text is unchanged keeps its formatting. `query` is open on all
    // contacts. Returns the row's id, or 0 when `contact` is null.
    std::int32_t SaveContactRow(xAddrBookData* contact, db::Query& query, db::Query& aux);

    // Opens the store's query on the rows its writer writes over and answers it: the query a
    // stage writes its records through, opened once before the first of them.
    db::Query& OpenForWriting();

    // The day of the next reminder of the contact in `query`'s current row, or the empty
    // date when it has no birthday and no anniversary.
    common::DateTime NextContactReminder(db::Query& query, db::Query& aux);

    // Adds a chosen field of a handheld contact, typed from the catalogue (any definition
    // of that name: of several, the lowest id; names compared as the engine's NOCASE does).
    // A date-typed value is read in the short date format; a blank one is the empty date. A
    // text field the catalogue types as a date gets no value: no organizer row can take it.
    // The catalogue is read once, at the first field after ResolveFieldIds, and looked up
    // in memory for every field after it: it is not written while the handheld is read.
    void AddDeviceField(xAddrBookData& contact, std::int32_t rno, std::string_view fieldName,
                        std::string_view valueText);

    // Deletes these contacts and their attachments; `q_addrbook` is left closed.
    void DeleteContactRows(std::span<const std::int32_t> ids);

private:
    // What writing the fields of a contact gave: the text of its title fields and which
    // kinds of address its rows hold afterwards.
    struct WrittenFields {
        std::string title;
        bool phone = false;
        bool email = false;
        bool internet = false;

        void mark(ContactAddressFlag flag) {
            phone = phone || flag == ContactAddressFlag::Phone;
            email = email || flag == ContactAddressFlag::Email;
            internet = internet || flag == ContactAddressFlag::Internet;
        }
    };

    // A catalogue definition as AddDeviceField takes it.
    struct CatalogueEntry {
        std::int32_t fieldType = 0;
        std::int32_t id = 0;
    };
    // The fields of one contact, the rows its fields travel in, and the contact that took
    // them first.
    struct OwnedFields {
        RecordList<xAddrBookField> fields;
        HeldFieldPicker picker;
        const xAddrBookData* takenBy = nullptr;
        std::uint64_t rowsHash = 0;  // every field row read for it, chosen or not
    };

    std::unique_ptr<xAddrBookData> readContact(const db::Query& query);
    std::unique_ptr<xAddrBookField> readField(const db::Query& fields, HeldFieldPicker& picker);
    // Whether the handheld's copy of the field is of a kind its element carries: the
    // handheld's fields are typed from the catalogue, as AddDeviceField types them.
    bool deviceHolds(std::string_view fieldName);
    std::unordered_map<std::int64_t, OwnedFields> readFieldsOfAll();
    const CatalogueEntry* catalogueEntry(std::string_view organizerName);
    void writeNewContactDefaults(db::Query& query);
    WrittenFields writeFields(const xAddrBookData& contact, std::int64_t id, db::Query& aux);

    OrganizerDatabase& database_;
    FieldMap& fieldMap_;
    RichTextConverter& converter_;
    ContactPreferences preferences_;
    common::Clock clock_;
    // The catalogue by name key (see catalogueKey in the source), the lowest id of a name.
    std::optional<std::unordered_map<std::string, CatalogueEntry>> catalogue_;
};

// The day on which to remind, `lead` days ahead, of the next yearly return of `date` on or
// after `today` (midnight): that return less `lead`, but never before today. 29 February
// falls on 1 March in years that are not leap years.
common::DateTime NextDate(common::DateTime date, std::int64_t lead, common::DateTime today);
