#pragma once
// The organizer's calendar: reading the rows of `calendar` into appointment records, writing
// appointment records back with the exception rows of a series and the attachments those
// rows share with their master, and deleting appointments with their attachments. A series
// is one master row; each changed or deleted occurrence is a further row pointing to it.
// Only the columns the synchronization carries are written; `deleted` and `modified` are
// never touched here.

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <unordered_map>
#include <vector>

#include "common/Clock.h"
#include "convert/Records.h"
#include "organizerdb/LoadProgress.h"
#include "organizerdb/OrganizerDatabase.h"
#include "organizerdb/ReminderDefaults.h"
#include "organizerdb/RichTextConverter.h"

class CalendarStore {
public:
    // `defaults` fill the reminder and sound columns of new rows. "Now" comes from `clock`.
    CalendarStore(OrganizerDatabase& database, RichTextConverter& converter,
                  ReminderDefaults defaults, common::Clock clock = common::localNow);

    // Every ordinary appointment and series master that is not deleted, with the exceptions
    // of each series. Leaves `q_apps` open on those rows. Each record carries the stamp of
    // its row and, for a series with exceptions, of its exception rows (RowStamp.h).
    RecordList<xAppointmentData> LoadOrganizerAppointments(LoadProgress progress);

    // The stamp of the appointment row of `id` as it is now, read as the loader reads it
    // (with its exception rows when it has exceptions); none when there is no such row among
    // the rows the loader reads.
    std::optional<ReadStamp> CurrentStamp(std::int32_t id);

    // The record of the query's current row; null when the query is not open. With `aux`,
    // the row's exception rows are read through it.
    std::unique_ptr<xAppointmentData> ReadAppointmentRow(const db::Query& query, db::Query* aux);

    // Writes `app` over the row of `query` whose id is `app.recId`, or into a new row when
    // there is none, replacing the old exception rows of a series by the record's exceptions
    // (written through `aux`). Sets the ids of the record and its exception entries and
    // returns the row's id; 0, writing nothing, when `query` is not open. A pattern that
    // names no possible day raises common::ConversionError before anything is written.
    std::int32_t SaveAppointmentRow(xAppointmentData& app, db::Query& query, db::Query* aux);

    // Opens the store's query on the rows its writer writes over and answers it: the query a
    // stage writes its records through, opened once before the first of them.
    db::Query& OpenForWriting();

    // Deletes the calendar rows with these ids and their attachments; the exception rows of
    // a deleted master stay. Leaves `q_apps` closed. An empty list deletes nothing.
    void DeleteAppointmentRows(std::span<const std::int32_t> ids);

private:
    void readExceptionsOfAll(
        const std::unordered_map<std::int64_t, std::vector<xAppointmentData*>>& series,
        std::span<const std::int64_t> ids);
    void removeOldExceptions(std::int32_t masterId, db::Query& aux);
    void writeNewAppointmentDefaults(db::Query& query) const;
    void writeReminder(const xAppointmentData& app, bool exists, db::Query& query) const;
    void writeReminderLead(const xAppointmentData& app, bool exists, db::Query& query) const;
    static void writeRecurrence(xAppointmentData& app, db::Query& query);
    void writeExceptions(xAppointmentData& app, const std::vector<std::int32_t>& positions,
                         std::int32_t masterId, bool masterIsNew, const db::Query& master,
                         db::Query& aux);
    void copyAttachments(const xAppointmentData& app, std::int32_t masterId, db::Query& aux);

    OrganizerDatabase& database_;
    RichTextConverter& converter_;
    ReminderDefaults defaults_;
    common::Clock clock_;
};
