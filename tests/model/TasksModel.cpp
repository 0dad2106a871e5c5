// Tasks. Values: title, start, due, completion (0, 50, 100), priority (1 low to 3 high),
// reminder (its date and time, "" for none), notes and format (the description's text and
// whether it is formatted), repeat (Repeat.h), and on the organizer's side zeroDates (date
// columns that hold a zero instead of NULL, which must stay "").
//
// What each side holds:
//   completion  the organizer 0 to 100; the handheld complete or not (100 or 0). A value
//               the handheld reads the same keeps the organizer's figure.
//   format      the organizer only; a description whose text is unchanged keeps it.
//   reminder    both, exactly; one whose time has passed compares as none.
//   all others  both, exactly.

#include <cmath>

#include "ModelKind.h"
#include "Repeat.h"
#include "common/Clock.h"

namespace model {
namespace {

// Model of one task as named text values. made() and edited() choose the values, writeOrganizer()
// and writeHandheld() store them, the two readers bring them back, and toHandheld() and
// toOrganizer() predict what the other side should hold. The key at the start of the title is what
// finds the same task again on both sides.
class TasksModel final : public ModelKind {
public:
    std::string option() const override { return "tasks"; }
    std::string labelName() const override { return "title"; }

    // The handheld's view lacks format and zeroDates, and its completion has two states: 50
    // becomes "0", as 0 does, and 100 stays "100". The keys must match those readHandheld()
    // produces, or equal tasks would compare as different.
    Values toHandheld(const Values& organizer) const override {
        Values held = organizer;
        held.erase("format");
        held.erase("zeroDates");
        held["completion"] = organizer.at("completion") == "100" ? "100" : "0";
        return held;
    }
    // `before` is the organizer's earlier state of the task, or null when there is none. Without
    // it the description counts as plain and the completion is the handheld's own 0 or 100.
    Values toOrganizer(const Values& handheld, const Values* before) const override {
        Values held = handheld;
        held["zeroDates"] = "";
        held["format"] = before != nullptr && before->at("notes") == handheld.at("notes")
                             ? before->at("format")
                             : "plain";
        // Completions are compared as the handheld would show them. An earlier 50 reads as "0"
        // there, so a handheld "0" keeps 50, while a handheld "100" replaces it.
        if (before != nullptr &&
            toHandheld(*before).at("completion") == handheld.at("completion")) {
            held["completion"] = before->at("completion");
        }
        return held;
    }

    // A passed reminder is blanked so that a side that dropped it still equals a side that kept
    // it. The find() tolerates value sets without a reminder, and the empty check keeps
    // parseDateTime() from getting "".
    Values comparable(const Values& values) const override {
        Values compared = values;
        auto reminder = compared.find("reminder");
        if (reminder != compared.end() && !reminder->second.empty() &&
            parseDateTime(reminder->second) < common::localNow()) {
            reminder->second = "";
        }
        return compared;
    }

    Values made(Random& random, const std::string& key, Side side) const override {
        Values values{{"title", key + " " + randomWords(random, 2)},
                      {"priority", std::to_string(1 + random.below(3))},
                      {"notes", ""},
                      {"format", "plain"},
                      {"reminder", ""},
                      {"repeat", ""}};
        // Start only, due only, both, or neither.
        const int shape = random.below(4);
        // A DateTime counts days, with the time of day as a fraction. The start falls from 5 days
        // before today to 19 days after it, at 09:00, so past and future tasks both occur.
        const DateTime start = today() + random.below(25) - 5 + 9.0 / 24;
        // With both dates the due date builds on the start: 09:00 plus 17 hours plus up to three
        // days gives 02:00 on a later day, so it cannot precede the start. A lone due date is at
        // 17:00.
        const DateTime due =
            (shape == 2 ? start : today() + random.below(25) - 5) + random.below(4) + 17.0 / 24;
        values["start"] = shape == 0 || shape == 2 ? formatDateTime(start) : "";
        values["due"] = shape == 1 || shape == 2 ? formatDateTime(due) : "";
        // The handheld cannot express 50, so a task made there starts from 0 or 100.
        values["completion"] = side == Side::Organizer
                                   ? random.pick(std::vector<std::string>{"0", "50", "100"})
                                   : random.pick(std::vector<std::string>{"0", "100"});
        // Shape 3 has neither date, and randomReminder() needs one of them to count from.
        if (shape != 3 && random.chance(50)) {
            values["reminder"] = randomReminder(random, values);
        }
        if (random.chance(50)) {
            setDescription(random, values, side);
        }
        // A repeat needs a first day as well: the start if there is one, otherwise the due date.
        // writeHandheld() picks its first day by the same rule.
        if (shape != 3 && random.chance(25)) {
            const DateTime first =
                parseDateTime(values["start"].empty() ? values["due"] : values["start"]);
            values["repeat"] = randomRepeat(random, first).text();
        }
        // Both branches give the task the set of keys its own side's reader returns: the organizer
        // has zeroDates and format, the handheld neither.
        if (side == Side::Organizer) {
            values["zeroDates"] = "";
        } else {
            values.erase("format");
        }
        return values;
    }

    // One call makes one kind of change and leaves the other values alone. The key at the front of
    // the title survives, because the writers look the existing task up by it.
    Values edited(Random& random, const Values& current, Side side) const override {
        Values values = current;
        switch (random.below(6)) {
            case 0:
                values["title"] = keyOf(current.at("title")) + " " + randomWords(random, 3);
                break;
            case 1:
                // The organizer moves 50 to 100 and anything else to 50. A step from 0 to 50 is
                // thus a change the handheld cannot see, since both read as "0" there.
                values["completion"] = side == Side::Organizer
                                           ? (current.at("completion") == "50" ? "100" : "50")
                                           : (current.at("completion") == "100" ? "0" : "100");
                break;
            case 2:
                if (random.chance(30)) {
                    values["notes"] = "";  // emptied
                    values["format"] = "plain";
                } else {
                    setDescription(random, values, side);
                }
                break;
            case 3:
                // A set reminder is removed and a missing one added. A task without dates has no
                // day to remind on, so its priority is changed instead.
                if (!current.at("reminder").empty()) {
                    values["reminder"] = "";
                } else if (!current.at("due").empty() || !current.at("start").empty()) {
                    values["reminder"] = randomReminder(random, values);
                } else {
                    values["priority"] = current.at("priority") == "3" ? "1" : "3";
                }
                break;
            case 4:
                // A date emptied, or the due date moved.
                if (!current.at("start").empty() && !current.at("due").empty()) {
                    // With two dates one may go, because the other still anchors a repeat or a
                    // reminder. A lone due date is moved by a day, and a lone start is left alone
                    // and the title changed, so a repeating task does not lose its first day.
                    values[random.chance(50) ? "start" : "due"] = "";
                } else if (!current.at("due").empty()) {
                    values["due"] = formatDateTime(parseDateTime(current.at("due")) + 1);
                } else {
                    values["title"] = keyOf(current.at("title")) + " " + randomWords(random, 2);
                }
                break;
            default:
                values["priority"] = current.at("priority") == "2" ? "3" : "2";
                break;
        }
        // Emptying or rewriting the notes may have put a format back, which the handheld's value
        // set does not have.
        if (side == Side::Handheld) {
            values.erase("format");
        }
        return values;
    }

protected:
    void removeFromOrganizer(e2e::SyncWorld& world, const std::string& key) override {
        world.execute("delete from tasks where ID = ?1", {organizerId(world, key)});
    }
    void removeFromHandheld(const std::string& key) override {
        deleteHandheldItem(poom::kFolderTasks, "Subject", key);
    }

    // Rows marked Deleted count as gone, and the order by ID makes the result independent of how
    // the engine scans the table.
    std::vector<Values> readOrganizer(e2e::SyncWorld& world) override {
        return readRows(world,
                        "select * from tasks where Type = '1' and Deleted is null order by ID",
                        readOrganizerRow);
    }
    std::vector<Values> readHandheld() override {
        std::vector<Values> items;
        e2e::SyncWorld::Store store;
        for (poom::PimItem& task : store.all(poom::kFolderTasks)) {
            // Priority and Importance run in opposite directions: Importance 2 reads as priority 1
            // and Importance 0 as 3. writeHandheld() uses the same subtraction. The reminder time
            // is read just when ReminderSet is on, so a leftover time does not count as a
            // reminder.
            Values values{{"title", task.Text("Subject")},
                          {"start", handheldDate(task.Date("StartDate"))},
                          {"due", handheldDate(task.Date("DueDate"))},
                          {"completion", task.Flag("Complete") ? "100" : "0"},
                          {"priority", std::to_string(3 - task.Number("Importance"))},
                          {"reminder",
                           task.Flag("ReminderSet") ? handheldDate(task.Date("ReminderTime")) : ""},
                          {"notes", withLfLineEnds(task.Text("Body"))},
                          {"repeat", ""}};
            // The flag is checked first because writeHandheld() uses the same
            // GetRecurrencePattern() call to give a cleared task its pattern; a read should not do
            // that to a task that does not repeat.
            if (task.Flag("IsRecurring")) {
                values["repeat"] = readPattern(*task.GetRecurrencePattern());
            }
            items.push_back(std::move(values));
        }
        return items;
    }

private:
    static std::int64_t organizerId(e2e::SyncWorld& world, const std::string& key) {
        return organizerIdOf(world, "select ID, Title from tasks where Type = '1'", "Title", key);
    }
    static std::int32_t handheldOid(e2e::SyncWorld::Store& store, const std::string& key) {
        return handheldOidOf(store, poom::kFolderTasks, "Subject", key);
    }

    // On the due (or start) day itself, two days before it, or long past.
    static std::string randomReminder(Random& random, const Values& values) {
        // floor() drops the time of day, so the offsets below count from midnight: a due date at
        // 17:00 gives 08:00 that day or 17:30 two days before. The last choice, 10:00 three days
        // ago, has passed and is blanked by comparable().
        const DateTime day = std::floor(
            parseDateTime(values.at("due").empty() ? values.at("start") : values.at("due")));
        switch (random.below(3)) {
            case 0:
                return formatDateTime(day + 8.0 / 24);
            case 1:
                return formatDateTime(day - 2 + 17.5 / 24);
            default:
                return formatDateTime(today() - 3 + 10.0 / 24);
        }
    }

    void writeOrganizer(e2e::SyncWorld& world, const Values& values, bool isNew) override {
        const bool reminder = !values.at("reminder").empty();
        // The reminder goes into both Remind and O_Remind, and readOrganizerRow() takes it from
        // O_Remind. Completed_Date is today for a finished task and NULL otherwise. The stamp in
        // Modified differs between a new row and an edited one.
        std::vector<std::pair<std::string, db::Value>> columns{
            {"Type", "1"},
            {"HasAttachment", "N"},
            {"Title", values.at("title")},
            {"B_Date", dateValue(values.at("start"))},
            {"End_Date", dateValue(values.at("due"))},
            {"Completion", std::int64_t{std::stoi(values.at("completion"))}},
            {"Completed_Date", values.at("completion") == "100" ? db::Value{today()} : db::Value{}},
            {"Priority", std::int64_t{std::stoi(values.at("priority"))}},
            {"Remind_Check", reminder ? "Y" : "N"},
            {"Remind", dateValue(values.at("reminder"))},
            {"O_Remind", dateValue(values.at("reminder"))},
            {"Description", descriptionColumn(values)},
            {"Modified", isNew ? madeModified() : editedModified()}};
        for (const Column& column : organizerRepeatColumns(Repeat::parse(values.at("repeat")))) {
            columns.emplace_back(column.name, column.value);
        }
        // Id 0 asks for a new row. For an edit the id is looked up by the key in the new title,
        // which works because edited() keeps that key.
        writeRow(world, "tasks", columns,
                 isNew ? 0 : organizerId(world, keyOf(values.at("title"))));
    }

    static Values readOrganizerRow(db::Query& row) {
        Values values{
            {"title", row.text("Title")},
            {"start", readDate(row, "B_Date")},
            {"due", readDate(row, "End_Date")},
            {"completion", std::to_string(row.integer("Completion"))},
            {"priority", std::to_string(row.integer("Priority"))},
            {"reminder", row.text("Remind_Check") == "Y" ? readDate(row, "O_Remind") : ""},
            {"notes", ""},
            {"format", "plain"},
            {"repeat", readOrganizerRepeat(row)},
            {"zeroDates", ""}};
        // Names the columns that hold a zero where NULL belongs, separated by spaces, for example
        // "Remind O_Remind". toOrganizer() expects "", so a single such column makes the
        // comparison fail and shows its name.
        for (const char* column : {"Completed_Date", "Remind", "O_Remind", "Per_Date"}) {
            if (readDate(row, column) == "0.0") {
                values["zeroDates"] += std::string(values["zeroDates"].empty() ? "" : " ") + column;
            }
        }
        readDescription(row, values["notes"], values["format"]);
        return values;
    }

    void writeHandheld(const Values& values, bool isNew) override {
        e2e::SyncWorld::Store store;
        // One function fills a new task and an existing one alike, so it sets every property of
        // the model, including the empty ones; otherwise an edit that clears a value would leave
        // the old one standing.
        auto fill = [&](poom::PimItem& task) {
            task.SetText("Subject", values.at("title"));
            task.SetDate("StartDate", handheldValue(values.at("start")));
            task.SetDate("DueDate", handheldValue(values.at("due")));
            task.SetFlag("Complete", values.at("completion") == "100");
            task.SetNumber("Importance", 3 - std::stoi(values.at("priority")));
            task.SetFlag("ReminderSet", !values.at("reminder").empty());
            task.SetDate("ReminderTime", handheldValue(values.at("reminder")));
            task.SetText("Body", values.at("notes"));
            const std::optional<Repeat> repeat = Repeat::parse(values.at("repeat"));
            // The old pattern is dropped first, so that a new one is built from the values alone
            // and a task without a repeat ends up without a pattern.
            task.ClearRecurrencePattern();
            if (repeat) {
                // made() and edited() leave a repeating task at least one date, so this text is
                // not empty when it is parsed.
                const std::string& first =
                    values.at("start").empty() ? values.at("due") : values.at("start");
                applyPattern(*task.GetRecurrencePattern(), *repeat, parseDateTime(first));
            }
        };
        if (isNew) {
            store.add(poom::kFolderTasks, fill);
        } else {
            store.change(poom::kFolderTasks, handheldOid(store, keyOf(values.at("title"))), fill);
        }
    }

    // An empty text stands for no date, which the handheld stores as its own noDate() value, not
    // as day 0.
    static DateTime handheldValue(const std::string& text) {
        return text.empty() ? poom::noDate() : parseDateTime(text);
    }
};

}  // namespace

std::unique_ptr<ModelKind> tasksModel() {
    return std::make_unique<TasksModel>();
}

}  // namespace model
