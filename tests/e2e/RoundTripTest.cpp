// Round trips with no edit between runs: every value the organizer or the handheld holds
// comes back as it was, and once a run has brought both sides in step, a further run in
// the same direction moves nothing and changes no value on either side.
//
// One row per case, each in a fresh world: records made on either side, the runs (and any
// edit between them), what the runs must have kept or left, and then the further run.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "DryRunCounts.h"
#include "KindDrivers.h"
#include "SyncWorld.h"
#include "common/Utf.h"
#include "organizerdb/RichTextConverter.h"
#include "platform/device/FileSystem.h"
#include "platform/richink/InkFormat.h"
#include "platform/richtext/Document.h"

namespace e2e {
namespace {

using Columns = std::vector<std::pair<std::string, db::Value>>;

// --- Dates around today ------------------------------------------------------------------

// Taken once, so that a row's records and its checks agree on the days even across midnight.
DateTime today() {
    // A function-local static, so the first call fixes the day for the whole process. A DateTime
    // counts days with the time of day as its fraction, and floor cuts that fraction off.
    static const DateTime midnight = std::floor(common::localNow());
    return midnight;
}

// The day `offset` days from today, at a time of day, as the stores keep date-times.
DateTime day(int offset, int hour = 0, int minute = 0) {
    // A negative offset gives a past day, and day(5, 8, 30) is 08:30 five days from today. The
    // checks compare these values for exact equality, so arranged and expected dates should both
    // come from this helper.
    const common::DateParts parts = common::decodeDateTime(today() + offset);
    return at(parts.year, parts.month, parts.day, hour, minute);
}

// Days from today to the next `weekday` (0 Sunday to 6 Saturday) after today.
int daysToNext(int weekday) {
    // 30 December 1899, day 0, was a Saturday.
    const int todayWeekday = (static_cast<int>(today()) + 6) % 7;
    // The added 7 keeps the left side of % from going negative, as C++ would then give a negative
    // remainder. On a Wednesday (3), asking for Monday (1) gives (1 - 3 + 7) % 7 = 5. Asking for
    // today's own weekday gives 0, which becomes 7, so the result lies between 1 and 7.
    const int ahead = (weekday - todayWeekday + 7) % 7;
    return ahead == 0 ? 7 : ahead;
}

// Exactly 24 hours before the call, as 1.0 is one day. A record stamped with this counts as last
// modified before any run or edit the test makes.
db::Value yesterday() {
    return common::localNow() - 1.0;
}

// --- Records as the organizer makes them -----------------------------------------------

// `defaults` with the values of `values` put in or added.
Columns with(Columns defaults, const Columns& values) {
    // `defaults` is a by-value copy, so the caller's columns stay untouched. A name already
    // present keeps its place and takes the new value; for a name given twice, the later value
    // wins. Nothing is ever removed: to empty a column, pass a null db::Value().
    for (const auto& [name, value] : values) {
        auto found = std::find_if(defaults.begin(), defaults.end(),
                                  [&](const auto& column) { return column.first == name; });
        if (found == defaults.end()) {
            defaults.emplace_back(name, value);
        } else {
            found->second = value;
        }
    }
    return defaults;
}

// The columns of a series that does not repeat.
Columns noRepetition() {
    // Spells out every repetition column, so a plain record holds definite values here. It is laid
    // under a row's own values, which may then replace some of them, as weekly() does.
    return {{"Repeat", "0"},
            {"Per_Date", db::Value()},
            {"Repeat_Count", std::int64_t{0}},
            {"Per_Type", "0"},
            {"Count_Val", std::int64_t{0}},
            {"Week_Days", ""},
            {"Day_M", std::int64_t{0}},
            {"Month_Y", std::int64_t{0}},
            {"W_NUM", std::int64_t{0}},
            {"DOW", std::int64_t{0}}};
}

// A weekly series on one day (`weekDays` marks it, Sunday first), never ending.
Columns weekly(const std::string& weekDays) {
    // Gives just the columns that differ from noRepetition(); addTask and addAppointment supply
    // the others, among them Per_Type "0" for no end. "0100000" marks Monday and "0000010" Friday.
    return {{"Repeat", "2"}, {"Count_Val", std::int64_t{1}}, {"Week_Days", weekDays}};
}

// Layers three sets of columns: these defaults, then noRepetition(), then the row's own values,
// which win over both. A row therefore names just what its case is about.
std::int64_t addTask(SyncWorld& world, const Columns& values) {
    Columns defaults = {{"OwnerID", std::int64_t{0}},
                        {"Type", "1"},
                        {"HasAttachment", "N"},
                        {"Priority", std::int64_t{2}},
                        {"Completion", std::int64_t{0}},
                        {"Remind_Check", "N"},
                        {"Alarm_Action", std::int64_t{0}},
                        {"Play_Sound", "Y"},
                        {"Modified", yesterday()}};
    return world.insert("tasks", with(with(defaults, noRepetition()), values));
}

// Layered as in addTask. The returned ID matters to a series, whose exception rows carry it as
// their OwnerID.
std::int64_t addAppointment(SyncWorld& world, const Columns& values) {
    // Type is left out on purpose: the checks find an appointment's or a series' own row by "Type
    // is null", while the row for a deleted occurrence sets Type 3.
    Columns defaults = {{"OwnerID", std::int64_t{0}},
                        {"HasException", "N"},
                        {"HasAttachment", "N"},
                        {"All_Day", "N"},
                        {"Priority", std::int64_t{2}},
                        {"Remind_Check", "N"},
                        {"Remind_Before", std::int64_t{15}},
                        {"Remind_Before_Val", std::int64_t{0}},
                        {"Alarm_Action", std::int64_t{0}},
                        {"Play_Sound", "Y"},
                        {"DismissDate", db::Value()},
                        {"Modified", yesterday()}};
    return world.insert("calendar", with(with(defaults, noRepetition()), values));
}

// Units of an appointment's reminder lead.
constexpr std::int64_t kMinutes = 0;
constexpr std::int64_t kHours = 1;

// An appointment in five days at 10:00 whose reminder rings `lead` units before, at `rings`.
void addRemindedAppointment(SyncWorld& world, std::int64_t lead, std::int64_t unit,
                            DateTime rings) {
    // `rings` is stored as given and not worked out from the lead, so the caller must keep the two
    // in agreement. From 10:00 on day 5, a lead of 90 minutes rings at 08:30 that day, and one of
    // 25 hours at 09:00 on day 4.
    addAppointment(world, {{"Title", "Dentist"},
                           {"B_Date", day(5, 10)},
                           {"End_Date", day(5, 11)},
                           {"Remind_Check", "Y"},
                           {"Remind_Before", lead},
                           {"Remind_Before_Val", unit},
                           {"Remind", rings}});
}

// A contact with fields named as the organizer's catalogue names them. A memo's lines each
// end with a line break, as the organizer keeps them.
std::int64_t addContact(SyncWorld& world, const std::string& title, const Columns& fields,
                        const Columns& values = {}) {
    // The contact's row must come first, because each field row below points back to it through
    // OwnerID. `title` is stored as passed and is not built from the name fields, so callers give
    // both.
    const std::int64_t id = world.insert("contacts", with({{"OwnerID", std::int64_t{0}},
                                                           {"Type", "1"},
                                                           {"Title", title},
                                                           {"HasAttachment", "N"},
                                                           {"Remind_Check", "N"},
                                                           {"Modified", yesterday()}},
                                                          values));
    std::int64_t rno = 0;
    for (const auto& [name, value] : fields) {
        // The catalogue supplies both the field's ID and its type, so `name` has to be one of its
        // default fields (Def = 'Y'), spelled as there.
        auto field = world.select(
            "select ID, FieldType from contactsfieldslist where FieldName = ?1 and Def = 'Y'",
            {name});
        // The type decides which contents column holds the value: 0 the memo, 4 and 5 the date,
        // anything else the string. A memo value must be a string, or std::get throws. "Smith" in
        // a memo field is stored as "Smith\r\n", which is why the checks strip line ends or match
        // on the beginning.
        const std::int64_t type = field->integer("FieldType");
        Columns row = {{"OwnerID", id},
                       {"Rno", rno++},
                       {"FieldType", type},
                       {"FieldID", field->integer("ID")}};
        if (type == 0) {
            row.emplace_back("ContentsMemo", std::get<std::string>(value) + "\r\n");
        } else if (type == 4 || type == 5) {
            row.emplace_back("ContentsDate", value);
        } else {
            row.emplace_back("ContentsString", value);
        }
        world.insert("ContactsFields", row);
    }
    return id;
}

// The text goes through the converter because the Description column holds bytes in the
// organizer's own form, not plain text. descriptionText() is the way back.
std::int64_t addNote(SyncWorld& world, const std::string& title, const std::string& text) {
    RichTextConverter converter;
    const std::vector<std::uint8_t> description = converter.TextToDescription(text);
    return world.insert("notes",
                        {{"OwnerID", std::int64_t{0}},
                         {"Type", "1"},
                         {"HasAttachment", "N"},
                         {"Title", title},
                         {"Description", db::Bytes(description.begin(), description.end())},
                         {"Modified", yesterday()}});
}

// Two paragraphs, the first bold, red and in Courier: a description that one plain run of
// text cannot stand for.
db::Value formattedDescription() {
    // Built anew on every call. expectFormattedDescription() calls it again for its expected
    // bytes, so arranging and checking rest on the same RTF. A description rebuilt from the text
    // alone would lose the font, colour and bold, and so differ.
    RichTextConverter converter;
    const std::vector<std::uint8_t> description = converter.RtfToDescription(
        "{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0\\fswiss Arial;}{\\f1\\fmodern Courier New;}}"
        "{\\colortbl;\\red255\\green0\\blue0;}"
        "\\pard\\plain\\f1\\fs20\\cf1\\b Call the garage\\b0  about the winter tyres.\\par"
        "\\pard\\plain\\f0\\fs20 Before the end of the month.\\par}");
    return db::Bytes(description.begin(), description.end());
}

// --- Items as the handheld's own apps make them --------------------------------------------

template <typename Fill>
std::int32_t addOnHandheld(int folder, Fill fill) {
    // The store is local to the call, so it is gone before the next run starts. `fill` receives
    // the new item and sets its properties.
    SyncWorld::Store store;
    return store.add(folder, fill);
}

// Changes the one item of `folder` whose `property` reads `text`.
template <typename Change>
void changeOnHandheld(int folder, const std::string& property, const std::string& text,
                      Change change) {
    // The text must match exactly, and the first match is changed. The loop ends right after the
    // change, so the list it walks is not used once the store has been altered.
    SyncWorld::Store store;
    for (poom::PimItem& item : store.all(folder)) {
        if (item.Text(property) == text) {
            store.change(folder, item.Oid(), change);
            return;
        }
    }
    // An edit that finds no item has to stop the case; otherwise the following run would have
    // nothing to carry over and the checks would judge a different situation.
    throw std::runtime_error("no handheld item with " + property + " " + text);
}

// The handheld's note app saves a note whose body was all deleted as an empty file.
void emptyHandheldNote(const std::string& title) {
    // The title is used as the file name as it stands, so "Parking" means \My
    // Documents\Parking.pwi. This suits notes whose title is also a valid file name.
    device::File file;
    if (device::createAlways(u"\\My Documents\\" + common::utf8ToUtf16(title) + u".pwi", file) !=
        0) {
        throw std::runtime_error("cannot empty the note " + title + " on the handheld");
    }
}

// --- Reading back ------------------------------------------------------------------------

// The one organizer row of `table` titled `title`, as seen now.
std::unique_ptr<db::Query> titled(SyncWorld& world, const std::string& table,
                                  const std::string& title, const std::string& where = "1 = 1") {
    // The title is bound as a parameter, while `table` and `where` become part of the SQL text.
    // `where` narrows the match when several rows share a title, as a series and its deleted
    // occurrence do. A wrong count is reported but does not stop the test, since ASSERT macros
    // cannot be used in a function that returns a value; callers therefore check eof() before they
    // read.
    auto row = world.select("select * from " + table + " where Title = ?1 and " + where, {title});
    EXPECT_EQ(row->recordCount(), 1u) << table << " rows titled " << quotedText(title);
    return row;
}

// A null description reads as empty text, so checks for a cleared description accept either form.
std::string descriptionText(const db::Query& row) {
    RichTextConverter converter;
    return row.isNull("Description") ? std::string()
                                     : converter.DescriptionToText(row.bytes("Description"));
}

// Compares the stored bytes and not the text, since equal text would also pass after the
// formatting was lost. The comparison sits inside EXPECT_TRUE so that a failure prints sizes and
// readable text instead of two byte lists.
void expectFormattedDescription(const db::Query& row) {
    const db::Bytes expected = std::get<db::Bytes>(formattedDescription());
    const db::Bytes actual = row.isNull("Description") ? db::Bytes() : row.bytes("Description");
    EXPECT_TRUE(actual == expected)
        << "the formatted description (" << expected.size() << " bytes) became " << actual.size()
        << " bytes holding " << quotedText(descriptionText(row));
}

// The value of a contact's field, read from the organizer's field rows as they are stored.
std::optional<std::string> fieldOf(SyncWorld& world, std::int64_t contact,
                                   const std::string& fieldName) {
    // Rows that are marked deleted or hold neither memo nor string are left out, so a field that
    // was removed or cleared to null comes back as nullopt. A date field does too, because its
    // value lives in ContentsDate. A memo is returned with its line ends still on.
    auto field = world.select(
        "select f.ContentsMemo as memo, f.ContentsString as string from ContactsFields f join "
        "contactsfieldslist l on l.ID = f.FieldID where f.OwnerID = ?1 and l.FieldName = ?2 and "
        "f.Deleted is null and (f.ContentsMemo is not null or f.ContentsString is not null)",
        {contact, fieldName});
    if (field->eof()) {
        return std::nullopt;
    }
    return field->isNull("memo") ? field->text("string") : field->text("memo");
}

// The contact whose Last Name field holds `lastName` as its first line.
std::int64_t contactNamed(SyncWorld& world, const std::string& lastName) {
    // Matching on the beginning is needed because the memo goes on after the name: "Smith%" finds
    // both "Smith\r\n" and "Smith\nJones". It would also find "Smithson", so a row should arrange
    // just one contact whose last name begins this way. With no match the count check has already
    // failed and 0 is returned.
    auto found = world.select(
        "select f.OwnerID as id from ContactsFields f join contactsfieldslist l on l.ID = "
        "f.FieldID where l.FieldName = 'Last Name' and f.ContentsMemo like ?1 and f.Deleted is "
        "null",
        {lastName + "%"});
    EXPECT_EQ(found->recordCount(), 1u) << "organizer contacts named " << quotedText(lastName);
    return found->eof() ? 0 : found->integer("id");
}

std::string withoutLineEnd(std::string text) {
    // Removes every trailing CR and LF in whatever order they stand, and leaves breaks inside the
    // text alone: "Smith\nJones\r\n" becomes "Smith\nJones". The test for empty comes first, as
    // back() must not be called on an empty string.
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) {
        text.pop_back();
    }
    return text;
}

// The texts of the handheld's notes, in file name order.
std::vector<std::string> handheldNoteTexts() {
    std::vector<std::string> texts;
    device::FileSearch search(u"\\My Documents\\*.pwi");
    // A search that opens without error already stands on its first entry, so the entry is read
    // before next() moves on. If the search starts with an error, the result is an empty list.
    for (bool more = search.error() == 0; more; more = search.next()) {
        texts.push_back(withoutLineEnd(deviceNoteText(u"\\My Documents\\" + search.entry().name)));
    }
    return texts;
}

// --- The table -----------------------------------------------------------------------------

// One step: a run in a direction, or an edit made between runs.
struct Step {
    // One of the two members is in use at a time: an edit leaves the direction empty, and a run
    // has no function. The test tells them apart by whether `edit` is set.
    std::string direction;
    std::function<void(SyncWorld&)> edit;
};
Step run(const std::string& direction) {
    return {direction, nullptr};
}
Step edit(std::function<void(SyncWorld&)> change) {
    return {"", std::move(change)};
}
// The last direction of a list matters beyond the list itself, because the test's further run
// repeats it. Here that is "2", after a first run with "1".
const std::vector<Step> kOutAndBack = {run("1"), run("2")};
const std::vector<Step> kBoth = {run("2")};

// `steps` should end with a run: a closing edit would leave changes that the further run then
// rightly moves, and the case would fail. `verify` is called after the steps and before the
// further run, so it sees the state the steps left.
struct Row {
    std::string name;
    std::function<void(SyncWorld&)> arrange;
    std::vector<Step> steps;
    // The organizer's records after the steps are those before them, `Modified` aside.
    bool keepsOrganizer = false;
    // What else the steps must have left on either side.
    std::function<void(SyncWorld&)> verify = nullptr;
};

// GoogleTest finds this through argument-dependent lookup and uses it to print the parameter.
// Without it, a failing case would be described by the raw bytes of its Row.
void PrintTo(const Row& row, std::ostream* out) {
    *out << row.name;
}

// A weekly series on the handheld, as the demo's yoga class: on Wednesdays from 18:00, one
// evening cancelled and the next one moved to 19:00.
void addHandheldYogaClass() {
    const int first = daysToNext(3);
    addOnHandheld(poom::kFolderCalendar, [&](poom::PimItem& appointment) {
        appointment.SetText("Subject", "Yoga class");
        appointment.SetDate("Start", day(first, 18));
        appointment.SetDate("End", day(first, 19));
        poom::RecurrencePattern& pattern = *appointment.GetRecurrencePattern();
        // Type 1 is weekly. The mask has one bit per weekday with Sunday as 1, so Wednesday,
        // weekday 3, is 1 << 3 = 8. It has to agree with daysToNext(3), which places the first
        // evening.
        pattern.SetNumber("RecurrenceType", 1);
        pattern.SetNumber("DayOfWeekMask", 8);
        pattern.SetNumber("Interval", 1);
        pattern.SetFlag("NoEndDate", true);
        pattern.SetDate("PatternStartDate", day(first));
        // An exception is addressed by the day its occurrence would have fallen on. The second
        // evening (first + 7) is cancelled; the third (first + 14) is moved one hour later but is
        // still keyed by its original day.
        appointment.AddRecurrenceException(day(first + 7))->Delete();
        poom::PimItem* moved =
            appointment.AddRecurrenceException(day(first + 14))->AppointmentItem();
        // The moved evening gets a subject of its own, so looking up the title "Yoga class" does
        // not match it.
        moved->SetText("Subject", "Yoga class (late)");
        moved->SetDate("Start", day(first + 14, 19));
        moved->SetDate("End", day(first + 14, 20));
    });
}

// A weekly meeting in the organizer on Mondays at 09:00 whose third occurrence was deleted.
void addOrganizerSeriesWithADeletedOccurrence(SyncWorld& world) {
    const int first = daysToNext(1);
    const Columns series = with(weekly("0100000"), {{"Per_Type", "0"}});
    // The master goes in first because the occurrence below needs its ID. HasException "Y" marks
    // it as a series that has exception rows.
    const std::int64_t master = addAppointment(world, with(series, {{"Title", "Team meeting"},
                                                                    {"B_Date", day(first, 9)},
                                                                    {"End_Date", day(first, 10)},
                                                                    {"HasException", "Y"}}));
    // The deleted occurrence is a row of its own, tied to the series by OwnerID and marked by Type
    // 3. RecurrenceIndex counts from 0: index 0 is `first`, 1 is first + 7 and 2 is first + 14,
    // the third Monday. The title is the same as the master's, so looking up the master needs
    // "Type is null" as well.
    addAppointment(world, with(series, {{"Title", "Team meeting"},
                                        {"B_Date", day(first + 14, 9)},
                                        {"End_Date", day(first + 14, 10)},
                                        {"Type", std::int64_t{3}},
                                        {"OwnerID", master},
                                        {"RecurrenceIndex", std::int64_t{2}},
                                        {"HasException", db::Value()}}));
}

void expectOrganizerSeriesKeepsItsDeletedOccurrence(SyncWorld& world) {
    auto master = titled(world, "calendar", "Team meeting", "Type is null");
    // titled() has already reported the failure, and without a master there is no ID to look up
    // the occurrence by.
    if (master->eof()) {
        return;
    }
    EXPECT_EQ(world.count("select count(*) as n from calendar where OwnerID = ?1 and Type = '3' "
                          "and RecurrenceIndex = 2",
                          {master->integer("ID")}),
              1)
        << "the organizer's series lost its deleted occurrence:"
        << stateChanges({}, organizerRecords(world));
    SyncWorld::Store store;
    for (poom::PimItem& item : store.all(poom::kFolderCalendar)) {
        if (item.Text("Subject") != "Team meeting") {
            continue;
        }
        // A failing ASSERT here leaves this function alone, not the test, so the further run still
        // takes place and is judged as well.
        ASSERT_TRUE(item.Flag("IsRecurring")) << "the handheld's meeting does not repeat";
        poom::RecurrencePattern& pattern = *item.GetRecurrencePattern();
        // The count is asserted first because the next lines read exception 1, and exceptions are
        // numbered from 1. Its original date is cut to the day before comparing, since day()
        // without an hour means midnight.
        ASSERT_EQ(pattern.ExceptionCount(), 1)
            << "the handheld's series does not hold the deleted occurrence";
        EXPECT_TRUE(pattern.Exception(1)->Deleted());
        EXPECT_EQ(common::dateOnly(pattern.Exception(1)->OriginalDate()), day(daysToNext(1) + 14));
        return;
    }
    // Reached when no item carries the subject. Without it, a meeting missing from the handheld
    // would pass unnoticed.
    ADD_FAILURE() << "the handheld holds no meeting";
}

std::vector<Row> rows() {
    // Worked out when the table is built and captured by value, since the row's function runs long
    // after rows() has returned.
    const int monday = daysToNext(1);
    return {
        // --- Out to the handheld and back: the organizer's values stay as they were.
        {"TaskCompletion50",
         [](SyncWorld& world) {
             // Half done lies between untouched and complete, so a round trip that kept just a
             // done mark could not give this value back.
             addTask(world, {{"Title", "Update the price list"},
                             {"End_Date", day(8)},
                             {"Completion", std::int64_t{50}}});
         },
         kOutAndBack, true},
        {"TaskWithOnlyAStartDate",
         [](SyncWorld& world) {
             // End_Date is not set, and keepsOrganizer requires that the trip does not fill it in
             // from the start date.
             addTask(world, {{"Title", "Prepare the report"}, {"B_Date", day(3)}});
         },
         kOutAndBack, true},
        {"AppointmentReminder90Minutes",
         [](SyncWorld& world) { addRemindedAppointment(world, 90, kMinutes, day(5, 8, 30)); },
         kOutAndBack, true},
        {"AppointmentReminder25Hours",
         [](SyncWorld& world) { addRemindedAppointment(world, 25, kHours, day(4, 9)); },
         kOutAndBack, true},
        {"WeeklySeriesEndingOnADate",
         [monday](SyncWorld& world) {
             // Per_Type "2" replaces the endless "0" and makes Per_Date count. The end, monday +
             // 35, is itself a Monday, five weeks after the first class.
             addAppointment(world, with(weekly("0100000"), {{"Title", "Evening class"},
                                                            {"B_Date", day(monday, 18)},
                                                            {"End_Date", day(monday, 19)},
                                                            {"Per_Type", "2"},
                                                            {"Per_Date", day(monday + 35)}}));
         },
         kOutAndBack, true},
        // --- The handheld's copy wins while the description's text is unchanged: the
        // organizer takes the changed value and keeps its formatted description.
        {"FormattedTaskDescriptionWhenTheHandheldsCopyWins",
         [](SyncWorld& world) {
             addTask(world, {{"Title", "Book the garage"},
                             {"End_Date", day(4)},
                             {"Description", formattedDescription()}});
         },
         {run("2"), edit([](SyncWorld&) {
              changeOnHandheld(poom::kFolderTasks, "Subject", "Book the garage",
                               [](poom::PimItem& task) { task.SetNumber("Importance", 2); });
          }),
          run("2")},
         false,
         [](SyncWorld& world) {
             auto task = titled(world, "tasks", "Book the garage");
             if (!task->eof()) {
                 // The organizer's task starts with Priority 2 and the handheld's edit sets
                 // Importance 2, yet the expected value is 1: the two scales differ. A Priority
                 // still at 2 would mean the edit was not taken over.
                 EXPECT_EQ(task->integer("Priority"), 1) << "the handheld's high importance";
                 expectFormattedDescription(*task);
             }
         }},
        {"FormattedAppointmentDescriptionWhenTheHandheldsCopyWins",
         [](SyncWorld& world) {
             addAppointment(world, {{"Title", "Budget review"},
                                    {"B_Date", day(4, 14)},
                                    {"End_Date", day(4, 15)},
                                    {"Description", formattedDescription()}});
         },
         {run("2"), edit([](SyncWorld&) {
              changeOnHandheld(
                  poom::kFolderCalendar, "Subject", "Budget review",
                  [](poom::PimItem& appointment) { appointment.SetDate("End", day(4, 15, 30)); });
          }),
          run("2")},
         false,
         [](SyncWorld& world) {
             auto appointment = titled(world, "calendar", "Budget review", "Type is null");
             if (!appointment->eof()) {
                 EXPECT_EQ(appointment->real("End_Date"), day(4, 15, 30))
                     << "the handheld's later end";
                 expectFormattedDescription(*appointment);
             }
         }},
        {"FormattedContactDescriptionWhenTheHandheldsCopyWins",
         [](SyncWorld& world) {
             addContact(world, "Smith Ann", {{"First Name", "Ann"}, {"Last Name", "Smith"}},
                        {{"Description", formattedDescription()}});
         },
         {run("2"), edit([](SyncWorld&) {
              // The contact had no mobile number before, so the second run has to add a field row
              // in the organizer, not just change one.
              changeOnHandheld(poom::kFolderContacts, "LastName", "Smith",
                               [](poom::PimItem& contact) {
                                   contact.SetText("MobileTelephoneNumber", "+44 7700 900011");
                               });
          }),
          run("2")},
         false,
         [](SyncWorld& world) {
             const std::int64_t id = contactNamed(world, "Smith");
             // An optional without a value is unequal to any string, so a field that did not
             // arrive fails here too.
             EXPECT_EQ(fieldOf(world, id, "Mobile Phone"), "+44 7700 900011")
                 << "the handheld's new mobile number";
             expectFormattedDescription(
                 *world.select("select * from contacts where ID = ?1", {id}));
         }},

        // --- Once in step, a further run moves nothing.
        {"HandheldWeeklySeriesWithACancelledAndAMovedEvening",
         [](SyncWorld&) { addHandheldYogaClass(); }, kBoth, false,
         [](SyncWorld& world) {
             auto master = titled(world, "calendar", "Yoga class", "Type is null");
             if (!master->eof()) {
                 // One row for the cancelled evening and one for the moved one. More would mean
                 // that an exception was written twice, fewer that one was lost.
                 EXPECT_EQ(world.count("select count(*) as n from calendar where OwnerID = ?1",
                                       {master->integer("ID")}),
                           2)
                     << "exception rows of the yoga class";
             }
         }},
        {"RepeatingTasks",
         [](SyncWorld& world) {
             const int friday = daysToNext(5);
             addTask(world, with(weekly("0000010"), {{"Title", "Water the plants"},
                                                     {"B_Date", day(friday)},
                                                     {"End_Date", day(friday)}}));
             // Type 0 with interval 2 repeats every second day, starting tomorrow. One repeating
             // task comes from each side, so the run has to carry a series both ways before the
             // further run finds nothing to do.
             addOnHandheld(poom::kFolderTasks, [](poom::PimItem& task) {
                 task.SetText("Subject", "Feed the cat");
                 task.SetDate("StartDate", day(1));
                 task.SetDate("DueDate", day(1));
                 poom::RecurrencePattern& pattern = *task.GetRecurrencePattern();
                 pattern.SetNumber("RecurrenceType", 0);
                 pattern.SetNumber("Interval", 2);
                 pattern.SetFlag("NoEndDate", true);
                 pattern.SetDate("PatternStartDate", day(1));
             });
         },
         kBoth},
        {"ContactsWithAnAnniversary",
         [](SyncWorld& world) {
             addContact(
                 world, "Smith Ann",
                 {{"First Name", "Ann"}, {"Last Name", "Smith"}, {"Anniversary", at(2009, 6, 20)}});
             addOnHandheld(poom::kFolderContacts, [](poom::PimItem& contact) {
                 contact.SetText("FirstName", "Lena");
                 contact.SetText("LastName", "Fischer");
                 contact.SetDate("Anniversary", at(2012, 5, 4));
             });
         },
         kBoth},
        {"ValueClearedOnTheHandheld",
         [](SyncWorld& world) {
             addTask(world, {{"Title", "Call the plumber"},
                             {"B_Date", day(1)},
                             {"End_Date", day(3)},
                             {"Description", formattedDescription()}});
             addContact(
                 world, "Smith Ann",
                 {{"First Name", "Ann"}, {"Last Name", "Smith"}, {"Company", "Smith & Stone"}});
         },
         {run("2"), edit([](SyncWorld&) {
              changeOnHandheld(poom::kFolderTasks, "Subject", "Call the plumber",
                               [](poom::PimItem& task) {
                                   // An empty text and noDate() are how these properties are
                                   // cleared. The run must treat them as values to pass on, not as
                                   // properties the handheld has nothing to say about.
                                   task.SetText("Body", "");
                                   task.SetDate("StartDate", poom::noDate());
                               });
              changeOnHandheld(poom::kFolderContacts, "LastName", "Smith",
                               [](poom::PimItem& contact) { contact.SetText("CompanyName", ""); });
          }),
          run("2")},
         false,
         [](SyncWorld& world) {
             auto task = titled(world, "tasks", "Call the plumber");
             if (!task->eof()) {
                 EXPECT_TRUE(task->isNull("B_Date"))
                     << "start date cleared on the handheld, the organizer's B_Date is "
                     << task->real("B_Date");
                 EXPECT_EQ(descriptionText(*task), "") << "notes cleared on the handheld";
             }
             const std::optional<std::string> company =
                 fieldOf(world, contactNamed(world, "Smith"), "Company");
             // A removed field and an empty one both count as cleared. Reading *company in the
             // message is sound because GoogleTest evaluates the message just on failure, and the
             // check can fail only when company holds a value.
             EXPECT_TRUE(!company || withoutLineEnd(*company).empty())
                 << "company cleared on the handheld, the organizer's is " << quotedText(*company);
         }},
        {"ContactNameWithALineBreak",
         [](SyncWorld&) {
             addOnHandheld(poom::kFolderContacts, [](poom::PimItem& contact) {
                 contact.SetText("FirstName", "Anna");
                 contact.SetText("LastName", "Smith\nJones");
             });
         },
         kBoth, false,
         [](SyncWorld& world) {
             const std::optional<std::string> name =
                 fieldOf(world, contactNamed(world, "Smith"), "Last Name");
             // Stops here when the field is absent, since the next check dereferences the
             // optional.
             ASSERT_TRUE(name) << "the contact arrived without its last name";
             EXPECT_EQ(quotedText(withoutLineEnd(*name)), quotedText("Smith\nJones"))
                 << "the last name as the organizer holds it";
         }},
        {"NoteTitlesThatDifferOnlyInCase",
         [](SyncWorld& world) {
             // File names on the handheld do not tell upper from lower case, so these two titles
             // would claim the same note file unless one is named differently. Two distinct texts
             // show whether both notes survived.
             addNote(world, "Ideas", "A newsletter for the customers.");
             addNote(world, "IDEAS", "Ask the team about the launch.");
         },
         kBoth, false,
         [](SyncWorld& world) {
             EXPECT_EQ(world.count("select count(*) as n from notes"), 2) << "organizer notes";
             std::vector<std::string> texts = handheldNoteTexts();
             // Sorted because the order found depends on the file names, and the case does not
             // prescribe what the second note's file is called.
             std::sort(texts.begin(), texts.end());
             EXPECT_EQ(texts, (std::vector<std::string>{"A newsletter for the customers.",
                                                        "Ask the team about the launch."}))
                 << "the handheld's notes";
         }},
        {"TaskReminderDayBeforeItsDueDay",
         [](SyncWorld& world) {
             // The reminder rings at 09:00 on day 8 while the task is due on day 10, so it cannot
             // be rebuilt from the due day alone.
             addTask(world, {{"Title", "Renew the insurance"},
                             {"End_Date", day(10)},
                             {"Remind_Check", "Y"},
                             {"Remind", day(8, 9)},
                             {"O_Remind", day(8, 9)},
                             {"Sound_File", "tasks.wav"}});
         },
         kBoth},
        {"RemindersThatHavePassed",
         [](SyncWorld& world) {
             addTask(world, {{"Title", "Pay the bill"},
                             {"End_Date", day(1)},
                             {"Remind_Check", "Y"},
                             {"Remind", day(-1, 9)},
                             {"O_Remind", day(-1, 9)},
                             {"Sound_File", "tasks.wav"}});
             // The default lead of 15 minutes stays in force, so 09:45 agrees with the 10:00
             // start. The reminder and the appointment both lie in the past by the time of the
             // run.
             addAppointment(world, {{"Title", "Call with the bank"},
                                    {"B_Date", day(-1, 10)},
                                    {"End_Date", day(-1, 11)},
                                    {"Remind_Check", "Y"},
                                    {"Remind", day(-1, 9, 45)}});
         },
         kBoth},
        {"HandheldNoteWhoseBodyIsEmptied",
         [](SyncWorld& world) { addNote(world, "Parking", "Level 3, space 41."); },
         {run("2"), edit([](SyncWorld&) { emptyHandheldNote("Parking"); }), run("2")},
         false,
         [](SyncWorld& world) {
             // titled() also checks that the note still exists: emptying its body must not be
             // taken for deleting it.
             auto note = titled(world, "notes", "Parking");
             if (!note->eof()) {
                 EXPECT_EQ(descriptionText(*note), "")
                     << "the note emptied on the handheld, as the organizer holds it";
             }
         }},
        {"HandheldTaskWithoutAReminderTime",
         [](SyncWorld&) {
             addOnHandheld(poom::kFolderTasks, [](poom::PimItem& task) {
                 task.SetText("Subject", "Return the library books");
                 task.SetDate("DueDate", day(3));
             });
         },
         kBoth, false,
         [](SyncWorld& world) {
             auto task = titled(world, "tasks", "Return the library books");
             if (!task->eof()) {
                 // Null is required and not merely a zero date, because 0 is itself a valid
                 // DateTime, 30 December 1899.
                 EXPECT_TRUE(task->isNull("Remind"))
                     << "Remind is " << task->real("Remind") << ", not null";
                 EXPECT_TRUE(task->isNull("O_Remind"))
                     << "O_Remind is " << task->real("O_Remind") << ", not null";
             }
         }},

        // --- A series with a deleted occurrence keeps it, run after run.
        {"OrganizerSeriesWithADeletedOccurrenceRunBothTwice",
         addOrganizerSeriesWithADeletedOccurrence,
         {run("2"), run("2")},
         false,
         expectOrganizerSeriesKeepsItsDeletedOccurrence},
    };
}

class RoundTripTest : public ::testing::TestWithParam<Row> {};

TEST_P(RoundTripTest, KeepsEveryValueAndAFurtherRunMovesNothing) {
    const Row& row = GetParam();
    SyncWorld world;
    row.arrange(world);
    // Taken after the records are made and before the first step, so it holds exactly what the
    // round trip must give back.
    const StoreState organizerBefore = organizerRecords(world, {"Modified"});

    std::string direction;
    for (const Step& step : row.steps) {
        if (step.edit) {
            step.edit(world);
            continue;
        }
        // Remembered past the loop, because the further run below uses the direction of the last
        // run.
        direction = step.direction;
        // All four kinds run in every case, so a record of one kind that disturbs another shows up
        // as well.
        ChildResult result =
            world.sync({"--kinds", "notes,tasks,calendar,contacts", "--direction", direction});
        ASSERT_EQ(result.exitStatus, 0) << world.lastRunText();
    }
    if (row.keepsOrganizer) {
        const std::string changes =
            stateChanges(organizerBefore, organizerRecords(world, {"Modified"}));
        EXPECT_TRUE(changes.empty()) << "the round trip changed the organizer's values:" << changes;
    }
    if (row.verify) {
        row.verify(world);
    }

    // A further run in the same direction: the dry run counts nothing to move, and the run
    // changes no value on either side.
    const std::vector<std::string> further{"--kinds", "notes,tasks,calendar,contacts",
                                           "--direction", direction};
    // A copy, so that `further` stays without --dry-run and can serve for the real run afterwards.
    std::vector<std::string> dry = further;
    dry.push_back("--dry-run");
    ChildResult predicted = world.sync(dry);
    ASSERT_EQ(predicted.exitStatus, 0) << world.lastRunText();
    const DryRunCounts counts = dryRunCounts(predicted.out);
    // One line per kind. Without this check, a dry run that printed no counts at all would look
    // like one with nothing to move.
    EXPECT_EQ(counts.lines.size(), 4u) << world.lastRunText();
    std::string moving;
    for (const std::string& line : counts.moving) {
        moving += "\n  " + line;
    }
    EXPECT_TRUE(moving.empty()) << "a further run with --direction " << direction
                                << " would move:" << moving;

    // Both snapshots are taken just before the real run. Unlike the first snapshot this one
    // includes Modified, so a run that writes back equal values under a new time stamp is also
    // caught.
    const StoreState organizer = organizerRecords(world);
    const StoreState handheld = handheldItems();
    ASSERT_EQ(world.sync(further).exitStatus, 0) << world.lastRunText();
    const std::string organizerChanges = stateChanges(organizer, organizerRecords(world));
    EXPECT_TRUE(organizerChanges.empty())
        << "a further run changed the organizer:" << organizerChanges;
    const std::string handheldChanges = stateChanges(handheld, handheldItems());
    EXPECT_TRUE(handheldChanges.empty())
        << "a further run changed the handheld:" << handheldChanges;
}

// The row's name becomes part of the test's name, so it must be unique in the table and made of
// letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(RoundTrip, RoundTripTest, ::testing::ValuesIn(rows()),
                         [](const ::testing::TestParamInfo<Row>& row) { return row.param.name; });

}  // namespace
}  // namespace e2e
