#include "organizerdb/ContactsStore.h"

#include <algorithm>
#include <map>
#include <optional>
#include <string>
#include <unordered_set>
#include <utility>
#include <vector>

#include "common/AsciiCase.h"
#include "common/Trim.h"
#include "convert/ContactDocument.h"
#include "convert/ContactFieldTypes.h"
#include "organizerdb/DateColumn.h"
#include "organizerdb/DescriptionText.h"
#include "organizerdb/IdList.h"
#include "organizerdb/KindStatements.h"
#include "organizerdb/OwnerId.h"
#include "organizerdb/RowStamp.h"
#include "organizerdb/StoreQueries.h"

namespace {

// The field rows of contacts, joined to their definitions, for one contact (?1) and for all
// of them. Both give a contact's rows in the same order: by Rno, then by row id. Rows without
// any value are read too: the first row of a field is the one the field travels in even when
// it was emptied (see HeldFieldPicker), and only its place counts then.
const std::string kFieldRows =
    "select ContactsFieldsList.ID as ID, ContactsFieldsList.FieldName as FieldName, "
    "ContactsFields.ID as FieldRowID, ContactsFields.FieldID as FieldID, "
    "ContactsFields.OwnerID as OwnerID, ContactsFields.Rno as Rno, "
    "ContactsFields.FieldType as FieldType, ContactsFields.ContentsMemo as ContentsMemo, "
    "ContactsFields.ContentsString as ContentsString, "
    "ContactsFields.ContentsDate as ContentsDate, "
    "not (ContactsFields.ContentsMemo is null and ContactsFields.ContentsString is null "
    "and ContactsFields.ContentsDate is null) as HasContents "
    "from ContactsFields, ContactsFieldsList "
    "where ContactsFields.Deleted is null "
    "and ContactsFields.FieldID = ContactsFieldsList.ID ";
const std::string kFieldsOfContact =
    kFieldRows + "and ContactsFields.OwnerID = ?1 order by ContactsFields.Rno, ContactsFields.ID";
const std::string kFieldsOfAllContacts =
    kFieldRows + "order by ContactsFields.OwnerID, ContactsFields.Rno, ContactsFields.ID";

constexpr RecordKind kKind = RecordKind::Contacts;

// Every definition of the catalogue, the lowest id of a name first.
constexpr const char* kCatalogue =
    "select FieldName, FieldType, ID from contactsfieldslist order by ID";

// The key under which `FieldName = ?1 collate nocase` finds a name: the engine's NOCASE
// folds the ASCII letters only, compares no further than the first NUL of the two texts,
// and then tells texts of different lengths apart. So two names match exactly when their
// lengths are equal and their folded texts up to and including the first NUL are.
std::string catalogueKey(std::string_view name) {
    const std::size_t nul = name.find('\0');
    const std::string_view compared =
        nul == std::string_view::npos ? name : name.substr(0, nul + 1);
    return std::to_string(name.size()) + ":" + common::foldedCase(compared);
}

std::string trimmed(std::string_view text) {
    return std::string(common::trimmed(text));
}

// A text value as a column takes it: an empty text is no value.
db::Value textOrNull(std::string_view text) {
    return text.empty() ? db::Value{} : db::Value{std::string(text)};
}

bool isLeapYear(int year) {
    return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
}

// The return of month and day `of` in `year`; 29 February is 1 March in other years.
common::DateTime returnIn(const common::DateParts& of, int year) {
    common::DateParts parts{.year = year, .month = of.month, .day = of.day};
    if (of.month == 2 && of.day == 29 && !isLeapYear(year)) {
        parts.month = 3;
        parts.day = 1;
    }
    return common::encodeDateTime(parts);
}

// The content of the current field row as it shows in the contact's title. A text keeps its
// line breaks as they are, so that the title shows the name the person wrote.
std::string titlePartOf(const db::Query& fields) {
    const ContactFieldType type =
        contactFieldType(static_cast<std::int32_t>(fields.integer("FieldType")));
    switch (type.kind) {
        case ContactValueKind::Memo:
        case ContactValueKind::Text:
            return trimmed(fields.text(type.column));
        case ContactValueKind::Date:
            return common::formatShortDate(fields.real(type.column));
        case ContactValueKind::None:
            break;
    }
    return {};
}

// The has-flag that the current field row sets: a text of a flagged type that is not blank.
ContactAddressFlag flagOf(const db::Query& fields) {
    const ContactFieldType type =
        contactFieldType(static_cast<std::int32_t>(fields.integer("FieldType")));
    if (type.kind != ContactValueKind::Text || trimmed(fields.text(type.column)).empty())
        return ContactAddressFlag::None;
    return type.flag;
}

// The text the handheld holds for a field of a text element, whichever textual type the
// catalogue gave the field.
const std::string& heldText(const xAddrBookField& field) {
    return valueKindOf(field.fieldType) == ContactValueKind::Memo ? field.memoValue
                                                                  : field.stringValue;
}

// The type numbers of the dates that the contact's reminder counts, as an in-list.
std::string reminderDateTypes() {
    std::vector<std::int32_t> numbers;
    for (const ContactFieldType& type : kContactFieldTypes) {
        if (type.reminds)
            numbers.push_back(type.number);
    }
    return idList(numbers);
}

}  // namespace

common::DateTime NextDate(common::DateTime date, std::int64_t lead, common::DateTime today) {
    const auto of = common::decodeDateTime(date);
    auto year = common::decodeDateTime(today).year;
    auto next = returnIn(of, year);
    if (next < today)
        next = returnIn(of, ++year);
    // A return whose reminder day has passed is still reminded of, from today on; this
    // holds across the turn of the year as well.
    return std::max(next - static_cast<double>(lead), today);
}

ContactsStore::ContactsStore(OrganizerDatabase& database, FieldMap& fieldMap,
                             RichTextConverter& converter, ContactPreferences preferences,
                             common::Clock clock)
    : database_(database),
      fieldMap_(fieldMap),
      converter_(converter),
      preferences_(std::move(preferences)),
      clock_(std::move(clock)) {}

void ContactsStore::ResolveFieldIds() {
    catalogue_.reset();
    auto& query = database_.q_ab_fields;
    const auto remembered = query.text();
    for (auto& entry : fieldMap_.selected) {
        reopen(query,
               "select ID from contactsfieldslist where Def = 'Y' collate nocase "
               "and FieldName = ?1 collate nocase order by ID",
               {fieldMap_.OrganizerNameOf(entry.name)});
        entry.catalogueId = query.eof() ? -1 : static_cast<std::int32_t>(query.integer("ID"));
    }
    query.close();
    query.setText(remembered);
    query.setParameters({});
    // The query may not have been given a statement yet; then there is nothing to reopen.
    if (!remembered.empty())
        query.open();
}

RecordList<xAddrBookData> ContactsStore::LoadOrganizerContacts(LoadProgress progress) {
    RecordList<xAddrBookData> contacts;
    auto& query = database_.q_addrbook;
    reopen(query, std::string(kindStatements(kKind).load));
    auto fieldsByOwner = readFieldsOfAll();
    query.first();
    const auto count = query.recordCount();
    progress.start();
    for (std::size_t i = 0; i < count; ++i) {
        auto contact = readContact(query);
        contact->asRead = rowStampOf(query);
        const auto found = fieldsByOwner.find(query.integer("ID"));
        if (found != fieldsByOwner.end()) {
            OwnedFields& owned = found->second;
            contact->asRead.rowHash = combinedStamp(contact->asRead.rowHash, owned.rowsHash);
            if (owned.takenBy == nullptr) {
                contact->fields = std::move(owned.fields);
                owned.takenBy = contact.get();
            } else {
                // A contact listed twice gets its fields twice, as a query per row gives them.
                for (const auto& field : owned.takenBy->fields)
                    contact->fields.push_back(std::make_unique<xAddrBookField>(*field));
            }
        }
        contacts.push_back(std::move(contact));
        query.next();
        progress.after(i, count);
    }
    return contacts;
}

std::unordered_map<std::int64_t, ContactsStore::OwnedFields> ContactsStore::readFieldsOfAll() {
    std::unordered_map<std::int64_t, OwnedFields> byOwner;
    db::Query fields(database_.ADOConnection1);
    fields.setText(kFieldsOfAllContacts);
    fields.open();
    for (; !fields.eof(); fields.next()) {
        const std::optional<std::int64_t> owner = ownerIdOf(fields.value("OwnerID"));
        if (!owner)
            continue;
        OwnedFields& owned = byOwner[*owner];
        owned.rowsHash = combinedStamp(owned.rowsHash, fields.rowHash());
        if (auto field = readField(fields, owned.picker))
            owned.fields.push_back(std::move(field));
    }
    return byOwner;
}

std::optional<ReadStamp> ContactsStore::CurrentStamp(std::int32_t id) {
    db::Query row(database_.ADOConnection1);
    if (!openLoadedRow(row, kKind, id))
        return std::nullopt;
    ReadStamp stamp = rowStampOf(row);
    db::Query fields(database_.ADOConnection1);
    reopen(fields, kFieldsOfContact, {std::int64_t{id}});
    if (!fields.eof()) {
        std::uint64_t rows = 0;
        for (; !fields.eof(); fields.next())
            rows = combinedStamp(rows, fields.rowHash());
        stamp.rowHash = combinedStamp(stamp.rowHash, rows);
    }
    return stamp;
}

std::unique_ptr<xAddrBookData> ContactsStore::ReadContactRow(db::Query& query, db::Query& aux) {
    if (!query.isOpen())
        return nullptr;
    auto contact = readContact(query);
    reopen(aux, kFieldsOfContact, {query.integer("ID")});
    HeldFieldPicker picker;
    for (; !aux.eof(); aux.next()) {
        if (auto field = readField(aux, picker))
            contact->fields.push_back(std::move(field));
    }
    return contact;
}

// The contact of the current row without its fields.
std::unique_ptr<xAddrBookData> ContactsStore::readContact(const db::Query& query) {
    auto contact = std::make_unique<xAddrBookData>();
    contact->name = query.text("Title");
    contact->birthday = query.real("Birthday");
    const auto description = query.bytes("Description");
    if (!description.empty()) {
        setBuffer(contact->notes, contact->notesLength, converter_.DescriptionToText(description));
    }
    contact->recId = static_cast<std::int32_t>(query.integer("ID"));
    return contact;
}

// The field of the current row of a fields query (the rows of one contact in order, `picker`
// fresh for each contact), or null when it is not chosen, when the handheld cannot hold it
// (a further row of its field, a row whose own type holds a kind of value the field's element
// does not carry) or when the row holds no value. The row is read by its own type, whatever
// its catalogue definition says.
std::unique_ptr<xAddrBookField> ContactsStore::readField(const db::Query& fields,
                                                         HeldFieldPicker& picker) {
    auto name = fieldMap_.FieldNameOf(fields.text("FieldName"));
    if (!fieldMap_.isSelected(name))
        return nullptr;
    const auto typeNumber = static_cast<std::int32_t>(fields.integer("FieldType"));
    if (!deviceHolds(name) || !picker.take(name, valueKindOf(typeNumber)) ||
        fields.integer("HasContents") == 0)
        return nullptr;
    auto field = std::make_unique<xAddrBookField>();
    field->ownerId = static_cast<std::int32_t>(fields.integer("OwnerID"));
    field->rno = static_cast<std::int32_t>(fields.integer("Rno"));
    field->fieldName = std::move(name);
    field->fieldType = typeNumber;
    field->fieldId = static_cast<std::int32_t>(fields.integer("ID"));
    // Texts are taken as they are stored, line breaks and all: what the handheld sends
    // back must read as the same value.
    const ContactFieldType type = contactFieldType(field->fieldType);
    switch (type.kind) {
        case ContactValueKind::Memo:
            field->memoValue = fields.text(type.column);
            break;
        case ContactValueKind::Text:
            field->stringValue = fields.text(type.column);
            break;
        case ContactValueKind::Date:
            field->dateValue = fields.real(type.column);
            break;
        case ContactValueKind::None:
            break;
    }
    return field;
}

void ContactsStore::writeNewContactDefaults(db::Query& query) {
    const auto& defaults = preferences_.defaults;
    query.set("HasAttachment", "N");
    query.set("Remind_Check", "N");
    query.set("Remind_Before", std::int64_t{defaults.contactsReminderAmount});
    query.set("Remind_Before_Val", std::int64_t{defaults.contactsReminderUnit});
    query.set("Alarm_Action", "0");
    query.set("Play_Sound", defaults.contactsSoundOn ? "Y" : "N");
    query.set("Sound_File", defaults.contactsSoundFile);
    query.set("Modified", clock_());
    query.set("OwnerID", std::int64_t{0});
    query.set("Type", "1");
}

std::int32_t ContactsStore::SaveContactRow(xAddrBookData* contact, db::Query& query,
                                           db::Query& aux) {
    if (contact == nullptr)
        return 0;
    const bool isNew = !query.locate("ID", std::int64_t{contact->recId});
    if (isNew) {
        query.append();
        writeNewContactDefaults(query);
    } else {
        query.edit();
    }
    query.set("Title", contact->name);
    query.set("Alarm_Action", "0");
    // The contact stands for the whole handheld contact: a birthday or notes it lacks were
    // emptied there and are emptied here.
    query.set("Birthday", dateOrNull(contact->birthday));
    if (isNew && !common::isEmptyDate(contact->birthday))
        query.set("Remind_Check", "Y");
    writeDescriptionText(query, "Description", !isNew, bufferText(contact->notes), converter_);
    query.post();
    const auto id = query.integer("ID");

    // Run even without fields: the chosen fields the handheld no longer holds are emptied.
    const WrittenFields written = writeFields(*contact, id, aux);

    query.edit();
    const auto title = trimmed(written.title);
    query.set("Title", title.empty() ? contact->name : title);
    query.set("HasPhone", written.phone ? "Y" : "N");
    query.set("HasEmail", written.email ? "Y" : "N");
    query.set("HasInternet", written.internet ? "Y" : "N");
    query.post();

    if (common::equalsIgnoringCase(query.text("Remind_Check"), "Y")) {
        const auto day = NextContactReminder(query, aux);
        query.edit();
        // A contact without any date to remind of gets no reminder at all rather than one
        // on the empty date.
        query.set("Remind", common::isEmptyDate(day)
                                ? db::Value{}
                                : db::Value{day + preferences_.birthdayReminderTime});
        query.post();
    }
    contact->recId = static_cast<std::int32_t>(id);
    return contact->recId;
}

ContactsStore::WrittenFields ContactsStore::writeFields(const xAddrBookData& contact,
                                                        std::int64_t id, db::Query& aux) {
    reopen(aux,
           "select FieldID from ContactsFields where Deleted is null and OwnerID = ?1 "
           "and AsTitle = '1' order by Rno, ID",
           {id});
    std::string titleIds;
    for (; !aux.eof(); aux.next())
        titleIds += "," + std::to_string(aux.integer("FieldID")) + ",";

    std::unordered_set<std::int64_t> selectedIds;
    for (const auto& entry : fieldMap_.selected) {
        if (entry.catalogueId != -1)
            selectedIds.insert(entry.catalogueId);
    }

    // The row each field travels in, picked as the loader picks it. No other row is written:
    // the rows the handheld cannot hold keep their values.
    struct TravellingRow {
        std::int64_t rowId = 0;
        std::int64_t fieldId = 0;
        std::int32_t fieldType = 0;
        bool written = false;
    };
    std::map<std::string, TravellingRow> travelling;  // by the field name, folded
    reopen(aux, kFieldsOfContact, {id});
    HeldFieldPicker picker;
    for (; !aux.eof(); aux.next()) {
        const auto name = fieldMap_.FieldNameOf(aux.text("FieldName"));
        const auto type = static_cast<std::int32_t>(aux.integer("FieldType"));
        if (fieldMap_.isSelected(name) && deviceHolds(name) && picker.take(name, valueKindOf(type)))
            travelling[common::foldedCase(name)] = {aux.integer("FieldRowID"),
                                                    aux.integer("FieldID"), type};
    }

    const std::string allRows =
        "select * from ContactsFields where Deleted is null and OwnerID = ?1 order by Rno, ID";
    reopen(aux, allRows, {id});
    // New rows go after every existing one until all are numbered afresh below.
    std::int64_t nextRno = 9999;
    int titleCount = 0;
    for (const xAddrBookField* field : heldFields(contact)) {
        // A row keeps its type: an anniversary stays a date that the reminder counts, and a
        // row the organizer holds as a memo where its catalogue says a telephone number
        // takes the text as a memo.
        std::int32_t rowType = field->fieldType;
        std::int64_t fieldId = field->fieldId;
        const auto found = travelling.find(common::foldedCase(field->fieldName));
        if (found != travelling.end() && aux.locate("ID", found->second.rowId)) {
            found->second.written = true;
            rowType = found->second.fieldType;
            fieldId = found->second.fieldId;
            aux.edit();
        } else {
            aux.append();
            aux.set("OwnerID", id);
            aux.set("Rno", nextRno++);
            aux.set("FieldType", std::int64_t{field->fieldType});
            aux.set("FieldID", std::int64_t{field->fieldId});
        }
        // Values are written as they came, and an empty one empties the field.
        const ContactFieldType type = contactFieldType(rowType);
        switch (type.kind) {
            case ContactValueKind::Memo:
            case ContactValueKind::Text:
                aux.set(type.column, textOrNull(heldText(*field)));
                break;
            case ContactValueKind::Date:
                aux.set(type.column, dateOrNull(field->dateValue));
                break;
            case ContactValueKind::None:
                break;
        }
        if (titleIds.find("," + std::to_string(fieldId) + ",") != std::string::npos) {
            aux.set("AsTitle", "1");
            ++titleCount;
        }
        aux.post();
    }

    // A field the handheld no longer holds was emptied there: the row it travelled in is
    // emptied here, and that row alone. As the organizer's own definitions of the chosen
    // fields only are emptied, nothing is when none of them is known.
    for (const auto& [name, row] : travelling) {
        if (row.written || !selectedIds.contains(row.fieldId) || !aux.locate("ID", row.rowId))
            continue;
        aux.edit();
        aux.set(contactFieldType(row.fieldType).column, db::Value{});
        aux.post();
    }

    // The order stays; the rows are numbered from 0 again. The title and the has-flags come
    // from every row the contact holds now, the ones the handheld cannot hold among them.
    reopen(aux, allRows, {id});
    std::int64_t rno = 0;
    WrittenFields written;
    for (; !aux.eof(); aux.next(), ++rno) {
        written.mark(flagOf(aux));
        if (titleCount != 0 && aux.text("AsTitle") == "1")
            written.title += titlePartOf(aux) + " ";
        if (aux.value("Rno") != db::Value{rno}) {
            aux.edit();
            aux.set("Rno", rno);
            aux.post();
        }
    }
    aux.close();
    return written;
}

bool ContactsStore::deviceHolds(std::string_view fieldName) {
    const CatalogueEntry* entry = catalogueEntry(fieldMap_.OrganizerNameOf(fieldName));
    return holdsKind(heldValueOf(fieldName), valueKindOf(entry ? entry->fieldType : 0));
}

db::Query& ContactsStore::OpenForWriting() {
    db::Query& query = database_.q_addrbook;
    reopen(query, std::string(kindStatements(kKind).write));
    return query;
}

common::DateTime ContactsStore::NextContactReminder(db::Query& query, db::Query& aux) {
    std::int64_t lead = query.integer("Remind_Before");
    if (query.integer("Remind_Before_Val") == 1)
        lead *= 7;
    const auto today = common::dateOnly(clock_());

    common::DateTime best = 0;
    if (!query.isNull("Birthday")) {
        best = common::dateOnly(NextDate(query.real("Birthday"), lead, today));
    }
    reopen(aux,
           "select ContentsDate from ContactsFields where OwnerID = ?1 and FieldType in (" +
               reminderDateTypes() + ") and ContentsDate is not null",
           {query.integer("ID")});
    for (; !aux.eof(); aux.next()) {
        const auto day = NextDate(aux.real("ContentsDate"), lead, today);
        if (common::isEmptyDate(best) || day < best)
            best = common::dateOnly(day);
    }
    aux.close();
    return best;
}

void ContactsStore::AddDeviceField(xAddrBookData& contact, std::int32_t rno,
                                   std::string_view fieldName, std::string_view valueText) {
    if (!fieldMap_.isSelected(fieldName))
        return;
    const CatalogueEntry* entry = catalogueEntry(fieldMap_.OrganizerNameOf(fieldName));

    auto field = std::make_unique<xAddrBookField>();
    if (entry != nullptr) {
        field->fieldType = entry->fieldType;
        field->fieldId = entry->id;
    }
    field->ownerId = contact.recId;
    field->rno = rno;
    field->fieldName = std::string(fieldName);
    switch (valueKindOf(field->fieldType)) {
        case ContactValueKind::Memo:
            field->memoValue = std::string(valueText);
            break;
        case ContactValueKind::Text:
            field->stringValue = std::string(valueText);
            break;
        case ContactValueKind::Date:
            // A text the catalogue types as a date is no date: the organizer cannot hold the
            // field (see deviceHolds), which then carries no value and takes no part, rather
            // than failing the contact. The handheld sends an empty date as blank text.
            if (heldValueOf(fieldName) == HeldValue::Text)
                break;
            field->dateValue = trimmed(valueText).empty() ? 0.0 : common::parseShortDate(valueText);
            break;
        case ContactValueKind::None:
            break;
    }
    contact.fields.push_back(std::move(field));
}

// What `select FieldType, ID from contactsfieldslist where FieldName = ?1 collate nocase
// order by ID` gives first, or null when it gives no row. Only a text equals a bound text.
const ContactsStore::CatalogueEntry* ContactsStore::catalogueEntry(std::string_view organizerName) {
    if (!catalogue_) {
        std::unordered_map<std::string, CatalogueEntry> read;
        db::Query query(database_.ADOConnection1);
        query.setText(kCatalogue);
        query.open();
        for (; !query.eof(); query.next()) {
            const db::Value name = query.value("FieldName");
            if (const auto* text = std::get_if<std::string>(&name)) {
                // The rows come by id: the first of a name is the lowest.
                read.try_emplace(
                    catalogueKey(*text),
                    CatalogueEntry{static_cast<std::int32_t>(query.integer("FieldType")),
                                   static_cast<std::int32_t>(query.integer("ID"))});
            }
        }
        catalogue_ = std::move(read);
    }
    const auto found = catalogue_->find(catalogueKey(organizerName));
    return found == catalogue_->end() ? nullptr : &found->second;
}

void ContactsStore::DeleteContactRows(std::span<const std::int32_t> ids) {
    if (ids.empty())
        return;
    const std::string list = idList(ids);
    auto& query = database_.q_addrbook;
    execute(query, withIds(kindStatements(kKind).deleteRows, list));
    execute(query, deleteAttachmentsStatement(kKind, list));
}
