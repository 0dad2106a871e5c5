#include "organizerdb/TasksStore.h"

#include <cmath>
#include <utility>

#include "common/DateTime.h"
#include "organizerdb/IdList.h"
#include "organizerdb/RecurrenceColumns.h"

namespace {

constexpr const char* kTasksText = "select * from tasks where type='1'";
constexpr std::int64_t kTaskAttachments = 1;  // `databaseid` of the attachments of tasks
constexpr std::int32_t kMinutesPerDay = 1440;

std::int64_t wholeDays(common::DateTime value) {
    return static_cast<std::int64_t>(std::trunc(value));
}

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
    if (!query.isOpen()) {
        query.setText(kTasksText);
        query.open();
    }
    query.first();
    const std::size_t count = query.recordCount();
    RecordList<xTaskData> tasks;
    tasks.reserve(count);
    progress.start();
    for (std::size_t i = 0; i < count; ++i) {
        tasks.push_back(ReadTaskRow(query));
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
        task->remindLead =
            static_cast<std::int32_t>((wholeDays(due) - wholeDays(reminder)) * kMinutesPerDay);
        // A reminder without dates stands for the task's day on the handheld.
        if (wholeDays(begin) == 0 && wholeDays(due) == 0) {
            task->startDate = reminder;
            task->dueDate = reminder;
        }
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
    if (query.locate("id", std::int64_t{task.recId})) {
        query.edit();
    } else {
        query.append();
        writeNewTaskDefaults(query);
    }

    query.set("type", std::string("1"));
    query.set("title", task.title);
    if (!common::isEmptyDate(task.startDate))
        query.set("b_date", task.startDate);
    if (!common::isEmptyDate(task.dueDate))
        query.set("end_date", task.dueDate);

    if (task.completion != 0) {
        for (common::DateTime completed : {task.completedDate, task.dueDate, task.startDate}) {
            if (!common::isEmptyDate(completed)) {
                query.set("completed_date", completed);
                break;
            }
        }
    }
    query.set("completion", std::int64_t{task.completion});
    query.set("priority", std::int64_t{task.priority});

    writeReminder(task, query);
    query.set("alarm_action", std::int64_t{0});
    writeRecurrenceColumns(task, query);

    if (task.notes) {
        query.set("description", converter_.TextToDescription(bufferText(task.notes)));
    }

    query.post();
    task.recId = static_cast<std::int32_t>(query.integer("id"));
    return task.recId;
}

db::Query& TasksStore::OpenForWriting() {
    db::Query& query = database_.q_tasks;
    query.setText(kTasksText);
    query.open();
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
    query.set("remind", task.reminderTime);
    query.set("o_remind", task.reminderTime);
    if (!task.remind) {
        query.set("remind_check", std::string("N"));
        return;
    }
    query.set("remind_check", yesNo(task.reminderTime > clock_()));
    query.set("play_sound", std::string("Y"));
    query.set("sound_file", taskSoundFile_);
}

void TasksStore::DeleteTaskRows(std::span<const std::int32_t> ids) {
    if (ids.empty())
        return;
    db::Query& query = database_.q_tasks;
    const std::string list = idList(ids);
    query.close();
    query.setText("delete from tasks where id in (" + list + ") and type='1'");
    query.execute();
    query.setText("delete from attachments where databaseid = " + std::to_string(kTaskAttachments) +
                  " and ownerid in (" + list + ")");
    query.execute();
}
