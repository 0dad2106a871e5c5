#pragma once
// The organizer's tasks: reading the rows of `tasks` into task records, writing task records
// back into it, and deleting tasks with their attachments. Only the columns the
// synchronization carries are written; every other column of an existing row is left as it
// was, and `deleted` and `modified` are never touched here.

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>

#include "common/Clock.h"
#include "convert/Records.h"
#include "organizerdb/LoadProgress.h"
#include "organizerdb/OrganizerDatabase.h"
#include "organizerdb/ReminderDefaults.h"
#include "organizerdb/RichTextConverter.h"

class TasksStore {
public:
    // `defaults` give the reminder sound of new rows; `taskSoundFile` is the sound that a
    // written reminder rings with. "Now" comes from `clock`.
    TasksStore(OrganizerDatabase& database, RichTextConverter& converter, ReminderDefaults defaults,
               std::string taskSoundFile, common::Clock clock = common::localNow);

    // Every task row, in the order of `q_tasks`, which is opened afresh on them; each record
    // carries the stamp of its row (RowStamp.h).
    RecordList<xTaskData> LoadOrganizerTasks(LoadProgress progress);

    // The stamp of the task row of `id` as it is now, read as the loader reads it; none when
    // there is no such row among the rows the loader reads.
    std::optional<ReadStamp> CurrentStamp(std::int32_t id);

    // The record of the query's current row; null when the query is not open.
    std::unique_ptr<xTaskData> ReadTaskRow(const db::Query& query);

    // Writes `task` over the row whose id is `task.recId`, or into a new row when there is
    // none, and sets `task.recId` to the row's id, which it returns. `query` must be open on
    // the organizer's tasks; a closed query writes nothing and gives 0.
    std::int32_t SaveTaskRow(xTaskData& task, db::Query& query);

    // Opens the store's query on the rows its writer writes over and answers it: the query a
    // stage writes its records through, opened once before the first of them.
    db::Query& OpenForWriting();

    // Deletes the tasks with these ids and their attachments. Leaves `q_tasks` closed, to be
    // given a new statement before its next use. An empty list deletes nothing.
    void DeleteTaskRows(std::span<const std::int32_t> ids);

private:
    void writeNewTaskDefaults(db::Query& query) const;
    void writeReminder(const xTaskData& task, db::Query& query) const;
    void writeCompletion(const xTaskData& task, bool exists, db::Query& query) const;

    OrganizerDatabase& database_;
    RichTextConverter& converter_;
    ReminderDefaults defaults_;
    std::string taskSoundFile_;
    common::Clock clock_;
};
