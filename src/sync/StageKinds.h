#pragma once
// The four kinds of data as a stage sees them: each ties the kind's loaders, equivalence
// test, organizer writer and delete operation, and handheld send operation together.

#include <string>

#include "cebridge/xml/XMLMgr.h"
#include "devicelink/DeviceLink.h"
#include "organizerdb/CalendarStore.h"
#include "organizerdb/ContactsStore.h"
#include "organizerdb/FieldMap.h"
#include "organizerdb/NotesStore.h"
#include "organizerdb/OrganizerDatabase.h"
#include "organizerdb/TasksStore.h"
#include "platform/richink/InkConverter.h"
#include "platform/win/Reporting.h"
#include "sync/StageKind.h"

// What every kind reaches: the handheld, the run's document manager, the database and the
// channels it reports through.
struct KindContext {
    DeviceLink& link;
    CXMLMgr& xml;
    OrganizerDatabase& database;
    win::Reporter reporter;

    LoadProgress progress() const { return {reporter.bar, reporter.pump}; }
};

class NotesKind final : public StageKind<xNoteData> {
public:
    NotesKind(KindContext context, NotesStore& store, richink::InkConverter& ink,
              std::string notesFolder);

    RecordKind kind() const override { return RecordKind::Notes; }
    std::optional<RecordList<xNoteData>> loadDevice() override;
    RecordList<xNoteData> loadOrganizer() override;
    bool equivalent(xNoteData& organizerRecord, xNoteData& deviceItem) override;
    db::Query& workingQuery() override { return context_.database.q_notes; }
    std::string_view inboundStatement() const override {
        return "select * from notes where type='1'";
    }
    void save(xNoteData& item, db::Query& query) override;
    void deleteRows(std::span<const std::int32_t> ids) override;
    void send(xNoteData& record) override;

private:
    KindContext context_;
    NotesStore& store_;
    richink::InkConverter& ink_;
    std::string notesFolder_;
};

class TasksKind final : public StageKind<xTaskData> {
public:
    TasksKind(KindContext context, TasksStore& store);

    RecordKind kind() const override { return RecordKind::Tasks; }
    std::optional<RecordList<xTaskData>> loadDevice() override;
    RecordList<xTaskData> loadOrganizer() override;
    bool equivalent(xTaskData& organizerRecord, xTaskData& deviceItem) override;
    db::Query& workingQuery() override { return context_.database.q_tasks; }
    std::string_view inboundStatement() const override {
        return "select * from tasks where type='1'";
    }
    void save(xTaskData& item, db::Query& query) override;
    void deleteRows(std::span<const std::int32_t> ids) override;
    void send(xTaskData& record) override;

private:
    KindContext context_;
    TasksStore& store_;
};

class CalendarKind final : public StageKind<xAppointmentData> {
public:
    CalendarKind(KindContext context, CalendarStore& store);

    RecordKind kind() const override { return RecordKind::Appointments; }
    std::optional<RecordList<xAppointmentData>> loadDevice() override;
    RecordList<xAppointmentData> loadOrganizer() override;
    bool equivalent(xAppointmentData& organizerRecord, xAppointmentData& deviceItem) override;
    db::Query& workingQuery() override { return context_.database.q_apps; }
    std::string_view inboundStatement() const override {
        return "select * from calendar where deleted is null and type is null";
    }
    void save(xAppointmentData& item, db::Query& query) override;
    void deleteRows(std::span<const std::int32_t> ids) override;
    void send(xAppointmentData& record) override;

private:
    KindContext context_;
    CalendarStore& store_;
};

class ContactsKind final : public StageKind<xAddrBookData> {
public:
    ContactsKind(KindContext context, ContactsStore& store, const FieldMap& fieldMap);

    RecordKind kind() const override { return RecordKind::Contacts; }
    std::optional<RecordList<xAddrBookData>> loadDevice() override;
    RecordList<xAddrBookData> loadOrganizer() override;
    bool equivalent(xAddrBookData& organizerRecord, xAddrBookData& deviceItem) override;
    db::Query& workingQuery() override { return context_.database.q_addrbook; }
    std::string_view inboundStatement() const override { return "select * from contacts"; }
    void save(xAddrBookData& item, db::Query& query) override;
    void deleteRows(std::span<const std::int32_t> ids) override;
    void send(xAddrBookData& record) override;

private:
    KindContext context_;
    ContactsStore& store_;
    const FieldMap& fieldMap_;
};
