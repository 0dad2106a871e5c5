/*
 * Describes the three kinds of records as constant tables, which the commands use to build their
 * SQL and to read and print values. A kind is looked up first, by its table name, and a property
 * is then looked up within that kind. Each kind also carries a function that makes the starting
 * columns of a new row, and its condition has to accept the row so made. The pointers handed out
 * lead into these static tables, so callers neither free them nor need to copy them.
 */
#include "RecordKinds.h"

#include <cstdint>

#include "common/AsciiCase.h"

namespace standin {
namespace {

using enum ValueKind;

// The order here is the order in which show prints. A name is also the column put into SQL, so its
// spelling counts even though people may type it in another case.
constexpr Property kTaskProperties[] = {
    {"Title", Text},
    {"B_Date", Date},
    {"End_Date", Date},
    {"Completed_Date", Date},
    {"Completion", Integer},
    {"Priority", Integer},
    {"Remind_Check", YesNo},
    // The organizer keeps the reminder as set in O_Remind and the one that rings next in
    // Remind; setting it sets both.
    {"Remind", Date, "O_Remind"},
    {"Play_Sound", YesNo},
    {"Sound_File", Text},
    {"Repeat", RepeatCode},
    {"Repeat_Count", Integer},
    {"Per_Type", EndType},
    {"Count_Val", Integer},
    {"Per_Date", Date},
    {"Week_Days", WeekDays},
    {"Day_M", Integer},
    {"Month_Y", Integer},
    {"W_NUM", Integer},
    {"DOW", Integer},
    {"Description", Description},
};

constexpr Property kCalendarProperties[] = {
    {"Title", Text},
    {"B_Date", Date},
    {"End_Date", Date},
    {"All_Day", YesNo},
    {"Priority", Integer},
    {"Remind_Check", YesNo},
    {"Remind_Before", Integer},
    {"Remind_Before_Val", Integer},
    {"Remind", Date},
    {"Play_Sound", YesNo},
    {"Sound_File", Text},
    {"Repeat", RepeatCode},
    {"Repeat_Count", Integer},
    {"Per_Type", EndType},
    {"Count_Val", Integer},
    {"Per_Date", Date},
    {"Week_Days", WeekDays},
    {"Day_M", Integer},
    {"Month_Y", Integer},
    {"W_NUM", Integer},
    {"DOW", Integer},
    {"Description", Description},
};

constexpr Property kNoteProperties[] = {
    {"Title", Text},
    {"Description", Description},
    {"Rtf", Rtf, "Description"},
};

// A series that does not repeat, as the organizer writes one.
void addNoRepetition(ColumnValues& values) {
    // Appended without looking for duplicates, so the caller's list must not hold these columns
    // yet. Repeat and Per_Type are text while the counts are integers, matching how valueOf gives
    // them.
    values.insert(values.end(), {{"Repeat", std::string("0")},
                                 {"Per_Date", db::Value()},
                                 {"Repeat_Count", std::int64_t{0}},
                                 {"Per_Type", std::string("0")},
                                 {"Count_Val", std::int64_t{0}},
                                 {"Week_Days", std::string()},
                                 {"Day_M", std::int64_t{0}},
                                 {"Month_Y", std::int64_t{0}},
                                 {"W_NUM", std::int64_t{0}},
                                 {"DOW", std::int64_t{0}}});
}

ColumnValues newTask() {
    // Type '1' is what the condition for tasks asks for; without it the new row would not be found
    // by list or show.
    ColumnValues values = {{"OwnerID", std::int64_t{0}},        {"Type", std::string("1")},
                           {"HasAttachment", std::string("N")}, {"Priority", std::int64_t{2}},
                           {"Completion", std::int64_t{0}},     {"Remind_Check", std::string("N")},
                           {"Alarm_Action", std::int64_t{0}},   {"Play_Sound", std::string("Y")}};
    addNoRepetition(values);
    return values;
}

ColumnValues newAppointment() {
    // Type and Deleted are not among the columns, as the condition for appointments wants both to
    // be null.
    ColumnValues values = {
        {"OwnerID", std::int64_t{0}},        {"HasException", std::string("N")},
        {"HasAttachment", std::string("N")}, {"All_Day", std::string("N")},
        {"Priority", std::int64_t{2}},       {"Remind_Check", std::string("N")},
        {"Remind_Before", std::int64_t{15}}, {"Remind_Before_Val", std::int64_t{0}},
        {"Alarm_Action", std::int64_t{0}},   {"Play_Sound", std::string("Y")},
        {"DismissDate", db::Value()}};
    addNoRepetition(values);
    return values;
}

ColumnValues newNote() {
    return {{"OwnerID", std::int64_t{0}},
            {"Type", std::string("1")},
            {"HasAttachment", std::string("N")}};
}

// Per kind: table, word used in messages, condition, number in the attachments table, properties
// and maker of defaults. The condition and the defaults must be changed together.
constexpr RecordKind kKinds[] = {
    {"tasks", "task", "Type = '1'", 1, kTaskProperties, newTask},
    {"calendar", "appointment", "Type IS NULL AND Deleted IS NULL", 0, kCalendarProperties,
     newAppointment},
    {"notes", "note", "Type = '1'", 4, kNoteProperties, newNote},
};

}  // namespace

// Case counts here: "tasks" is found, "Tasks" gives null.
const RecordKind* findRecordKind(std::string_view name) {
    for (const RecordKind& kind : kKinds) {
        if (kind.table == name) {
            return &kind;
        }
    }
    return nullptr;
}

const Property* findProperty(const RecordKind& kind, std::string_view name) {
    for (const Property& property : kind.properties) {
        // "priority" finds Priority, and the caller goes on with the table's spelling, not the
        // typed one.
        if (common::equalsIgnoringCase(property.name, name)) {
            return &property;
        }
    }
    return nullptr;
}

}  // namespace standin
