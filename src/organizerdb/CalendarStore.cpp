#include "organizerdb/CalendarStore.h"

#include <cmath>
#include <optional>
#include <span>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "common/ConversionError.h"
#include "common/DateTime.h"
#include "convert/AppointmentDocument.h"
#include "convert/Occurrences.h"
#include "organizerdb/DateColumn.h"
#include "organizerdb/DescriptionText.h"
#include "organizerdb/IdList.h"
#include "organizerdb/KindStatements.h"
#include "organizerdb/OwnerId.h"
#include "organizerdb/RecurrenceColumns.h"
#include "organizerdb/RowStamp.h"
#include "organizerdb/StoreQueries.h"

namespace {

constexpr RecordKind kKind = RecordKind::Appointments;

// The exception rows of the series whose master has the id ?1.
constexpr const char* kExceptionRowsText = "select * from calendar where ownerid = ?1";
constexpr std::int64_t kDeletedOccurrence = 3;
constexpr std::int64_t kChangedOccurrence = 4;

// The columns an exception row takes over from its master once the exceptions are written.
constexpr const char* kSharedWithMaster[] = {"Priority",   "Alarm_action", "Alarm_tasks",
                                             "Play_sound", "Sound_file",   "Category"};

common::DateTime timeOfDay(common::DateTime value) {
    return std::fabs(value - std::trunc(value));
}

// What an exception row says of the occurrence it replaces: its position in the series. An
// occurrence does not repeat, whatever its own repeat columns hold.
void readOccurrenceColumns(const db::Query& row, xAppointmentData& entry) {
    entry.isRecurring = 0;
    entry.recurrenceIndex = static_cast<std::int32_t>(row.integer("recurrenceindex"));
}

// From each entry's position, the start it was due on, which a moved occurrence no longer
// shows; one walk of the series serves all of its entries. A position the series does not
// reach, or a series that cannot be followed, leaves the original start unknown.
void fillOriginalStarts(xAppointmentData& master) {
    std::vector<std::int32_t> positions;
    positions.reserve(master.exceptions.size());
    for (const auto& entry : master.exceptions)
        positions.push_back(entry->recurrenceIndex);
    std::vector<std::optional<common::DateTime>> days;
    try {
        days = occurrenceDays(master, positions);
    } catch (const common::ConversionError&) {
        days.assign(positions.size(), std::nullopt);
    }
    for (std::size_t i = 0; i < days.size(); ++i)
        master.exceptions[i]->originalDate = days[i] ? *days[i] + timeOfDay(master.start) : 0;
}

}  // namespace

CalendarStore::CalendarStore(OrganizerDatabase& database, RichTextConverter& converter,
                             ReminderDefaults defaults, common::Clock clock)
    : database_(database),
      converter_(converter),
      defaults_(std::move(defaults)),
      clock_(std::move(clock)) {}

RecordList<xAppointmentData> CalendarStore::LoadOrganizerAppointments(LoadProgress progress) {
    db::Query& query = database_.q_apps;
    reopen(query, std::string(kindStatements(kKind).load));
    query.first();
    const std::size_t count = query.recordCount();
    RecordList<xAppointmentData> appointments;
    appointments.reserve(count);
    // The series with exceptions by id; their exception rows are read afterwards, with one
    // query for all of them.
    std::unordered_map<std::int64_t, std::vector<xAppointmentData*>> series;
    std::vector<std::int64_t> seriesIds;
    progress.start();
    for (std::size_t i = 0; i < count; ++i) {
        appointments.push_back(ReadAppointmentRow(query, nullptr));
        appointments.back()->asRead = rowStampOf(query);
        if (query.text("HasException") == "Y") {
            xAppointmentData& app = *appointments.back();
            app.hasExceptions = true;
            const std::int64_t id = query.integer("id");
            std::vector<xAppointmentData*>& ofId = series[id];
            if (ofId.empty())
                seriesIds.push_back(id);
            ofId.push_back(&app);
        }
        query.next();
        progress.after(i, count);
    }
    if (!seriesIds.empty())
        readExceptionsOfAll(series, seriesIds);
    return appointments;
}

std::optional<ReadStamp> CalendarStore::CurrentStamp(std::int32_t id) {
    db::Query row(database_.ADOConnection1);
    if (!openLoadedRow(row, kKind, id))
        return std::nullopt;
    ReadStamp stamp = rowStampOf(row);
    if (row.text("HasException") == "Y") {
        db::Query exceptions(database_.ADOConnection1);
        reopen(exceptions, std::string(kExceptionRowsText) + " order by id", {std::int64_t{id}});
        for (; !exceptions.eof(); exceptions.next())
            addChildRow(stamp, exceptions);
    }
    return stamp;
}

// Each series gets the rows that `kExceptionRowsText` gives for its id, in the same order:
// the engine reads them by row id, through the owner's index or along the table.
void CalendarStore::readExceptionsOfAll(
    const std::unordered_map<std::int64_t, std::vector<xAppointmentData*>>& series,
    std::span<const std::int64_t> ids) {
    db::Query rows(database_.ADOConnection1);
    rows.setText("select * from calendar where ownerid in (" + idList(ids) + ") order by id");
    rows.open();
    for (; !rows.eof(); rows.next()) {
        const std::optional<std::int64_t> owner = ownerIdOf(rows.value("ownerid"));
        const auto found = owner ? series.find(*owner) : series.end();
        if (found == series.end())
            continue;
        for (xAppointmentData* app : found->second) {
            addChildRow(app->asRead, rows);
            std::unique_ptr<xAppointmentData> entry = ReadAppointmentRow(rows, nullptr);
            readOccurrenceColumns(rows, *entry);
            app->exceptions.push_back(std::move(entry));
        }
    }
    for (const auto& [id, apps] : series)
        for (xAppointmentData* app : apps)
            fillOriginalStarts(*app);
}

std::unique_ptr<xAppointmentData> CalendarStore::ReadAppointmentRow(const db::Query& query,
                                                                    db::Query* aux) {
    if (!query.isOpen())
        return nullptr;
    auto app = std::make_unique<xAppointmentData>();
    const common::DateTime begin = query.real("b_date");
    const common::DateTime end = query.real("end_date");

    app->title = query.text("title");
    app->start = begin;
    app->end = end;
    app->allDay = query.text("All_Day") == "Y";
    app->startTime = begin;
    app->endTime = end;

    if (query.text("remind_check") == "Y") {
        app->reminderSet = true;
        app->remindBefore = static_cast<std::int32_t>(query.integer("remind_before"));
        app->remindUnit = static_cast<std::int32_t>(query.integer("remind_before_val"));
    }

    const std::string repeat = query.text("repeat");
    app->isRecurring = repeat != "0" ? 1 : 0;
    setRepeatCode(*app, repeat);
    app->repeatCount = static_cast<std::int32_t>(query.integer("repeat_count"));
    const std::string endType = query.text("per_type");
    app->endType = endType.empty() ? '\0' : endType.front();
    app->interval = static_cast<std::int32_t>(query.integer("count_val"));
    app->patternStart = begin;
    app->patternEnd = query.real("per_date");
    setWeekDays(*app, query.text("week_days"));
    app->dayOfMonth = static_cast<std::int32_t>(query.integer("day_m"));
    app->dayOfWeek = static_cast<std::int32_t>(query.integer("dow"));
    app->weekNumber = static_cast<std::int32_t>(query.integer("w_num"));
    app->monthOfYear = static_cast<std::int32_t>(query.integer("month_y"));

    app->isDeletedOccurrence = query.text("type") == "3";

    const db::Bytes description = query.bytes("description");
    if (!description.empty())
        setBuffer(app->notes, app->notesLength, converter_.DescriptionToText(description));

    const std::int64_t id = query.integer("id");
    if (query.text("HasException") == "Y" && aux != nullptr) {
        app->hasExceptions = true;
        reopen(*aux, kExceptionRowsText, {id});
        for (aux->first(); !aux->eof(); aux->next()) {
            std::unique_ptr<xAppointmentData> entry = ReadAppointmentRow(*aux, nullptr);
            readOccurrenceColumns(*aux, *entry);
            app->exceptions.push_back(std::move(entry));
        }
        fillOriginalStarts(*app);
    }

    app->recId = static_cast<std::int32_t>(id);
    return app;
}

std::int32_t CalendarStore::SaveAppointmentRow(xAppointmentData& app, db::Query& query,
                                               db::Query* aux) {
    if (!query.isOpen())
        return 0;

    // The positions come first, so that a pattern that cannot be counted stops the write
    // before the old exception rows are gone.
    const bool writesExceptions = app.hasExceptions && aux != nullptr;
    std::vector<std::int32_t> positions;
    if (writesExceptions) {
        std::vector<common::DateTime> starts;
        starts.reserve(app.exceptions.size());
        for (const auto& entry : app.exceptions)
            starts.push_back(originalStartOf(*entry));
        positions = occurrenceIndices(app, starts);
    }

    query.first();
    const bool isNew = !query.locate("id", std::int64_t{app.recId});
    if (!isNew) {
        if (aux != nullptr)
            removeOldExceptions(app.recId, *aux);
        query.edit();
    } else {
        query.append();
        writeNewAppointmentDefaults(query);
    }

    query.set("title", app.title);
    if (!common::isEmptyDate(app.start))
        query.set("b_date", app.start);
    if (!common::isEmptyDate(app.end))
        query.set("end_date", app.end);
    query.set("All_Day", yesNo(app.allDay));
    writeReminder(app, !isNew, query);
    writeRecurrence(app, query);
    // The handheld leaves empty notes out of its documents: absent notes are cleared notes.
    writeDescriptionText(query, "description", !isNew, bufferText(app.notes), converter_);

    if (app.ownerId != 0) {
        query.set("ownerid", std::int64_t{app.ownerId});
        query.set("type", app.isDeletedOccurrence ? kDeletedOccurrence : kChangedOccurrence);
        query.set("recurrenceindex", std::int64_t{app.recurrenceIndex});
    }

    // A series whose exceptions are all gone is whole again: no mark without rows.
    query.set("hasexception", yesNo(writesExceptions && !app.exceptions.empty()));
    query.post();
    const auto id = static_cast<std::int32_t>(query.integer("id"));
    if (writesExceptions)
        writeExceptions(app, positions, id, isNew, query, *aux);

    app.recId = id;
    return id;
}

// The old exception rows of a master and their attachments.
void CalendarStore::removeOldExceptions(std::int32_t masterId, db::Query& aux) {
    reopen(aux, "select id from calendar where ownerid = ?1", {std::int64_t{masterId}});
    std::vector<std::int64_t> ids;
    for (aux.first(); !aux.eof(); aux.next())
        ids.push_back(aux.integer("id"));
    aux.close();
    if (!ids.empty())
        execute(aux, deleteAttachmentsStatement(kKind, idList(ids)));
    execute(aux, "delete from calendar where ownerid = ?1", {std::int64_t{masterId}});
}

void CalendarStore::writeNewAppointmentDefaults(db::Query& query) const {
    query.set("HasAttachment", std::string("N"));
    query.set("Priority", std::int64_t{2});
    query.set("Remind_Check", std::string("N"));
    query.set("Remind_Before", std::int64_t{defaults_.calendarReminderAmount});
    query.set("Remind_Before_Val", std::int64_t{defaults_.calendarReminderUnit});
    query.set("Alarm_Action", std::int64_t{0});
    query.set("Play_Sound", yesNo(defaults_.calendarSoundOn));
    query.set("Sound_File", defaults_.calendarSoundFile);
    writeNoRecurrenceColumns(query);
    query.set("DismissDate", db::Value{});
}

// A reminder that has passed stays on for a series, dismissed up to its last occurrence
// before now, so that the organizer does not ring for the occurrences already gone.
void CalendarStore::writeReminder(const xAppointmentData& app, bool exists,
                                  db::Query& query) const {
    if (!app.reminderSet) {
        // A lead that rings nowhere is the organizer's to keep (or its default's).
        query.set("remind_check", std::string("N"));
        return;
    }
    writeReminderLead(app, exists, query);
    const common::DateTime now = clock_();
    if (app.reminderTime > now) {
        query.set("remind_check", std::string("Y"));
    } else if (app.isRecurring != 0) {
        query.set("remind_check", std::string("Y"));
        const common::DateTime today = common::dateOnly(now);
        common::DateTime dismissed =
            timeOfDay(now) > timeOfDay(app.reminderTime) ? today : today - 1;
        if (wholeDays(dismissed) == wholeDays(app.patternEnd))
            dismissed += 1;
        query.set("dismissdate", dismissed);
    } else {
        query.set("remind_check", std::string("N"));
    }
    query.set("remind", dateOrNull(app.reminderTime));
}

// The handheld counts a lead in minutes only. A row whose lead is already that many minutes
// keeps its amount and unit (60 minutes stay 60 minutes, not 1 hour); otherwise both are
// written, so that the amount is never read in another unit.
void CalendarStore::writeReminderLead(const xAppointmentData& app, bool exists,
                                      db::Query& query) const {
    const std::int32_t minutes = reminderLeadMinutes(app.remindBefore, app.remindUnit);
    if (exists && reminderLeadMinutes(
                      static_cast<std::int32_t>(query.integer("remind_before")),
                      static_cast<std::int32_t>(query.integer("remind_before_val"))) == minutes) {
        return;
    }
    query.set("Remind_Before", std::int64_t{app.remindBefore});
    query.set("remind_before_val", std::int64_t{app.remindUnit});
}

void CalendarStore::writeRecurrence(xAppointmentData& app, db::Query& query) {
    // A series that ends after a count keeps an end date, at least its start.
    if (app.endType != '0' && common::isEmptyDate(app.patternEnd) && app.repeatCount != 0 &&
        !common::isEmptyDate(app.patternStart))
        app.patternEnd = app.patternStart;
    writeRecurrenceColumns(app, query);
}

void CalendarStore::writeExceptions(xAppointmentData& app,
                                    const std::vector<std::int32_t>& positions,
                                    std::int32_t masterId, bool masterIsNew,
                                    const db::Query& master, db::Query& aux) {
    reopen(aux, kExceptionRowsText, {std::int64_t{masterId}});
    for (std::size_t i = 0; i < app.exceptions.size(); ++i) {
        xAppointmentData& entry = *app.exceptions[i];
        entry.ownerId = masterId;
        entry.recurrenceIndex = positions[i];
        SaveAppointmentRow(entry, aux, nullptr);
    }

    reopen(aux, kExceptionRowsText, {std::int64_t{masterId}});
    for (aux.first(); !aux.eof(); aux.next()) {
        aux.edit();
        for (const char* column : kSharedWithMaster)
            aux.set(column, master.value(column));
        aux.set("HasAttachment", master.text("HasAttachment"));
        aux.post();
    }

    if (!masterIsNew && master.text("HasAttachment") == "Y")
        copyAttachments(app, masterId, aux);
}

// Every exception row shows the attachments of its master.
void CalendarStore::copyAttachments(const xAppointmentData& app, std::int32_t masterId,
                                    db::Query& aux) {
    const std::string ofOwner = attachmentsOfOwnerStatement(kKind);
    reopen(aux, ofOwner, {std::int64_t{masterId}});
    db::Query& target = database_.q_attach;
    for (aux.first(); !aux.eof(); aux.next()) {
        for (const auto& entry : app.exceptions) {
            reopen(target, ofOwner, {std::int64_t{entry->recId}});
            target.append();
            target.set("OwnerID", std::int64_t{entry->recId});
            target.set("DatabaseID", kindStatements(kKind).attachments.value());
            target.set("Name", aux.value("Name"));
            target.set("Info", aux.value("Info"));
            target.set("Info2", aux.value("Info2"));
            target.post();
        }
    }
}

db::Query& CalendarStore::OpenForWriting() {
    db::Query& query = database_.q_apps;
    reopen(query, std::string(kindStatements(kKind).write));
    return query;
}

void CalendarStore::DeleteAppointmentRows(std::span<const std::int32_t> ids) {
    db::Query& query = database_.q_apps;
    query.close();
    if (ids.empty())
        return;
    const std::string list = idList(ids);
    execute(query, withIds(kindStatements(kKind).deleteRows, list));
    execute(query, deleteAttachmentsStatement(kKind, list));
}
