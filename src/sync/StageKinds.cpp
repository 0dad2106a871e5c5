#include "sync/StageKinds.h"

#include <utility>

#include "convert/AppointmentDocument.h"
#include "devicelink/DeviceLoaders.h"
#include "devicelink/DeviceSenders.h"
#include "sync/Equivalence.h"

NotesKind::NotesKind(KindContext context, NotesStore& store, richink::InkConverter& ink,
                     std::string notesFolder)
    : context_(context), store_(store), ink_(ink), notesFolder_(std::move(notesFolder)) {}

std::optional<RecordList<xNoteData>> NotesKind::loadDevice() {
    return LoadDeviceNotes(context_.link, context_.xml, context_.progress(), ink_, notesFolder_);
}
RecordList<xNoteData> NotesKind::loadOrganizer() {
    return store_.LoadOrganizerNotes(context_.progress());
}
bool NotesKind::equivalent(xNoteData& organizerRecord, xNoteData& deviceItem) {
    return store_.NotesMatch(organizerRecord, deviceItem);
}
void NotesKind::save(xNoteData& item, db::Query& query) {
    store_.SaveNoteRow(item, query);
}
void NotesKind::deleteRows(std::span<const std::int32_t> ids) {
    store_.DeleteNoteRows(ids);
}
void NotesKind::send(xNoteData& record) {
    sendNote(context_.link, context_.xml, record, ink_);
}

TasksKind::TasksKind(KindContext context, TasksStore& store) : context_(context), store_(store) {}

std::optional<RecordList<xTaskData>> TasksKind::loadDevice() {
    return LoadDeviceTasks(context_.link, context_.xml, context_.progress());
}
RecordList<xTaskData> TasksKind::loadOrganizer() {
    return store_.LoadOrganizerTasks(context_.progress());
}
bool TasksKind::equivalent(xTaskData& organizerRecord, xTaskData& deviceItem) {
    return sameTask(organizerRecord, deviceItem);
}
void TasksKind::save(xTaskData& item, db::Query& query) {
    store_.SaveTaskRow(item, query);
}
void TasksKind::deleteRows(std::span<const std::int32_t> ids) {
    store_.DeleteTaskRows(ids);
}
void TasksKind::send(xTaskData& record) {
    sendTask(context_.link, context_.xml, record);
}

CalendarKind::CalendarKind(KindContext context, CalendarStore& store)
    : context_(context), store_(store) {}

std::optional<RecordList<xAppointmentData>> CalendarKind::loadDevice() {
    return LoadDeviceAppointments(context_.link, context_.xml, context_.progress());
}
RecordList<xAppointmentData> CalendarKind::loadOrganizer() {
    return store_.LoadOrganizerAppointments(context_.progress());
}
bool CalendarKind::equivalent(xAppointmentData& organizerRecord, xAppointmentData& deviceItem) {
    return appointmentsEquivalent(organizerRecord, deviceItem);
}
void CalendarKind::save(xAppointmentData& item, db::Query& query) {
    store_.SaveAppointmentRow(item, query, &context_.database.q_apps_tmp);
}
void CalendarKind::deleteRows(std::span<const std::int32_t> ids) {
    store_.DeleteAppointmentRows(ids);
}
void CalendarKind::send(xAppointmentData& record) {
    sendAppointment(context_.link, context_.xml, record);
}

ContactsKind::ContactsKind(KindContext context, ContactsStore& store, const FieldMap& fieldMap)
    : context_(context), store_(store), fieldMap_(fieldMap) {}

std::optional<RecordList<xAddrBookData>> ContactsKind::loadDevice() {
    return LoadDeviceContacts(context_.link, context_.xml, context_.progress(),
                              [this](xAddrBookData& contact, std::int32_t rno,
                                     std::string_view fieldName, std::string_view valueText) {
                                  store_.AddDeviceField(contact, rno, fieldName, valueText);
                              });
}
RecordList<xAddrBookData> ContactsKind::loadOrganizer() {
    return store_.LoadOrganizerContacts(context_.progress());
}
bool ContactsKind::equivalent(xAddrBookData& organizerRecord, xAddrBookData& deviceItem) {
    return sameContact(organizerRecord, deviceItem);
}
void ContactsKind::save(xAddrBookData& item, db::Query& query) {
    store_.SaveContactRow(&item, query, context_.database.q_ab_fields);
}
void ContactsKind::deleteRows(std::span<const std::int32_t> ids) {
    store_.DeleteContactRows(ids);
}
void ContactsKind::send(xAddrBookData& record) {
    sendContact(
        context_.link, context_.xml, record,
        [this](std::string_view fieldName) { return fieldMap_.isSelected(fieldName); },
        context_.reporter.boxes);
}
