// Appointments. Values: title, start, end, allDay ("1" or "0"), reminder (the lead in
// minutes, "" for none), notes and format, repeat (Repeat.h), exceptions (the series'
// deleted and changed occurrences by their position: "2|deleted; 4|changed|title|start|end"),
// and on the organizer's side unit (the unit the lead is kept in) and zeroDates.
//
// What each side holds:
//   unit        the organizer only: it keeps its lead as an amount of a unit, the handheld
//               as minutes. A lead that arrives unchanged keeps the organizer's unit; a
//               changed one may come in any unit that gives the same minutes.
//   format      the organizer only; a description whose text is unchanged keeps it.
//   reminder    both, in minutes; a single appointment's whose time (the start less the
//               lead) has passed compares as none: the organizer switches it off. A
//               series' rings again at its next occurrence and stays on.
//   all others  both, exactly: every lead in minutes, every series end, every exception.

#include <algorithm>
#include <cmath>
#include <set>
#include <sstream>

#include "ModelKind.h"
#include "Repeat.h"
#include "common/Clock.h"

namespace model {
namespace {

// The row's position in kUnits is the code stored in the organizer, so rows may be neither
// reordered nor dropped without changing what a stored code means.
struct Unit {
    const char* name;
    int minutes;
};
// The organizer's reminder units by their code in Remind_Before_Val.
constexpr Unit kUnits[] = {{"minutes", 1}, {"hours", 60}, {"days", 1440}, {"weeks", 10080}};

// The unit is an index into kUnits, so {25, 1} is 25 hours, or 25 * 60 = 1500 minutes.
struct Lead {
    int amount;
    int unit;
};
// Leads a person sets in the organizer: 15 and 90 minutes, an hour, 25 hours, two days, a week.
const std::vector<Lead> kOrganizerLeads{{15, 0}, {90, 0}, {1, 1}, {25, 1}, {2, 2}, {1, 3}};
// These are the same six leads in minutes: {2, 2} above is 2 * 1440 = 2880 here. A lead set on
// either side can therefore equal one set on the other.
const std::vector<int> kHandheldLeads{15, 90, 60, 1500, 2880, 10080};

// The index counts from 0 along the series, where 0 is its first occurrence. Title, start and end
// stay empty for a deleted occurrence and are left out of its text.
struct Exception {
    int index = 0;
    bool deleted = true;
    std::string title;
    std::string start;
    std::string end;
};

// The list is taken by value, so sorting it leaves the caller's order alone. Sorting by index
// gives the same text whatever order the rows or the handheld's exceptions were read in, which
// lets the two sides be compared as plain strings.
std::string exceptionsText(std::vector<Exception> exceptions) {
    std::sort(exceptions.begin(), exceptions.end(),
              [](const Exception& a, const Exception& b) { return a.index < b.index; });
    std::string text;
    for (const Exception& exception : exceptions) {
        text += (text.empty() ? "" : "; ") + std::to_string(exception.index) +
                (exception.deleted
                     ? "|deleted"
                     : "|changed|" + exception.title + "|" + exception.start + "|" + exception.end);
    }
    return text;
}

// Reverses exceptionsText; an empty text gives an empty list. Titles must hold neither "|" nor ";
// ", since both are taken as separators. An entry with too few parts throws from at(), and a
// position that is not a number throws from stoi.
std::vector<Exception> parseExceptions(const std::string& text) {
    std::vector<Exception> exceptions;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find("; ", start);
        // With no further separator the count is npos, which takes the rest of the text as the
        // last entry.
        std::string entry = text.substr(start, end == std::string::npos ? end : end - start);
        std::vector<std::string> parts;
        std::istringstream in(entry);
        for (std::string part; std::getline(in, part, '|');) {
            parts.push_back(part);
        }
        Exception exception;
        exception.index = std::stoi(parts.at(0));
        exception.deleted = parts.at(1) == "deleted";
        if (!exception.deleted) {
            exception.title = parts.at(2);
            exception.start = parts.at(3);
            exception.end = parts.at(4);
        }
        exceptions.push_back(exception);
        // Steps over both characters of "; ". After the last entry it goes to the end of the text,
        // which stops the loop.
        start = end == std::string::npos ? text.size() : end + 2;
    }
    return exceptions;
}

class AppointmentsModel final : public ModelKind {
public:
    std::string option() const override { return "calendar"; }
    std::string labelName() const override { return "title"; }

    // Drops what the handheld does not hold, which leaves the same set of keys that readHandheld
    // gives.
    Values toHandheld(const Values& organizer) const override {
        Values held = organizer;
        for (const char* only : {"format", "zeroDates", "unit"}) {
            held.erase(only);
        }
        return held;
    }
    // Here before is the appointment's earlier organizer values, or null when there are none.
    // Without them nothing can be kept: the format becomes "plain" and a lead may come in any
    // unit.
    Values toOrganizer(const Values& handheld, const Values* before) const override {
        Values held = handheld;
        held["zeroDates"] = "";
        held["format"] = before != nullptr && before->at("notes") == handheld.at("notes")
                             ? before->at("format")
                             : "plain";
        // With "60" and "hours" before, an incoming "60" keeps "hours", while an incoming "90"
        // gives kAnyValue. An empty reminder has an empty unit, whatever was there before.
        held["unit"] = handheld.at("reminder").empty() ? ""
                       : before != nullptr && before->at("reminder") == handheld.at("reminder")
                           ? before->at("unit")
                           : kAnyValue;
        return held;
    }

    // Blanks the reminder of a single appointment once its time has passed. The result depends on
    // the current time, so the same values can compare differently later on. Keys that are absent
    // are tolerated.
    Values comparable(const Values& values) const override {
        Values compared = values;
        auto reminder = compared.find("reminder");
        auto start = compared.find("start");
        const bool series =
            Repeat::parse(values.count("repeat") ? values.at("repeat") : "").has_value();
        // Dates count in days, so the lead is divided by 1440.0: 2880 minutes before the start is
        // 2.0 days earlier. The digits check keeps stoi away from the "unit 7" sort of text that
        // readOrganizerRow gives for an unknown unit; such a reminder stays as it is and shows up
        // in the comparison.
        if (!series && reminder != compared.end() && start != compared.end() &&
            !reminder->second.empty() &&
            reminder->second.find_first_not_of("0123456789") == std::string::npos &&
            parseDateTime(start->second) - std::stoi(reminder->second) / 1440.0 <
                common::localNow()) {
            reminder->second = "";
            // The handheld's values have no unit, and assigning without this check would add the
            // key on one side only.
            if (compared.contains("unit")) {
                compared["unit"] = "";
            }
        }
        return compared;
    }

    // Fills the keys of both sides first and lets finish cut them to the given side. The day falls
    // between 6 days ago and 19 days ahead, as the draw of 0 to 25 is lowered by 6.
    Values made(Random& random, const std::string& key, Side side) const override {
        Values values{{"title", key + " " + randomWords(random, 2)},
                      {"allDay", "0"},
                      {"reminder", ""},
                      {"unit", ""},
                      {"notes", ""},
                      {"format", "plain"},
                      {"repeat", ""},
                      {"exceptions", ""}};
        // Some begin in the past, so that their reminders have passed.
        const DateTime day = today() + random.below(26) - 6;
        // An all-day appointment runs from midnight to the next midnight. It gets no repeat, as
        // that is drawn only in the other branch.
        if (random.chance(15)) {
            values["allDay"] = "1";
            values["start"] = formatDateTime(day);
            values["end"] = formatDateTime(day + 1);
        } else {
            // Hours become a fraction of a day: 10.5 / 24 = 0.4375, which is half past ten.
            const DateTime start = day + random.pick(std::vector<double>{8.0, 10.5, 18.0}) / 24;
            values["start"] = formatDateTime(start);
            values["end"] = formatDateTime(start + random.pick(std::vector<double>{60, 90}) / 1440);
            if (random.chance(40)) {
                // The repeat must be in values before addException is called, because that reads
                // it back from there to work out the occurrence.
                const Repeat repeat = randomRepeat(random, start);
                values["repeat"] = repeat.text();
                std::vector<Exception> exceptions;
                // Up to two attempts. The second adds nothing if it draws the position of the
                // first, so two attempts may leave one exception.
                for (int i = random.below(3); i > 0; --i) {
                    addException(random, values, exceptions);
                }
                values["exceptions"] = exceptionsText(exceptions);
            }
        }
        if (random.chance(60)) {
            setReminder(random, values, side);
        }
        if (random.chance(50)) {
            setDescription(random, values, side);
        }
        finish(values, side);
        return values;
    }

    // Changes one aspect of the appointment. Draws 3 and 4 both reach the default branch, so
    // exceptions or a move come up twice as often as any other kind of edit.
    Values edited(Random& random, const Values& current, Side side) const override {
        Values values = current;
        switch (random.below(5)) {
            case 0:
                // The key at the front of the title is kept, because the writers use it to find
                // the stored item again.
                values["title"] = keyOf(current.at("title")) + " " + randomWords(random, 3);
                break;
            case 1:
                // An appointment without a reminder goes straight to setReminder, so this case
                // does not spend its turn clearing what is already empty.
                if (!current.at("reminder").empty() && random.chance(40)) {
                    values["reminder"] = "";
                    values["unit"] = "";
                } else {
                    setReminder(random, values, side);
                }
                break;
            case 2:
                if (random.chance(30)) {
                    values["notes"] = "";
                    values["format"] = "plain";
                } else {
                    setDescription(random, values, side);
                }
                break;
            default:
                // A series is not moved here, only given an exception, so the positions of its
                // earlier exceptions still refer to the same occurrences. If addException draws a
                // taken position, the values stay as they were.
                if (!current.at("repeat").empty()) {
                    // A deleted or changed occurrence, made on this side.
                    std::vector<Exception> exceptions = parseExceptions(current.at("exceptions"));
                    addException(random, values, exceptions);
                    values["exceptions"] = exceptionsText(exceptions);
                } else {
                    // Moved a day later.
                    values["start"] = formatDateTime(parseDateTime(current.at("start")) + 1);
                    // The end moves by the same day as the start, which keeps the length.
                    values["end"] = formatDateTime(parseDateTime(current.at("end")) + 1);
                }
                break;
        }
        // After a sync the expected unit may be kAnyValue. writeOrganizer finds no such name in
        // kUnits and stores the lead under code 0, so a later read gives "minutes".
        if (side == Side::Organizer && values["unit"] == kAnyValue) {
            values["unit"] = "minutes";  // written back as the organizer shows it
        }
        finish(values, side);
        return values;
    }

protected:
    void removeFromOrganizer(e2e::SyncWorld& world, const std::string& key) override {
        // The organizer deletes a series with its exception rows.
        world.execute("delete from calendar where ID = ?1 or OwnerID = ?1",
                      {organizerId(world, key)});
    }
    void removeFromHandheld(const std::string& key) override {
        deleteHandheldItem(poom::kFolderCalendar, "Subject", key);
    }

    std::vector<Values> readOrganizer(e2e::SyncWorld& world) override {
        // Rows without a Type are single appointments and whole series. Exception rows carry Type
        // 3 or 4 and are gathered under their series by readOrganizerRow, so without this
        // condition they would be listed as appointments of their own.
        return readRows(world,
                        "select * from calendar where Type is null and Deleted is null order by ID",
                        [&](db::Query& row) { return readOrganizerRow(world, row); });
    }
    std::vector<Values> readHandheld() override {
        std::vector<Values> items;
        e2e::SyncWorld::Store store;
        for (poom::PimItem& item : store.all(poom::kFolderCalendar)) {
            // The minutes are read only when this flag is set; otherwise the reminder is "",
            // whatever number the item holds.
            const bool reminder = item.Flag("ReminderSet");
            Values values{
                {"title", item.Text("Subject")},
                {"start", handheldDate(item.Date("Start"))},
                {"end", handheldDate(item.Date("End"))},
                {"allDay", item.Flag("AllDayEvent") ? "1" : "0"},
                {"reminder",
                 reminder ? std::to_string(item.Number("ReminderMinutesBeforeStart")) : ""},
                {"notes", withLfLineEnds(item.Text("Body"))},
                {"repeat", ""},
                {"exceptions", ""}};
            if (item.Flag("IsRecurring")) {
                // The pattern is asked for only when the item says it recurs. Its text must be one
                // that Repeat::parse accepts, since the result is dereferenced straight away.
                poom::RecurrencePattern& pattern = *item.GetRecurrencePattern();
                values["repeat"] = readPattern(pattern);
                const Repeat repeat = *Repeat::parse(values["repeat"]);
                const DateTime start = item.Date("Start");
                std::vector<Exception> exceptions;
                // The pattern's exceptions are numbered from 1 up to and including the count.
                for (int i = 1; i <= pattern.ExceptionCount(); ++i) {
                    const poom::RecurrenceException* found = pattern.Exception(i);
                    Exception exception;
                    // The handheld names an exception by its original date, the organizer by its
                    // position. Turning the date into a position here is what makes the two texts
                    // comparable.
                    exception.index = occurrenceOn(repeat, start, found->OriginalDate());
                    exception.deleted = found->Deleted();
                    // A deleted occurrence is not asked for its appointment; only a changed one
                    // has values to read.
                    if (!exception.deleted) {
                        const poom::PimItem& moved = *found->AppointmentItem();
                        exception.title = moved.Text("Subject");
                        exception.start = handheldDate(moved.Date("Start"));
                        exception.end = handheldDate(moved.Date("End"));
                    }
                    exceptions.push_back(exception);
                }
                values["exceptions"] = exceptionsText(exceptions);
            }
            items.push_back(std::move(values));
        }
        return items;
    }

private:
    // The Type condition matters for the lookup by key: a changed occurrence's title begins with
    // the series' key and a deleted one repeats the series' title, so either row could otherwise
    // be taken for the series itself.
    static std::int64_t organizerId(e2e::SyncWorld& world, const std::string& key) {
        return organizerIdOf(world, "select ID, Title from calendar where Type is null", "Title",
                             key);
    }
    static std::int32_t handheldOid(e2e::SyncWorld::Store& store, const std::string& key) {
        return handheldOidOf(store, poom::kFolderCalendar, "Subject", key);
    }

    // Brings made or edited values to the keys that the side's own reader returns: zeroDates,
    // format and unit on the organizer, none of the three on the handheld.
    static void finish(Values& values, Side side) {
        if (side == Side::Organizer) {
            values["zeroDates"] = "";
        } else {
            values.erase("format");
            values.erase("unit");
        }
    }

    // Sets the reminder in minutes on both sides, and on the organizer its unit as well. The pair
    // {25, 1} gives "1500" and "hours"; the handheld's pick gives just "1500".
    static void setReminder(Random& random, Values& values, Side side) {
        if (side == Side::Organizer) {
            const Lead lead = random.pick(kOrganizerLeads);
            values["reminder"] = std::to_string(lead.amount * kUnits[lead.unit].minutes);
            values["unit"] = kUnits[lead.unit].name;
        } else {
            values["reminder"] = std::to_string(random.pick(kHandheldLeads));
        }
    }

    // One more exception at a position from 1 to 4 that has none yet.
    static void addException(Random& random, const Values& values,
                             std::vector<Exception>& exceptions) {
        std::set<int> taken;
        for (const Exception& exception : exceptions) {
            taken.insert(exception.index);
        }
        // Position 0 is never drawn, so the first occurrence stays untouched. A taken position is
        // not drawn again: the function returns and leaves the list unchanged.
        const int index = 1 + random.below(4);
        if (taken.contains(index)) {
            return;
        }
        // The occurrence at a position is the last of index + 1 occurrences counted from the
        // start. The series must run that long, five occurrences for position 4.
        const DateTime start = parseDateTime(values.at("start"));
        const DateTime occurrence = occurrences(*Repeat::parse(values.at("repeat")), start,
                                                index + 1)[static_cast<std::size_t>(index)];
        Exception exception;
        exception.index = index;
        exception.deleted = random.chance(50);
        if (!exception.deleted) {
            exception.title = keyOf(values.at("title")) + " moved " + randomWords(random, 1);
            // The changed occurrence starts two hours after its regular time and lasts one hour:
            // 10:30 becomes 12:30 to 13:30. Even an 18:00 start stays on the same day.
            exception.start = formatDateTime(occurrence + 2.0 / 24);
            exception.end = formatDateTime(occurrence + 3.0 / 24);
        }
        exceptions.push_back(exception);
    }

    // Writes the main row first, as its ID is needed to own the exception rows, and then writes
    // those anew.
    void writeOrganizer(e2e::SyncWorld& world, const Values& values, bool isNew) override {
        const std::vector<Exception> exceptions = parseExceptions(values.at("exceptions"));
        const std::string& reminder = values.at("reminder");
        // Without a reminder the row still gets an amount, 15 under code 0, but Remind_Check is
        // "N" and the reader then ignores both.
        std::int64_t amount = reminder.empty() ? 15 : std::stoi(reminder);
        std::int64_t unit = 0;
        // Turns minutes back into the organizer's amount: "1500" with "hours" is stored as 25
        // under code 1. An empty unit or kAnyValue matches no name and leaves the plain minutes
        // under code 0. A named unit must go with a reminder that it divides evenly, or the
        // remainder is lost.
        for (std::size_t code = 0; code < std::size(kUnits); ++code) {
            if (values.at("unit") == kUnits[code].name) {
                unit = static_cast<std::int64_t>(code);
                amount = std::stoi(reminder) / kUnits[code].minutes;
            }
        }
        const DateTime start = parseDateTime(values.at("start"));
        // Remind holds the moment itself, the start less the lead in days, and is null when there
        // is no reminder. HasException must agree with the rows inserted further down.
        std::vector<std::pair<std::string, db::Value>> columns{
            {"HasAttachment", "N"},
            {"HasException", exceptions.empty() ? "N" : "Y"},
            {"Title", values.at("title")},
            {"B_Date", start},
            {"End_Date", parseDateTime(values.at("end"))},
            {"All_Day", values.at("allDay") == "1" ? "Y" : "N"},
            {"Priority", std::int64_t{2}},
            {"Remind_Check", reminder.empty() ? "N" : "Y"},
            {"Remind_Before", amount},
            {"Remind_Before_Val", unit},
            {"Remind",
             reminder.empty() ? db::Value{} : db::Value{start - std::stoi(reminder) / 1440.0}},
            {"Description", descriptionColumn(values)},
            {"Modified", isNew ? madeModified() : editedModified()}};
        const std::optional<Repeat> repeat = Repeat::parse(values.at("repeat"));
        for (const Column& column : organizerRepeatColumns(repeat)) {
            columns.emplace_back(column.name, column.value);
        }
        // An existing row is found by the key in the new title, which works because edits keep
        // that key. A new one passes 0 in place of an ID.
        const std::int64_t id = writeRow(world, "calendar", columns,
                                         isNew ? 0 : organizerId(world, keyOf(values.at("title"))));
        // Old exception rows go first. Otherwise an edit that adds one exception would leave the
        // earlier ones stored twice.
        world.execute("delete from calendar where OwnerID = ?1", {id});
        for (const Exception& exception : exceptions) {
            // Dereferencing the repeat relies on exceptions being present only for a series; a
            // single appointment has none, so the loop does not run.
            const DateTime occurrence = occurrences(*repeat, start, exception.index + 1).back();
            const DateTime length = parseDateTime(values.at("end")) - start;
            // A deleted occurrence is stored as a row too, with Type 3, the series' title and its
            // regular time and length. A changed one has Type 4 and its own title and times.
            world.insert(
                "calendar",
                {{"OwnerID", id},
                 {"Type", std::int64_t{exception.deleted ? 3 : 4}},
                 {"RecurrenceIndex", std::int64_t{exception.index}},
                 {"HasAttachment", "N"},
                 {"HasException", "N"},
                 {"Title", exception.deleted ? values.at("title") : exception.title},
                 {"B_Date", exception.deleted ? occurrence : parseDateTime(exception.start)},
                 {"End_Date",
                  exception.deleted ? occurrence + length : parseDateTime(exception.end)},
                 {"All_Day", "N"},
                 {"Priority", std::int64_t{2}},
                 {"Remind_Check", "N"},
                 {"Repeat", "0"},
                 {"Modified", isNew ? madeModified() : editedModified()}});
        }
    }

    // Reads one main row and then, with a second query, the exceptions it owns. An unknown unit
    // code gives a text such as "unit 7" in place of minutes, so it shows as a difference and is
    // not mistaken for some lead.
    static Values readOrganizerRow(e2e::SyncWorld& world, db::Query& row) {
        const bool reminder = row.text("Remind_Check") == "Y";
        const std::int64_t unit = row.integer("Remind_Before_Val");
        // Guards the index into kUnits, as the code comes straight from the row.
        const bool knownUnit = unit >= 0 && unit < static_cast<std::int64_t>(std::size(kUnits));
        Values values{
            {"title", row.text("Title")},
            {"start", readDate(row, "B_Date")},
            {"end", readDate(row, "End_Date")},
            {"allDay", row.text("All_Day") == "Y" ? "1" : "0"},
            {"reminder", !reminder ? ""
                         : knownUnit
                             ? std::to_string(row.integer("Remind_Before") *
                                              kUnits[static_cast<std::size_t>(unit)].minutes)
                             : "unit " + std::to_string(unit)},
            {"unit", reminder && knownUnit ? kUnits[static_cast<std::size_t>(unit)].name : ""},
            {"notes", ""},
            {"format", "plain"},
            {"repeat", readOrganizerRepeat(row)},
            {"exceptions", ""},
            {"zeroDates", ""}};
        // Collects the names of date columns that read as "0.0", separated by blanks, as in
        // "Remind DismissDate". The model's own values hold "" here, so such a column shows up in
        // a comparison.
        for (const char* column : {"Remind", "Per_Date", "DismissDate"}) {
            if (readDate(row, column) == "0.0") {
                values["zeroDates"] += std::string(values["zeroDates"].empty() ? "" : " ") + column;
            }
        }
        readDescription(row, values["notes"], values["format"]);
        std::vector<Exception> exceptions;
        for (auto owned = world.select(
                 "select * from calendar where OwnerID = ?1 and Deleted is null order by ID",
                 {row.integer("ID")});
             !owned->eof(); owned->next()) {
            Exception exception;
            exception.index = static_cast<int>(owned->integer("RecurrenceIndex"));
            // Type 3 means deleted; any other owned row is read as a changed occurrence.
            exception.deleted = owned->text("Type") == "3";
            if (!exception.deleted) {
                exception.title = owned->text("Title");
                exception.start = readDate(*owned, "B_Date");
                exception.end = readDate(*owned, "End_Date");
            }
            exceptions.push_back(exception);
        }
        values["exceptions"] = exceptionsText(exceptions);
        return values;
    }

    void writeHandheld(const Values& values, bool isNew) override {
        e2e::SyncWorld::Store store;
        // One function fills both new and existing items, so it must set or clear whatever an
        // earlier state could have left behind.
        auto fill = [&](poom::PimItem& item) {
            const DateTime start = parseDateTime(values.at("start"));
            item.SetText("Subject", values.at("title"));
            item.SetDate("Start", start);
            item.SetDate("End", parseDateTime(values.at("end")));
            item.SetFlag("AllDayEvent", values.at("allDay") == "1");
            item.SetFlag("ReminderSet", !values.at("reminder").empty());
            if (!values.at("reminder").empty()) {
                item.SetNumber("ReminderMinutesBeforeStart", std::stoi(values.at("reminder")));
            }
            item.SetText("Body", values.at("notes"));
            // Cleared before the repeat is looked at: an appointment that no longer repeats ends
            // up single, and a series is built again from its values.
            item.ClearRecurrencePattern();
            const std::optional<Repeat> repeat = Repeat::parse(values.at("repeat"));
            if (!repeat) {
                return;
            }
            // The pattern has to be in place before exceptions are added, since each is named by
            // the date of one of its occurrences.
            applyPattern(*item.GetRecurrencePattern(), *repeat, start);
            for (const Exception& exception : parseExceptions(values.at("exceptions"))) {
                const DateTime occurrence = occurrences(*repeat, start, exception.index + 1).back();
                poom::RecurrenceException* made = item.AddRecurrenceException(occurrence);
                if (exception.deleted) {
                    made->Delete();
                } else {
                    // A moved occurrence starts from its series' notes and reminder; the
                    // model's occurrences hold neither, as the organizer's exception rows
                    // it makes do not, so that a series made alike on both sides is alike.
                    poom::PimItem* moved = made->AppointmentItem();
                    moved->SetText("Subject", exception.title);
                    moved->SetDate("Start", parseDateTime(exception.start));
                    moved->SetDate("End", parseDateTime(exception.end));
                    moved->SetText("Body", "");
                    moved->SetFlag("ReminderSet", false);
                }
            }
        };
        if (isNew) {
            store.add(poom::kFolderCalendar, fill);
        } else {
            store.change(poom::kFolderCalendar, handheldOid(store, keyOf(values.at("title"))),
                         fill);
        }
    }
};

}  // namespace

// The class is local to this file, so callers get it through this function and use it as a
// ModelKind.
std::unique_ptr<ModelKind> appointmentsModel() {
    return std::make_unique<AppointmentsModel>();
}

}  // namespace model
