/*
 * Each kind passes the stage's calls on to its own organizer store and to the handheld functions
 * for its record type, handing them the link, document manager and progress channels held in its
 * copy of the run's context. A stage asks a kind whether it can run, loads both sides, compares
 * records, then saves, deletes or sends. Some calls leave state for later ones: openForWriting
 * must come before save, and a notes load records the names that a later notes send uses. Load and
 * send results go back to the caller, and nothing here retries a failed call.
 */
#include "sync/StageKinds.h"

#include <utility>

#include "convert/Travel.h"
#include "devicelink/DeviceLoaders.h"
#include "devicelink/SeriesReadBack.h"
#include "sync/Equivalence.h"
#include "sync/RecordFields.h"

// names_ is built from the member notesFolder_, because the parameter has already been moved from
// by then. This relies on notesFolder_ being declared before names_ in the class, since members
// are initialized in declaration order.
NotesKind::NotesKind(KindContext context, NotesStore& store, RichTextConverter& richText,
                     richink::InkConverter& ink, std::string notesFolder)
    : context_(context),
      store_(store),
      richText_(richText),
      ink_(ink),
      notesFolder_(std::move(notesFolder)),
      names_(notesFolder_) {}

std::optional<std::string> NotesKind::cannotRun() {
    if (ink_.available())
        return std::nullopt;
    // The std::string around the library name makes the joins string concatenation; two plain
    // literals or pointers could not be added.
    return "Notes are not synchronized: the ink converter (" + std::string(kRichInkLibraryName) +
           ") cannot be loaded";
}
std::optional<DeviceItems<xNoteData>> NotesKind::loadDevice() {
    auto loaded =
        LoadDeviceNotes(context_.link, context_.xml, context_.progress(), ink_, notesFolder_);
    // The titles and OIDs of the notes already on the handheld go into names_, the same object
    // send hands to sendNote, so the load has to come before the first send. When the list could
    // not be had, names_ gains nothing and the empty optional is returned as it is.
    if (loaded) {
        for (const auto& note : loaded->records)
            names_.add(note->title, note->oid);
    }
    return loaded;
}
RecordList<xNoteData> NotesKind::loadOrganizer() {
    return store_.LoadOrganizerNotes(context_.progress());
}
std::optional<ReadStamp> NotesKind::currentRow(std::int32_t recId) {
    return store_.CurrentStamp(recId);
}
std::optional<std::string> NotesKind::whyCannotTravel(xNoteData& record) {
    // The leading :: picks the free function. Without it the name would find this member first and
    // the call would recurse without end.
    return ::whyCannotTravel(record);
}
bool NotesKind::equivalent(xNoteData& organizerRecord, xNoteData& deviceItem) {
    return NotesMatch(organizerRecord, deviceItem, richText_);
}
void NotesKind::openForWriting() {
    // The store owns the query and only its address is kept. Until this has run writing_ is null,
    // and save dereferences it without a check.
    writing_ = &store_.OpenForWriting();
}
void NotesKind::save(xNoteData& item) {
    store_.SaveNoteRow(item, *writing_);
}
void NotesKind::deleteRows(std::span<const std::int32_t> ids) {
    store_.DeleteNoteRows(ids);
}
std::vector<bool> NotesKind::send(std::span<xNoteData* const> records) {
    std::vector<bool> stored;
    stored.reserve(records.size());
    // A note that is not stored does not stop the ones after it, and the answers keep the order of
    // the records: if the second of three fails, the result is true, false, true.
    for (xNoteData* note : records)
        stored.push_back(sendNote(context_.link, context_.xml, *note, ink_, names_));
    return stored;
}

// The clock is read once, here, so two comparisons made minutes apart in a long run still use the
// same moment. now_ reads it through context_, which therefore has to stay declared before it.
TasksKind::TasksKind(KindContext context, TasksStore& store)
    : context_(context), store_(store), now_(context_.clock()) {}

std::optional<DeviceItems<xTaskData>> TasksKind::loadDevice() {
    return LoadDeviceTasks(context_.link, context_.xml, context_.progress());
}
RecordList<xTaskData> TasksKind::loadOrganizer() {
    return store_.LoadOrganizerTasks(context_.progress());
}
std::optional<ReadStamp> TasksKind::currentRow(std::int32_t recId) {
    return store_.CurrentStamp(recId);
}
std::optional<std::string> TasksKind::whyCannotTravel(xTaskData& record) {
    return ::whyCannotTravel(record);
}
std::optional<std::string> TasksKind::whyCannotSend(xTaskData& record) {
    return seriesReadBackProblem(context_.xml, record);
}
bool TasksKind::equivalent(xTaskData& organizerRecord, xTaskData& deviceItem) {
    return sameTask(organizerRecord, deviceItem, now_);
}
void TasksKind::openForWriting() {
    writing_ = &store_.OpenForWriting();
}
void TasksKind::save(xTaskData& item) {
    store_.SaveTaskRow(item, *writing_);
}
void TasksKind::deleteRows(std::span<const std::int32_t> ids) {
    store_.DeleteTaskRows(ids);
}
std::vector<bool> TasksKind::send(std::span<xTaskData* const> records) {
    // writeBatches is a reference inside the copied context, so what one kind's send learns about
    // the handheld's write calls is seen by the other kinds built from the same context.
    return sendTasks(context_.link, context_.xml, records, context_.writeBatches);
}

CalendarKind::CalendarKind(KindContext context, CalendarStore& store)
    : context_(context), store_(store), now_(context_.clock()) {}

std::optional<DeviceItems<xAppointmentData>> CalendarKind::loadDevice() {
    return LoadDeviceAppointments(context_.link, context_.xml, context_.progress());
}
RecordList<xAppointmentData> CalendarKind::loadOrganizer() {
    return store_.LoadOrganizerAppointments(context_.progress());
}
std::optional<ReadStamp> CalendarKind::currentRow(std::int32_t recId) {
    return store_.CurrentStamp(recId);
}
std::optional<std::string> CalendarKind::whyCannotTravel(xAppointmentData& record) {
    return ::whyCannotTravel(record);
}
std::optional<std::string> CalendarKind::whyCannotSend(xAppointmentData& record) {
    return seriesReadBackProblem(context_.xml, record);
}
bool CalendarKind::equivalent(xAppointmentData& organizerRecord, xAppointmentData& deviceItem) {
    return appointmentsEquivalent(organizerRecord, deviceItem, now_);
}
void CalendarKind::openForWriting() {
    writing_ = &store_.OpenForWriting();
}
void CalendarKind::save(xAppointmentData& item) {
    // Besides the query opened for writing, the store is given the address of a second one that
    // belongs to the database, so the database must outlive this kind.
    store_.SaveAppointmentRow(item, *writing_, &context_.database.q_apps_tmp);
}
void CalendarKind::deleteRows(std::span<const std::int32_t> ids) {
    store_.DeleteAppointmentRows(ids);
}
std::vector<bool> CalendarKind::send(std::span<xAppointmentData* const> records) {
    return sendAppointments(context_.link, context_.xml, records, context_.writeBatches);
}

ContactsKind::ContactsKind(KindContext context, ContactsStore& store, const FieldMap& fieldMap)
    : context_(context), store_(store), fieldMap_(fieldMap) {}

std::optional<std::string> ContactsKind::cannotRun() {
    if (!fieldMap_.problem)
        return std::nullopt;
    return "Contacts are not synchronized: " + *fieldMap_.problem;
}
std::optional<DeviceItems<xAddrBookData>> ContactsKind::loadDevice() {
    // The ids must be resolved before the load starts, because the load calls back into the same
    // store for the field values it reads.
    store_.ResolveFieldIds();
    return LoadDeviceContacts(context_.link, context_.xml, context_.progress(),
                              [this](xAddrBookData& contact, std::int32_t rno,
                                     std::string_view fieldName, std::string_view valueText) {
                                  store_.AddDeviceField(contact, rno, fieldName, valueText);
                              });
}
RecordList<xAddrBookData> ContactsKind::loadOrganizer() {
    return store_.LoadOrganizerContacts(context_.progress());
}
std::optional<ReadStamp> ContactsKind::currentRow(std::int32_t recId) {
    return store_.CurrentStamp(recId);
}
std::optional<std::string> ContactsKind::whyCannotTravel(xAddrBookData& record) {
    return ::whyCannotTravel(record);
}
bool ContactsKind::equivalent(xAddrBookData& organizerRecord, xAddrBookData& deviceItem) {
    return sameContact(organizerRecord, deviceItem);
}
void ContactsKind::openForWriting() {
    writing_ = &store_.OpenForWriting();
}
void ContactsKind::save(xAddrBookData& item) {
    store_.SaveContactRow(&item, *writing_, context_.database.q_ab_fields);
}
void ContactsKind::deleteRows(std::span<const std::int32_t> ids) {
    store_.DeleteContactRows(ids);
}
std::vector<bool> ContactsKind::send(std::span<xAddrBookData* const> records) {
    // The field map is asked while the records are being sent, through a reference, so it must
    // live as long as this kind.
    return sendContacts(
        context_.link, context_.xml, records,
        [this](std::string_view fieldName) { return fieldMap_.isSelected(fieldName); },
        context_.reporter.boxes, context_.writeBatches);
}

std::vector<FieldChange> NotesKind::changes(const xNoteData& before, const xNoteData& after) {
    // The converter is the one equivalent uses, so the listed changes and the equivalence test
    // read note bodies by the same means.
    return fieldChanges(before, after, richText_);
}

std::vector<FieldChange> TasksKind::changes(const xTaskData& before, const xTaskData& after) {
    return fieldChanges(before, after);
}

std::vector<FieldChange> CalendarKind::changes(const xAppointmentData& before,
                                               const xAppointmentData& after) {
    return fieldChanges(before, after);
}

std::vector<FieldChange> ContactsKind::changes(const xAddrBookData& before,
                                               const xAddrBookData& after) {
    return fieldChanges(before, after, fieldMap_);
}
