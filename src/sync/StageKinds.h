#pragma once
// The four kinds of data as a stage sees them: each ties the kind's loaders, equivalence
// test, organizer writer and delete operation, and handheld send operation together.

#include <optional>
#include <string>

#include "cebridge/xml/XMLMgr.h"
#include "common/Clock.h"
#include "devicelink/DeviceLink.h"
#include "devicelink/DeviceSenders.h"
#include "organizerdb/CalendarStore.h"
#include "organizerdb/ContactsStore.h"
#include "organizerdb/FieldMap.h"
#include "organizerdb/NotesStore.h"
#include "organizerdb/OrganizerDatabase.h"
#include "organizerdb/TasksStore.h"
#include "platform/richink/InkConverter.h"
#include "platform/win/Reporting.h"
#include "sync/StageKind.h"

// What every kind reaches: the handheld, the run's document manager, the database, the
// channels it reports through, and the run's clock.
struct KindContext {
    DeviceLink& link;
    CXMLMgr& xml;
    OrganizerDatabase& database;
    win::Reporter reporter;
    common::Clock clock;
    // Whether the handheld takes many records per write call; an older one is then written
    // one record at a time for the rest of the run.
    DeviceWriteBatches& writeBatches;

    LoadProgress progress() const { return {reporter.bar, reporter.pump}; }
};

class NotesKind final : public StageKind<xNoteData> {
public:
    // `richText` reads note bodies as text for the equivalence test.
    NotesKind(KindContext context, NotesStore& store, RichTextConverter& richText,
              richink::InkConverter& ink, std::string notesFolder);

    RecordKind kind() const override { return RecordKind::Notes; }
    // Without the ink converter no body can cross: the notes stage does not run.
    std::optional<std::string> cannotRun() override;
    std::optional<DeviceItems<xNoteData>> loadDevice() override;
    RecordList<xNoteData> loadOrganizer() override;
    std::optional<ReadStamp> currentRow(std::int32_t recId) override;
    std::optional<std::string> whyCannotTravel(xNoteData& record) override;
    std::vector<FieldChange> changes(const xNoteData& before, const xNoteData& after) override;
    bool equivalent(xNoteData& organizerRecord, xNoteData& deviceItem) override;
    void openForWriting() override;
    void save(xNoteData& item) override;
    void deleteRows(std::span<const std::int32_t> ids) override;
    std::vector<bool> send(std::span<xNoteData* const> records) override;

private:
    KindContext context_;
    NotesStore& store_;
    RichTextConverter& richText_;
    richink::InkConverter& ink_;
    std::string notesFolder_;
    NoteNames names_;
    db::Query* writing_ = nullptr;
};

class TasksKind final : public StageKind<xTaskData> {
public:
    TasksKind(KindContext context, TasksStore& store);

    RecordKind kind() const override { return RecordKind::Tasks; }
    std::optional<DeviceItems<xTaskData>> loadDevice() override;
    RecordList<xTaskData> loadOrganizer() override;
    std::optional<ReadStamp> currentRow(std::int32_t recId) override;
    std::optional<std::string> whyCannotTravel(xTaskData& record) override;
    std::optional<std::string> whyCannotSend(xTaskData& record) override;
    std::vector<FieldChange> changes(const xTaskData& before, const xTaskData& after) override;
    bool equivalent(xTaskData& organizerRecord, xTaskData& deviceItem) override;
    void openForWriting() override;
    void save(xTaskData& item) override;
    void deleteRows(std::span<const std::int32_t> ids) override;
    std::vector<bool> send(std::span<xTaskData* const> records) override;

private:
    KindContext context_;
    TasksStore& store_;
    common::DateTime now_;  // reminders are compared as at the start of the run
    db::Query* writing_ = nullptr;
};

class CalendarKind final : public StageKind<xAppointmentData> {
public:
    CalendarKind(KindContext context, CalendarStore& store);

    RecordKind kind() const override { return RecordKind::Appointments; }
    std::optional<DeviceItems<xAppointmentData>> loadDevice() override;
    RecordList<xAppointmentData> loadOrganizer() override;
    std::optional<ReadStamp> currentRow(std::int32_t recId) override;
    std::optional<std::string> whyCannotTravel(xAppointmentData& record) override;
    std::optional<std::string> whyCannotSend(xAppointmentData& record) override;
    std::vector<FieldChange> changes(const xAppointmentData& before,
                                     const xAppointmentData& after) override;
    bool equivalent(xAppointmentData& organizerRecord, xAppointmentData& deviceItem) override;
    void openForWriting() override;
    void save(xAppointmentData& item) override;
    void deleteRows(std::span<const std::int32_t> ids) override;
    std::vector<bool> send(std::span<xAppointmentData* const> records) override;

private:
    KindContext context_;
    CalendarStore& store_;
    common::DateTime now_;  // reminders are compared as at the start of the run
    db::Query* writing_ = nullptr;
};

class ContactsKind final : public StageKind<xAddrBookData> {
public:
    ContactsKind(KindContext context, ContactsStore& store, const FieldMap& fieldMap);

    RecordKind kind() const override { return RecordKind::Contacts; }
    // A field map that cannot be read would make nameless contacts: the stage does not run.
    std::optional<std::string> cannotRun() override;
    // Resolves the chosen fields' catalogue ids first, for this run.
    std::optional<DeviceItems<xAddrBookData>> loadDevice() override;
    RecordList<xAddrBookData> loadOrganizer() override;
    std::optional<ReadStamp> currentRow(std::int32_t recId) override;
    std::optional<std::string> whyCannotTravel(xAddrBookData& record) override;
    std::vector<FieldChange> changes(const xAddrBookData& before,
                                     const xAddrBookData& after) override;
    bool equivalent(xAddrBookData& organizerRecord, xAddrBookData& deviceItem) override;
    void openForWriting() override;
    void save(xAddrBookData& item) override;
    void deleteRows(std::span<const std::int32_t> ids) override;
    std::vector<bool> send(std::span<xAddrBookData* const> records) override;

private:
    KindContext context_;
    ContactsStore& store_;
    const FieldMap& fieldMap_;
    db::Query* writing_ = nullptr;
};
