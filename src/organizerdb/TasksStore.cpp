#include "organizerdb/TasksStore.h"

#include <utility>

#include "common/DateTime.h"
#include "organizerdb/DateColumn.h"
#include "organizerdb/DescriptionText.h"
#include "organizerdb/IdList.h"
#include "organizerdb/KindStatements.h"
#include "organizerdb/RecurrenceColumns.h"
#include "organizerdb/RowStamp.h"
#include "organizerdb/StoreQueries.h"

namespace {

constexpr RecordKind kKind = RecordKind::Tasks;

}  // namespace

TasksStore::TasksStore(OrganizerDatabase& database, RichTextConverter& converter,
                       ReminderDefaults defaults, std::string taskSoundFile, common::Clock clock)
    : database_(database),
      converter_(converter),
      defaults_(std::move(defaults)),
      taskSoundFile_(std::move(taskSoundFile)),
      clock_(std::move(clock)) {}

RecordList<xTaskData> TasksStore::LoadOrganizerTasks(LoadProgress progress) {
    db::Query& query = database_.q_tasks;
    reopen(query, std::string(kindStatements(kKind).load));
    query.first();
    const std::size_t count = query.recordCount();
    RecordList<xTaskData> tasks;
    tasks.reserve(count);
    progress.start();
    for (std::size_t i = 0; i < count; ++i) {
        tasks.push_back(ReadTaskRow(query));
        tasks.back()->asRead = rowStampOf(query);
        query.next();
        progress.after(i, count);
    }
    return tasks;
}

std::unique_ptr<xTaskData> TasksStore::ReadTaskRow(const db::Query& query) {
    if (!query.isOpen())
        return nullptr;
    auto task = std::make_unique<xTaskData>();
    const common::DateTime begin = query.real("b_date");
    const common::DateTime due = query.real("end_date");

    task->title = query.text("title");
    task->startDate = begin;
    task->dueDate = due;
    task->completion = static_cast<std::int32_t>(query.integer("completion"));
    task->priority = static_cast<std::int8_t>(query.integer("priority"));

    if (query.text("remind_check") == "Y") {
        const common::DateTime reminder = query.real("o_remind");
        task->remind = true;
        task->reminderTime = reminder;
        // A reminder without dates stands for the task's day on the handheld.
        if (wholeDays(begin) == 0 && wholeDays(due) == 0) {
            task->startDate = reminder;
            task->dueDate = reminder;
        }
        // Measured from the due day the handheld gets, as its reader measures it.
        task->remindLead = taskRemindLead(task->dueDate, reminder);
    }

    const std::string repeat = query.text("repeat");
    task->isRecurring = repeat != "0" ? 1 : 0;
    setRepeatCode(*task, repeat);
    task->repeatCount = static_cast<std::int32_t>(query.integer("repeat_count"));
    const std::string endType = query.text("per_type");
    task->endType = endType.empty() ? '\0' : endType.front();
    task->interval = static_cast<std::int32_t>(query.integer("count_val"));

    task->patternStart = wholeDays(begin) != 0 ? begin : due;
    task->startTime = task->patternStart;

    task->patternEnd = query.real("per_date");
    setWeekDays(*task, query.text("week_days"));
    task->dayOfMonth = static_cast<std::int32_t>(query.integer("day_m"));
    task->dayOfWeek = static_cast<std::int32_t>(query.integer("dow"));
    task->weekNumber = static_cast<std::int32_t>(query.integer("w_num"));
    task->monthOfYear = static_cast<std::int32_t>(query.integer("month_y"));

    const db::Bytes description = query.bytes("description");
    if (!description.empty()) {
        setBuffer(task->notes, task->notesLength, converter_.DescriptionToText(description));
    }

    task->recId = static_cast<std::int32_t>(query.integer("id"));
    return task;
}

std::int32_t TasksStore::SaveTaskRow(xTaskData& task, db::Query& query) {
    if (!query.isOpen())
        return 0;
    query.first();
    const bool exists = query.locate("id", std::int64_t{task.recId});
    if (exists) {
        query.edit();
    } else {
        query.append();
        writeNewTaskDefaults(query);
    }

    query.set("type", std::string("1"));
    query.set("title", task.title);
    // A date the handheld does not hold is cleared, never left as it was.
    query.set("b_date", dateOrNull(task.startDate));
    query.set("end_date", dateOrNull(task.dueDate));
    writeCompletion(task, exists, query);
    query.set("priority", std::int64_t{task.priority});

    writeReminder(task, query);
    query.set("alarm_action", std::int64_t{0});
    writeRecurrenceColumns(task, query);

    // The handheld leaves empty notes out of its documents: absent notes are cleared notes.
    writeDescriptionText(query, "description", exists, bufferText(task.notes), converter_);

    query.post();
    task.recId = static_cast<std::int32_t>(query.integer("id"));
    return task.recId;
}

std::optional<ReadStamp> TasksStore::CurrentStamp(std::int32_t id) {
    db::Query row(database_.ADOConnection1);
    if (!openLoadedRow(row, kKind, id))
        return std::nullopt;
    return rowStampOf(row);
}

db::Query& TasksStore::OpenForWriting() {
    db::Query& query = database_.q_tasks;
    reopen(query, std::string(kindStatements(kKind).write));
    return query;
}

void TasksStore::writeNewTaskDefaults(db::Query& query) const {
    query.set("HasAttachment", std::string("N"));
    query.set("Priority", std::int64_t{2});
    query.set("Remind_Check", std::string("N"));
    query.set("Alarm_Action", std::int64_t{0});
    query.set("Play_Sound", yesNo(defaults_.tasksSoundOn));
    query.set("Sound_File", defaults_.tasksSoundFile);
    writeNoRecurrenceColumns(query);
}

void TasksStore::writeReminder(const xTaskData& task, db::Query& query) const {
    // Both reminder columns follow the record whether or not its reminder is on; a reminder
    // whose time has passed is kept but not switched on, so it does not ring at once.
    query.set("remind", dateOrNull(task.reminderTime));
    query.set("o_remind", dateOrNull(task.reminderTime));
    if (!task.remind) {
        query.set("remind_check", std::string("N"));
        return;
    }
    query.set("remind_check", yesNo(task.reminderTime > clock_()));
    query.set("play_sound", std::string("Y"));
    query.set("sound_file", taskSoundFile_);
}

// The handheld knows a task only as done or not done. A row in the state the task is in keeps
// its percentage and its completion day (50 % stays 50 %, and a task done last week is not
// done today); a row that changes state takes the task's, with the first day the task has
// as the completion day, or none when it is undone.
void TasksStore::writeCompletion(const xTaskData& task, bool exists, db::Query& query) const {
    const bool wasComplete = query.integer("completion") >= kTaskFullyComplete;
    if (exists && wasComplete == isComplete(task)) {
        return;
    }
    query.set("completion", std::int64_t{task.completion});
    if (!isComplete(task)) {
        query.set("completed_date", db::Value{});
        return;
    }
    for (common::DateTime day : {task.completedDate, task.dueDate, task.startDate}) {
        if (!common::isEmptyDate(day)) {
            query.set("completed_date", day);
            return;
        }
    }
}

void TasksStore::DeleteTaskRows(std::span<const std::int32_t> ids) {
    if (ids.empty())
        return;
    db::Query& query = database_.q_tasks;
    const std::string list = idList(ids);
    execute(query, withIds(kindStatements(kKind).deleteRows, list));
    execute(query, deleteAttachmentsStatement(kKind, list));
}
