/*
 * Checks how an organizer's record and a handheld's record are judged equal, for tasks, contacts,
 * appointments and notes. Most tests run a table of named cases: two equal records are built, a
 * case's function or values change one or both, and the verdict is compared with the expected one.
 * The identifiers are checked along with it, because a match writes the handheld's oid into the
 * organizer's record and the organizer's recId into the handheld's. The appointment tests go on to
 * exception lists, where a plain search of the whole list serves as the reference for random
 * series, and a counter bounds the comparisons made.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "NoteRecords.h"
#include "common/DateTime.h"
#include "convert/Occurrences.h"
#include "sync/Equivalence.h"

namespace {

// The time defaults to midnight, so a bare date gives a whole day. Milliseconds are there for
// differences smaller than the tolerance of the start comparison.
DateTime at(int year, int month, int day, int hour = 0, int minute = 0, int second = 0,
            int millisecond = 0) {
    return common::encodeDateTime({year, month, day, hour, minute, second, millisecond});
}

// The moment the tests compare reminders at: after the tasks' start, before their due day.
constexpr DateTime kNow = 45001.0;

// The start, 45000.0, lies one day before kNow and the due date, 45002.0, one day after it. A case
// can therefore place a reminder on either side of kNow while the task is still open. Neither
// reminder nor repetition is set here; the cases that need them switch them on themselves.
xTaskData plainTask() {
    xTaskData task;
    task.title = "Pay the rent";
    task.startDate = 45000.0;
    task.dueDate = 45002.0;
    task.completion = 0;
    task.priority = 2;
    setBuffer(task.notes, task.notesLength, "by transfer");
    return task;
}

// `change` gets both records, since many rules show only when the two sides are altered in
// different ways. It runs after the identifiers are set and must leave them alone, or the checks
// after the comparison lose their meaning.
struct TaskCase {
    const char* name;
    std::function<void(xTaskData& organizer, xTaskData& device)> change;
    bool equivalent;
};

// Both tasks start out equal, so the change of a case is the sole reason for a refusal. When a
// member is added to the comparison, it needs a case that differs in that member alone.
TEST(SameTask, ComparesTheNamedMembersOnly) {
    const std::vector<TaskCase> cases = {
        {"identical", [](xTaskData&, xTaskData&) {}, true},
        {"title differs in case", [](xTaskData&, xTaskData& d) { d.title = "pay the rent"; },
         false},
        {"due one second later", [](xTaskData&, xTaskData& d) { d.dueDate += 1.0 / 86400; }, false},
        {"completion", [](xTaskData&, xTaskData& d) { d.completion = 100; }, false},
        // The handheld knows only done or not done.
        {"part done is not done", [](xTaskData& q, xTaskData&) { q.completion = 50; }, true},
        {"done beyond 100",
         [](xTaskData& q, xTaskData& d) {
             // Completion is reduced to done or not done before it is compared: 100 and 120 are
             // both done, just as 50 and 0 in the case above are both not done.
             q.completion = 100;
             d.completion = 120;
         },
         true},
        {"priority", [](xTaskData&, xTaskData& d) { d.priority = 1; }, false},
        {"notes", [](xTaskData&, xTaskData& d) { setBuffer(d.notes, d.notesLength, "cash"); },
         false},
        {"absent notes equal empty notes",
         [](xTaskData& q, xTaskData& d) {
             // One side has a buffer holding an empty text, the other has no buffer at all. The
             // reset leaves notesLength as plainTask() set it, so the comparison must look at the
             // pointer before it relies on the length.
             setBuffer(q.notes, q.notesLength, "");
             d.notes.reset();
         },
         true},
        {"completed date and reminder time take no part",
         [](xTaskData&, xTaskData& d) {
             // 45001.5 lies after kNow, but neither side has its reminder switched on, so the time
             // is not looked at.
             d.completedDate = 45001.0;
             d.reminderTime = 45001.5;
         },
         true},
        {"reminder lead when reminding",
         [](xTaskData& q, xTaskData& d) {
             // Both reminders are half a day ahead of kNow and so still count. With equal times,
             // the lead is the one difference left to cause the refusal.
             q.remind = d.remind = true;
             q.reminderTime = d.reminderTime = 45001.5;
             q.remindLead = 1440;
         },
         false},
        {"reminder lead without reminder", [](xTaskData& q, xTaskData&) { q.remindLead = 1440; },
         true},
        {"reminder to ring on one side only",
         [](xTaskData&, xTaskData& d) {
             // The reminder is at 45001.5 and kNow is 45001.0, so it has yet to ring and cannot be
             // taken as switched off.
             d.remind = true;
             d.reminderTime = 45001.5;
         },
         false},
        // The organizer stores a passed reminder switched off; the handheld keeps it on.
        {"passed reminder is no reminder",
         [](xTaskData&, xTaskData& d) {
             // 45000.5 is half a day before kNow, so this reminder counts as off. Its lead of 2160
             // then drops out too, as for a task without a reminder.
             d.remind = true;
             d.reminderTime = 45000.5;
             d.remindLead = 2160;
         },
         true},
        // The handheld's reader never sets a task's isRecurring: its repeat code tells.
        {"repeating task as the handheld reads it",
         [](xTaskData& q, xTaskData& d) {
             // isRecurring is set on the organizer's side alone. Comparing that flag directly
             // would refuse each repeating task that comes from the handheld, so the verdict has
             // to rest on the repeat codes.
             q.isRecurring = 1;
             setRepeatCode(q, "11");
             setRepeatCode(d, "11");
         },
         true},
        {"repeating in the organizer only",
         [](xTaskData& q, xTaskData& d) {
             q.isRecurring = 1;
             setRepeatCode(q, "11");
             setRepeatCode(d, "0");
         },
         false},
        {"same pattern, both repeating",
         [](xTaskData& q, xTaskData& d) {
             for (xTaskData* t : {&q, &d}) {
                 t->isRecurring = 1;
                 setRepeatCode(*t, "2");
                 setWeekDays(*t, "0101010");
                 t->interval = 1;
             }
         },
         true},
        {"week days differ",
         [](xTaskData& q, xTaskData& d) {
             for (xTaskData* t : {&q, &d}) {
                 t->isRecurring = 1;
                 setRepeatCode(*t, "2");
             }
             // The patterns differ in the fourth position alone, 1 against 0. The interval is left
             // at the same default on both sides, so it cannot be what refuses the pair.
             setWeekDays(q, "0101010");
             setWeekDays(d, "0100010");
         },
         false},
    };
    for (const TaskCase& c : cases) {
        SCOPED_TRACE(c.name);
        xTaskData organizer = plainTask();
        xTaskData device = plainTask();
        // Each side gets the identifier it owns, and the other one stays 0. A copied identifier is
        // then easy to tell from one that was never written.
        organizer.recId = 7;
        device.oid = 9001;
        c.change(organizer, device);
        EXPECT_EQ(sameTask(organizer, device, kNow), c.equivalent);
        // Pairing copies the identifiers; a refusal changes nothing.
        EXPECT_EQ(organizer.oid, c.equivalent ? 9001 : 0);
        EXPECT_EQ(device.recId, c.equivalent ? 7 : 0);
    }
}

// Appends one row, keeping the order of the calls, which matters because the first usable row of a
// field decides. A row of type 0 carries its text in memoValue and the other types in stringValue.
// The date is stored for any type, so a text row has date 0 unless told otherwise, and a date row
// may have an empty text.
void addField(xAddrBookData& contact, const std::string& name, int type, const std::string& text,
              double date = 0) {
    auto field = std::make_unique<xAddrBookField>();
    field->fieldName = name;
    field->fieldType = type;
    if (type == 0) {
        field->memoValue = text;
    } else {
        field->stringValue = text;
    }
    field->dateValue = date;
    contact.fields.push_back(std::move(field));
}

struct ContactCase {
    const char* name;
    std::function<void(xAddrBookData& organizer, xAddrBookData& device)> change;
    bool equivalent;
};

// The two contacts start with the same birthday and no rows, so a case adds exactly the rows it is
// about. The rows must agree in both directions: an extra value on either side refuses the pair.
TEST(SameContact, ComparesBirthdayNotesAndFields) {
    const std::vector<ContactCase> cases = {
        {"no fields at all", [](xAddrBookData&, xAddrBookData&) {}, true},
        {"display names take no part",
         [](xAddrBookData& q, xAddrBookData& d) {
             q.name = "Lee Ann";
             d.name = "Ann Lee";
         },
         true},
        {"birthday", [](xAddrBookData&, xAddrBookData& d) { d.birthday = 30000.0; }, false},
        {"same fields in another order",
         [](xAddrBookData& q, xAddrBookData& d) {
             addField(q, "AB_FIRSTNAME", 1, "Ann");
             addField(q, "AB_LASTNAME", 1, "Lee");
             addField(d, "AB_LASTNAME", 1, "Lee");
             addField(d, "AB_FIRSTNAME", 1, "Ann");
         },
         true},
        {"string value differs in case",
         [](xAddrBookData& q, xAddrBookData& d) {
             addField(q, "AB_FIRSTNAME", 1, "Ann");
             addField(d, "AB_FIRSTNAME", 1, "ann");
         },
         false},
        {"memo differs in trailing blanks only",
         [](xAddrBookData& q, xAddrBookData& d) {
             // A memo is trimmed at both ends: " 1 Main St \t" has a blank in front as well as
             // blanks behind, and still equals "1 Main St".
             addField(q, "AB_HOMEADDR_STREET", 0, "1 Main St");
             addField(d, "AB_HOMEADDR_STREET", 0, " 1 Main St \t");
         },
         true},
        {"namesake of another type finds no partner",
         [](xAddrBookData& q, xAddrBookData& d) {
             // One row holds a date and the other a text under the same name. A shared name is not
             // enough, the kind of value has to agree as well.
             addField(q, "AB_ANNIVESARY", 4, "", 40000.0);
             addField(d, "AB_ANNIVESARY", 1, "2009-07-06");
         },
         false},
        {"date values",
         [](xAddrBookData& q, xAddrBookData& d) {
             addField(q, "AB_ANNIVESARY", 4, "", 40000.0);
             addField(d, "AB_ANNIVESARY", 4, "", 40001.0);
         },
         false},
        // The organizer may hold an anniversary as a plain date (5) where the catalogue
        // types it as a reminder date (4); the kind of value is what must agree.
        {"date types 4 and 5 are both dates",
         [](xAddrBookData& q, xAddrBookData& d) {
             addField(q, "AB_ANNIVESARY", 5, "", 40000.0);
             addField(d, "AB_ANNIVESARY", 4, "", 40000.0);
         },
         true},
        // The handheld's reader keeps the day of a date field only.
        {"date values differ in the time of day only",
         [](xAddrBookData& q, xAddrBookData& d) {
             // 40000.75 is 18:00 on day 40000. Dropping the fraction gives 40000.0, the value on
             // the handheld's side.
             addField(q, "AB_ANNIVESARY", 4, "", 40000.75);
             addField(d, "AB_ANNIVESARY", 4, "", 40000.0);
         },
         true},
        // The handheld leaves out an empty text or date: such a field is none.
        {"empty values are no fields",
         [](xAddrBookData& q, xAddrBookData& d) {
             // Four rows stand against two, yet one value remains on each side, AB_FIRSTNAME. The
             // memo " \r\n" is empty once trimmed and the date 0.0 counts as no date. Comparing
             // the plain number of rows would give the wrong answer here.
             addField(q, "AB_FIRSTNAME", 0, "Ann");
             addField(q, "AB_WORKTEL", 1, "");
             addField(q, "AB_SPOUSE", 0, " \r\n");
             addField(q, "AB_ANNIVESARY", 4, "", 0.0);
             addField(d, "AB_EMAIL", 2, "");
             addField(d, "AB_FIRSTNAME", 0, "Ann");
         },
         true},
        {"a value against an empty one",
         [](xAddrBookData& q, xAddrBookData& d) {
             addField(q, "AB_WORKTEL", 1, "555");
             addField(d, "AB_WORKTEL", 1, "");
         },
         false},
        {"line breaks are compared as they are",
         [](xAddrBookData& q, xAddrBookData& d) {
             // Trimming takes the line break off the end of the organizer's memo, but the break
             // inside stays "\r\n" against "\n", and that difference refuses the pair.
             addField(q, "AB_FIRSTNAME", 0, "Ann\r\nMarie\r\n");
             addField(d, "AB_FIRSTNAME", 0, "Ann\nMarie");
         },
         false},
        {"different field counts",
         [](xAddrBookData& q, xAddrBookData& d) {
             addField(q, "AB_FIRSTNAME", 1, "Ann");
             addField(d, "AB_FIRSTNAME", 1, "Ann");
             addField(d, "AB_LASTNAME", 1, "Lee");
         },
         false},
        // The handheld holds one value per field, the first row of it whose type its element
        // carries; a further row takes no part, even emptied first rows keep their place.
        {"a further row of a field takes no part",
         [](xAddrBookData& q, xAddrBookData& d) {
             // The lower-case row must not pass for a field of its own either. After the first row
             // is taken, one value remains on each side, 555-0100.
             addField(q, "AB_WORKTEL", 1, "555-0100");
             addField(q, "AB_WORKTEL", 1, "555-0101");
             addField(q, "ab_worktel", 1, "555-0102");
             addField(d, "AB_WORKTEL", 1, "555-0100");
         },
         true},
        {"a further row does not stand in for the first",
         [](xAddrBookData& q, xAddrBookData& d) {
             // The handheld's value equals the organizer's second row. If any row could match,
             // this pair would be accepted although the first row, the one that counts, holds
             // another number.
             addField(q, "AB_WORKTEL", 1, "555-0100");
             addField(q, "AB_WORKTEL", 1, "555-0101");
             addField(d, "AB_WORKTEL", 1, "555-0101");
         },
         false},
        {"an emptied first row keeps its place",
         [](xAddrBookData& q, xAddrBookData&) {
             // The empty first row takes the place of AB_WORKTEL, so the second row does not move
             // up. The organizer then has no value for the field, which agrees with a handheld
             // contact without rows.
             addField(q, "AB_WORKTEL", 1, "");
             addField(q, "AB_WORKTEL", 1, "555-0101");
         },
         true},
        {"rows of a type their element cannot carry take no part",
         [](xAddrBookData& q, xAddrBookData& d) {
             // One telephone number is left on each side. The date row of AB_WORKTEL comes before
             // the text row, so a row has to be checked for its type before it may claim to be the
             // first of its field; otherwise 555-0100 would be lost as a further row.
             addField(q, "AB_ANNIVESARY", 0, "our wedding day");
             addField(q, "AB_WORKTEL", 5, "", 40000.0);
             addField(q, "AB_SPOUSE", 7, "Bo");
             addField(q, "AB_NICKNAME", 0, "Bo");
             addField(q, "AB_WORKTEL", 1, "555-0100");
             addField(d, "AB_WORKTEL", 1, "555-0100");
             addField(d, "AB_ANNIVESARY", 0, "2009-07-06");
         },
         true},
        // A row of a text field is compared as the text the handheld holds, whichever
        // textual type the row and the catalogue give it: a memo trimmed, a string exactly.
        {"a memo row of a telephone field",
         [](xAddrBookData& q, xAddrBookData& d) {
             // The organizer's row is a memo, so " 555-0100\r\n" is trimmed to 555-0100 before it
             // meets the string on the other side.
             addField(q, "AB_WORKTEL", 0, " 555-0100\r\n");
             addField(d, "AB_WORKTEL", 1, "555-0100");
         },
         true},
        {"a string row of a memo field, blanks and all",
         [](xAddrBookData& q, xAddrBookData& d) {
             // The organizer's row is a string, so the texts are compared exactly although the
             // handheld's row is a memo. Trimming just the memo would set " Bo" against "Bo" and
             // refuse an equal pair.
             addField(q, "AB_SPOUSE", 1, " Bo");
             addField(d, "AB_SPOUSE", 0, " Bo");
         },
         true},
        {"a string row of a memo field, blanks differing",
         [](xAddrBookData& q, xAddrBookData& d) {
             addField(q, "AB_SPOUSE", 1, " Bo");
             addField(d, "AB_SPOUSE", 0, "Bo");
         },
         false},
        // The first namesake decides, even when a later one would hold the same value.
        {"first namesake decides",
         [](xAddrBookData& q, xAddrBookData& d) {
             // The organizer's address is found in the handheld's second AB_EMAIL row, which does
             // not count. Both sides have two rows, so their plain number does not give the
             // difference away.
             addField(q, "AB_EMAIL", 2, "b@example.org");
             addField(q, "AB_WORKTEL", 2, "1");
             addField(d, "AB_EMAIL", 2, "a@example.org");
             addField(d, "AB_EMAIL", 2, "b@example.org");
         },
         false},
    };
    for (const ContactCase& c : cases) {
        SCOPED_TRACE(c.name);
        xAddrBookData organizer;
        xAddrBookData device;
        organizer.recId = 3;
        device.oid = 77;
        organizer.birthday = device.birthday = 29000.0;
        c.change(organizer, device);
        EXPECT_EQ(sameContact(organizer, device), c.equivalent);
        EXPECT_EQ(organizer.oid, c.equivalent ? 77 : 0);
        EXPECT_EQ(device.recId, c.equivalent ? 3 : 0);
    }
}

TEST(SameContactFields, CopiesNothingAndLooksOnlyAtTheOrganizersFields) {
    xAddrBookData organizer;
    xAddrBookData device;
    organizer.recId = 3;
    device.oid = 77;
    addField(organizer, "AB_FIRSTNAME", 1, "Ann");
    addField(device, "AB_FIRSTNAME", 1, "Ann");
    addField(device, "AB_LASTNAME", 1, "Lee");
    // The fields of the second argument are looked up in the first. With the organizer second, its
    // single field is found and the handheld's extra AB_LASTNAME goes unnoticed. With the
    // arguments swapped, AB_LASTNAME is looked for among the organizer's fields and is missing.
    // The order is the reverse of sameContact(), so take care when calling it.
    EXPECT_TRUE(sameContactFields(device, organizer));
    EXPECT_FALSE(sameContactFields(organizer, device));
    EXPECT_EQ(organizer.oid, 0);
    EXPECT_EQ(device.recId, 0);
}

// Two records as the equivalence test meets them: the organizer's and the handheld's copy of
// one appointment.
struct Pair {
    xAppointmentData q;
    xAppointmentData d;

    // Builds a single appointment, equal on both sides, with a reminder 15 minutes ahead. The date
    // lies after kNow, so the reminder still counts; cases about passed reminders move both
    // records to 2022.
    Pair() {
        for (xAppointmentData* r : {&q, &d}) {
            r->title = "Dentist";
            r->start = at(2024, 5, 6, 10);
            r->end = at(2024, 5, 6, 11);
            r->reminderSet = true;
            r->remindBefore = 15;
            setRepeatCode(*r, "0");
            r->endType = '0';
        }
        q.recId = 31;
        d.oid = 7001;
    }

    // Turns both records into the same weekly series that ends after 10 times. isRecurring is 1 on
    // one side and -1 on the other on purpose: any value but 0 means repeating, and a comparison
    // of the raw numbers would refuse equal series. Cases call this first and then change what
    // they are about.
    void repeat() {
        for (xAppointmentData* r : {&q, &d}) {
            r->isRecurring = r == &q ? 1 : -1;
            setRepeatCode(*r, "2");
            setWeekDays(*r, "0101010");
            r->interval = 1;
            r->endType = '1';
            r->repeatCount = 10;
        }
    }
};

// The oid is set to the length of the title, 1 for "a" and 2 for "bb". It is not 0, so a test can
// tell an identifier that was left alone from one that was copied. The length is read from the
// entry because the parameter has been moved from. The end equals the start, and no original date
// is set, so the start names the day.
std::unique_ptr<xAppointmentData> entry(std::string title, DateTime start) {
    auto e = std::make_unique<xAppointmentData>();
    e->title = std::move(title);
    e->start = start;
    e->end = start;
    e->oid = static_cast<std::int32_t>(e->title.size());
    return e;
}

// Covers the values of the appointment, its reminder, its notes and the pattern of a series. Notes
// end at their first null character: a buffer holding "\0tail" equals empty notes, although five
// bytes were stored.
TEST(AppointmentsEquivalent, ComparesWhatBothSidesKeep) {
    struct Case {
        const char* name;
        std::function<void(Pair&)> change;
        bool equivalent;
    };
    const Case cases[] = {
        {"Same", [](Pair&) {}, true},
        {"StartWithinAStep", [](Pair& p) { p.d.start = at(2024, 5, 6, 10, 0, 0, 200); }, true},
        {"StartTwoSecondsLater", [](Pair& p) { p.d.start = at(2024, 5, 6, 10, 0, 2); }, false},
        {"EndDiffers", [](Pair& p) { p.d.end = at(2024, 5, 6, 12); }, false},
        {"TitleCase", [](Pair& p) { p.d.title = "dentist"; }, false},
        {"OnlyHandheldReminds", [](Pair& p) { p.q.reminderSet = false; }, false},
        {"AllDayDiffers", [](Pair& p) { p.d.allDay = true; }, false},
        {"LeadDiffers", [](Pair& p) { p.d.remindBefore = 30; }, false},
        {"LeadDiffersWithoutReminder",
         [](Pair& p) {
             p.q.reminderSet = p.d.reminderSet = false;
             p.d.remindBefore = 30;
         },
         true},
        {"UnitDiffersWithoutReminder",
         [](Pair& p) {
             p.q.reminderSet = p.d.reminderSet = false;
             p.d.remindUnit = 1;
         },
         true},
        // Leads compare in minutes, whatever unit each side counts in.
        {"SameLeadInHours",
         [](Pair& p) {
             // 60 minutes against 1 hour: the second lead becomes 1 * 60 = 60, so the two are
             // equal although both the number and the unit differ.
             p.q.remindBefore = 60;
             p.d.remindBefore = 1;
             p.d.remindUnit = 1;
         },
         true},
        // The appointment lies in the past: its reminder has passed.
        {"PassedReminderIsNoReminder",
         [](Pair& p) {
             p.q.reminderSet = false;
             p.q.start = p.d.start = at(2022, 5, 6, 10);
             p.q.end = p.d.end = at(2022, 5, 6, 11);
         },
         true},
        {"ASeriesReminderNeverPasses",
         [](Pair& p) {
             // These are the same past dates as in the case before, but a series has further
             // occurrences. Its reminder still counts, so having it on one side alone refuses the
             // pair.
             p.repeat();
             p.q.reminderSet = false;
             p.q.start = p.d.start = at(2022, 5, 6, 10);
             p.q.end = p.d.end = at(2022, 5, 6, 11);
         },
         false},
        {"NinetyMinutesIsNotAnHour",
         [](Pair& p) {
             // 90 minutes against 1 * 60 = 60. Converting to whole hours instead would round 90
             // minutes down to 1 and accept the pair.
             p.q.remindBefore = 90;
             p.d.remindBefore = 1;
             p.d.remindUnit = 1;
         },
         false},
        {"ReminderTimeDiffers", [](Pair& p) { p.d.reminderTime = at(2024, 5, 6, 9); }, true},
        {"AbsentNotesAreEmpty",
         [](Pair& p) { setBuffer(p.d.notes, p.d.notesLength, std::string("\0tail", 5)); }, true},
        {"NotesDiffer", [](Pair& p) { setBuffer(p.d.notes, p.d.notesLength, "x"); }, false},
        {"OnlyOneRepeats", [](Pair& p) { p.d.isRecurring = 1; }, false},
        {"SameSeries", [](Pair& p) { p.repeat(); }, true},
        {"SeriesCodeDiffers",
         [](Pair& p) {
             p.repeat();
             setRepeatCode(p.d, "12");
         },
         false},
        {"SeriesCountDiffers",
         [](Pair& p) {
             p.repeat();
             p.d.repeatCount = 11;
         },
         false},
        {"SeriesEndsOnTheSameDay",
         [](Pair& p) {
             p.repeat();
             p.q.patternEnd = at(2024, 9, 1, 8);
             p.d.patternEnd = at(2024, 9, 1, 17);
         },
         true},
        // A series ending after a count keeps a derived last day, which takes no part.
        {"CountedSeriesEndsOnAnotherDay",
         [](Pair& p) {
             p.repeat();
             p.d.patternEnd = at(2024, 9, 2);
         },
         true},
        {"SeriesEndsOnAnotherDay",
         [](Pair& p) {
             // End type '2' makes the last day count. Under the '1' that repeat() sets, the count
             // would decide and the differing days would be ignored.
             p.repeat();
             p.q.endType = p.d.endType = '2';
             p.q.patternEnd = at(2024, 9, 1);
             p.d.patternEnd = at(2024, 9, 2);
         },
         false},
        // The count that went with a series ending on a day takes no part.
        {"SeriesEndsOnTheSameDayWithAnotherCount",
         [](Pair& p) {
             p.repeat();
             p.q.endType = p.d.endType = '2';
             p.q.patternEnd = p.d.patternEnd = at(2024, 9, 1);
             p.d.repeatCount = 0;
         },
         true},
        // The handheld holds every weekday as a weekly series on Monday to Friday, and an
        // interval below one as one.
        {"EveryWeekdayIsWeeklyOnMondayToFriday",
         [](Pair& p) {
             // The organizer's record keeps the week days "0101010" from repeat(). Code "12" does
             // not use them, so they must be replaced by Monday to Friday before the comparison.
             // The interval 0 likewise has to become 1 to equal the handheld's.
             p.repeat();
             setRepeatCode(p.q, "12");
             p.q.interval = 0;
             setWeekDays(p.d, "0111110");
         },
         true},
        {"EveryWeekdayIsNotEveryOtherWeek",
         [](Pair& p) {
             p.repeat();
             setRepeatCode(p.q, "12");
             setWeekDays(p.d, "0111110");
             p.d.interval = 2;
         },
         false},
        {"IntervalBelowOneIsOne",
         [](Pair& p) {
             p.repeat();
             p.q.interval = 0;
         },
         true},
        {"SeriesDaysDiffer",
         [](Pair& p) {
             p.repeat();
             setWeekDays(p.d, "0101011");
         },
         false},
        {"SeriesEndRuleDiffers",
         [](Pair& p) {
             p.repeat();
             p.d.endType = '2';
         },
         false},
        {"SeriesWeekNumberDiffers",
         [](Pair& p) {
             // Both sides move to code "32" with equal values before one week number is changed.
             // Under the weekly code from repeat() the week number takes no part, and the
             // difference would go unseen.
             p.repeat();
             for (xAppointmentData* r : {&p.q, &p.d}) {
                 setRepeatCode(*r, "32");
                 r->dayOfWeek = 3;
                 r->weekNumber = 1;
             }
             p.d.weekNumber = 2;
         },
         false},
        // A weekly series has no week number: the handheld clears what the code does not use.
        {"MemberTheCodeDoesNotUse",
         [](Pair& p) {
             p.repeat();
             p.q.weekNumber = 2;
             p.q.dayOfMonth = 17;
         },
         true},
        {"OnlyOneHasExceptions",
         [](Pair& p) {
             p.repeat();
             p.d.hasExceptions = true;
             p.d.exceptions.push_back(entry("a", at(2024, 5, 8, 10)));
         },
         false},
        // A mark without entries is a whole series, as the handheld has it.
        {"ExceptionsMarkWithoutEntries",
         [](Pair& p) {
             p.repeat();
             p.q.hasExceptions = true;
         },
         true},
    };
    for (const Case& c : cases) {
        // A fresh pair for each case, since a match writes identifiers into both records and the
        // changes would otherwise pile up.
        Pair pair;
        c.change(pair);
        EXPECT_EQ(appointmentsEquivalent(pair.q, pair.d, kNow), c.equivalent) << c.name;
        // Only a match pairs the records.
        EXPECT_EQ(pair.q.oid, c.equivalent ? 7001 : 0) << c.name;
        EXPECT_EQ(pair.d.recId, c.equivalent ? 31 : 0) << c.name;
    }
}

// The handheld's entries stand in the opposite order. The identifiers are chosen so that pairing
// by position would show: the organizer's first entry, "a", must receive 8001 from the handheld's
// second entry, not 8002 from its first.
TEST(AppointmentsEquivalent, PairsExceptionEntriesInAnyOrder) {
    Pair pair;
    pair.repeat();
    pair.q.hasExceptions = pair.d.hasExceptions = true;
    pair.q.exceptions.push_back(entry("a", at(2024, 5, 8, 10)));
    pair.q.exceptions.push_back(entry("bb", at(2024, 5, 10, 10)));
    pair.d.exceptions.push_back(entry("bb", at(2024, 5, 10, 10)));
    pair.d.exceptions.push_back(entry("a", at(2024, 5, 8, 10)));
    pair.q.exceptions[0]->recId = 41;
    pair.q.exceptions[1]->recId = 42;
    pair.d.exceptions[0]->oid = 8002;
    pair.d.exceptions[1]->oid = 8001;

    EXPECT_TRUE(appointmentsEquivalent(pair.q, pair.d, kNow));
    EXPECT_EQ(pair.q.exceptions[0]->oid, 8001);
    EXPECT_EQ(pair.q.exceptions[1]->oid, 8002);
    EXPECT_EQ(pair.d.exceptions[0]->recId, 42);
    EXPECT_EQ(pair.d.exceptions[1]->recId, 41);
}

// An exception names its occurrence by the day it was due. A deleted one is told by that
// day alone: each side fills its other values its own way. A moved one by its values too.
TEST(AppointmentsEquivalent, ExceptionsAreToldByTheDayTheyReplace) {
    struct Case {
        const char* name;
        bool deleted;
        DateTime organizerDue, deviceDue;
        std::string deviceTitle;
        bool equivalent;
    };
    const Case cases[] = {
        {"deleted, same day", true, at(2024, 5, 8, 9), at(2024, 5, 8, 10), "other", true},
        {"deleted, another day", true, at(2024, 5, 8, 10), at(2024, 5, 9, 10), "a", false},
        {"moved, same day", false, at(2024, 5, 8, 10), at(2024, 5, 8, 10), "a", true},
        {"moved, from another day", false, at(2024, 5, 8, 10), at(2024, 5, 9, 10), "a", false},
        {"moved, other values", false, at(2024, 5, 8, 10), at(2024, 5, 8, 10), "b", false},
    };
    for (const Case& c : cases) {
        Pair pair;
        pair.repeat();
        pair.q.hasExceptions = pair.d.hasExceptions = true;
        // Both entries start at the same time on 10 May, a day none of the due dates falls on. If
        // the day were taken from the start, the cases due on different days would match, so the
        // original date has to decide.
        pair.q.exceptions.push_back(entry("a", at(2024, 5, 10, 14)));
        pair.d.exceptions.push_back(entry(c.deviceTitle, at(2024, 5, 10, 14)));
        pair.q.exceptions[0]->originalDate = c.organizerDue;
        pair.d.exceptions[0]->originalDate = c.deviceDue;
        for (xAppointmentData* r : {&pair.q, &pair.d}) {
            r->exceptions[0]->isDeletedOccurrence = c.deleted;
        }
        EXPECT_EQ(appointmentsEquivalent(pair.q, pair.d, kNow), c.equivalent) << c.name;
    }

    // Without an original date, the entry's own start names the day.
    Pair pair;
    pair.repeat();
    pair.q.exceptions.push_back(entry("a", at(2024, 5, 8, 10)));
    pair.d.exceptions.push_back(entry("a", at(2024, 5, 8, 10)));
    // The handheld's entry was due on 8 May at 9:00, the organizer's starts on 8 May at 10:00. The
    // hours differ but the day is the same, and the day is what identifies the occurrence.
    pair.d.exceptions[0]->originalDate = at(2024, 5, 8, 9);
    EXPECT_TRUE(appointmentsEquivalent(pair.q, pair.d, kNow));
}

// Entries are paired while the lists are being compared, and a later refusal does not undo it. "a"
// finds its partner and the two exchange identifiers; then "bb" finds none, the series are
// refused, and their own identifiers stay 0. Code that calls the comparison must expect such
// changes in the entries even when the answer is no.
TEST(AppointmentsEquivalent, PairsMatchedEntriesEvenWhenTheSeriesDiffer) {
    Pair pair;
    pair.repeat();
    pair.q.hasExceptions = pair.d.hasExceptions = true;
    pair.q.exceptions.push_back(entry("a", at(2024, 5, 8, 10)));
    pair.q.exceptions.push_back(entry("bb", at(2024, 5, 10, 10)));
    pair.d.exceptions.push_back(entry("a", at(2024, 5, 8, 10)));
    pair.d.exceptions.push_back(entry("ccc", at(2024, 5, 13, 10)));
    pair.q.exceptions[0]->recId = 41;
    pair.d.exceptions[0]->oid = 8001;

    EXPECT_FALSE(appointmentsEquivalent(pair.q, pair.d, kNow));
    EXPECT_EQ(pair.q.exceptions[0]->oid, 8001);
    EXPECT_EQ(pair.d.exceptions[0]->recId, 41);
    EXPECT_EQ(pair.q.oid, 0);
    EXPECT_EQ(pair.d.recId, 0);

    // Lists of different lengths are never searched.
    Pair uneven;
    uneven.repeat();
    uneven.q.hasExceptions = uneven.d.hasExceptions = true;
    uneven.q.exceptions.push_back(entry("a", at(2024, 5, 8, 10)));
    uneven.d.exceptions.push_back(entry("a", at(2024, 5, 8, 10)));
    uneven.d.exceptions.push_back(entry("a", at(2024, 5, 8, 10)));
    uneven.d.exceptions[0]->oid = 8001;
    EXPECT_FALSE(appointmentsEquivalent(uneven.q, uneven.d, kNow));
    // The 1 is the oid that entry() gave to "a". Had the lists been searched, the first equal
    // entry would have put 8001 here.
    EXPECT_EQ(uneven.q.exceptions[0]->oid, 1);
}

// The exception comparison as a search of the whole list: each organizer entry, in order,
// against every handheld entry, in order, up to the first that replaces the same occurrence
// alike; a deleted one by its day alone. What the comparison by day must answer and pair.
bool searchWholeList(xAppointmentData& q, xAppointmentData& d) {
    // Lists of different lengths are refused before the first entry is looked at, so no identifier
    // is written in that case.
    if (q.exceptions.size() != d.exceptions.size()) {
        return false;
    }
    for (auto& qEntry : q.exceptions) {
        bool found = false;
        for (auto dEntry = d.exceptions.begin(); !found && dEntry != d.exceptions.end(); ++dEntry) {
            xAppointmentData& a = *qEntry;
            xAppointmentData& b = **dEntry;
            // Kind and day must both agree before the values are looked at. Truncating drops the
            // hour, and it takes -0.3 and 0.2 to the same day 0, where rounding down would part
            // them. A NaN is unequal even to itself, so an entry whose day is NaN finds no
            // partner.
            if (a.isDeletedOccurrence != b.isDeletedOccurrence ||
                std::trunc(originalStartOf(a)) != std::trunc(originalStartOf(b))) {
                continue;
            }
            if (!a.isDeletedOccurrence) {
                // For a moved entry the comparison itself copies the identifiers when it matches.
                // A deleted entry skips it, so the branch below has to copy them. A partner that
                // was found is not taken out of the list: two equal organizer entries can both
                // choose it, and its recId is then that of the later one.
                found = appointmentsEquivalent(a, b, kNow);
            } else {
                a.oid = b.oid;
                b.recId = a.recId;
                found = true;
            }
        }
        if (!found) {
            return false;
        }
    }
    // Only the exceptions are compared here. That is enough for randomSeries(), which builds both
    // series with equal values of their own, so matching lists decide the whole answer.
    q.oid = d.oid;
    d.recId = q.recId;
    return true;
}

// A random pair of series whose exception lists crowd a few days: several entries on one
// day (deleted and moved, due at different hours), entries moved to another day, entries
// without an original date (their start names the day, either side of day 0 too), and a NaN.
// The handheld's list is mostly the organizer's shuffled, with now and then one entry
// changed, so that both answers come up often.
Pair randomSeries(std::uint32_t seed) {
    // The generator is seeded by the argument alone, so two calls with one seed give equal pairs.
    // The comparison by day and the search of the whole list each need a copy of their own,
    // because both write into the records.
    std::mt19937 random(seed);
    const auto chance = [&](int percent) {
        return std::uniform_int_distribution<int>(0, 99)(random) < percent;
    };
    // Gives 0 to count - 1, so the count must be at least 1. The call that replaces an entry
    // relies on the check for an empty list in front of it.
    const auto pick = [&](int count) {
        return std::uniform_int_distribution<int>(0, count - 1)(random);
    };
    const DateTime days[] = {at(2024, 5, 8), at(2024, 5, 10), at(2024, 5, 13), 0.0};
    const auto randomEntry = [&] {
        const DateTime day = days[pick(4)];
        // A normal day is due at 9:00, 10:00 or 11:00, so entries of one day differ in their hour.
        // Day 0 gets -0.3 or 0.2, one on either side of zero, and both truncate to 0.
        const DateTime due = day == 0.0 ? (chance(50) ? -0.3 : 0.2) : day + (9 + pick(3)) / 24.0;
        auto e = entry(chance(50) ? "a" : "bb", chance(30) ? due + pick(3) : due);
        e->isDeletedOccurrence = chance(50);
        // An entry whose start was shifted needs its original date, or the start would name
        // another day. One that was not shifted gets it half of the time, so both ways of naming
        // the day occur. Entries of day 0 never get one and depend on their start.
        if (day != 0.0 && (e->start != due || chance(50))) {
            e->originalDate = due;
        }
        if (chance(2)) {
            e->originalDate = std::nan("");
        }
        return e;
    };

    Pair pair;
    pair.repeat();
    pair.q.hasExceptions = pair.d.hasExceptions = true;
    const int count = pick(9);
    for (int i = 0; i < count; ++i) {
        pair.q.exceptions.push_back(randomEntry());
    }
    if (chance(70)) {
        for (const auto& e : pair.q.exceptions) {
            // Copied member by member, leaving out the identifiers, which are numbered for both
            // lists at the end.
            auto copy = std::make_unique<xAppointmentData>();
            copy->title = e->title;
            copy->start = e->start;
            copy->end = e->end;
            copy->originalDate = e->originalDate;
            copy->isDeletedOccurrence = e->isDeletedOccurrence;
            pair.d.exceptions.push_back(std::move(copy));
        }
        std::shuffle(pair.d.exceptions.begin(), pair.d.exceptions.end(), random);
        // One entry in an otherwise equal list is replaced by a new random one. The refusal, if
        // there is one, then often comes after some entries have been paired, which is where the
        // identifiers written on the way could differ.
        if (!pair.d.exceptions.empty() && chance(40)) {
            pair.d.exceptions[static_cast<std::size_t>(pick(count))] = randomEntry();
        }
    } else {
        // Mostly the same length, because lists of different lengths are refused at once and would
        // say little about the search.
        const int other = chance(80) ? count : pick(9);
        for (int i = 0; i < other; ++i) {
            pair.d.exceptions.push_back(randomEntry());
        }
    }
    // Numbered last, when the lists are final, so that the identifiers follow the positions. The
    // oid from entry() is cleared: what stands in an organizer entry's oid or a handheld entry's
    // recId afterwards was put there by the comparison.
    for (std::size_t k = 0; k < pair.q.exceptions.size(); ++k) {
        pair.q.exceptions[k]->recId = static_cast<std::int32_t>(100 + k);
        pair.q.exceptions[k]->oid = 0;
    }
    for (std::size_t k = 0; k < pair.d.exceptions.size(); ++k) {
        pair.d.exceptions[k]->oid = static_cast<std::int32_t>(9000 + k);
        pair.d.exceptions[k]->recId = 0;
    }
    return pair;
}

// Every id of a pair after a comparison: the series' and each entry's.
std::vector<std::int32_t> idsOf(const Pair& pair) {
    // Collects the members the comparison writes, not the ones it reads from. The values stand in
    // list order, so two results are equal only if the same entries were paired.
    std::vector<std::int32_t> ids{pair.q.oid, pair.d.recId};
    for (const auto& e : pair.q.exceptions) {
        ids.push_back(e->oid);
    }
    for (const auto& e : pair.d.exceptions) {
        ids.push_back(e->recId);
    }
    return ids;
}

TEST(AppointmentsEquivalent, ExceptionsByDayAnswerAndPairAsTheWholeListSearch) {
    int same = 0;
    int different = 0;
    for (std::uint32_t seed = 1; seed <= 3000; ++seed) {
        Pair byDay = randomSeries(seed);
        Pair searched = randomSeries(seed);
        const bool answer = appointmentsEquivalent(byDay.q, byDay.d, kNow);
        // Identifiers are compared after a refusal as well, since the entries paired before it
        // must be the same ones in both ways of searching.
        ASSERT_EQ(answer, searchWholeList(searched.q, searched.d)) << "seed " << seed;
        ASSERT_EQ(idsOf(byDay), idsOf(searched)) << "seed " << seed;
        ++(answer ? same : different);
    }
    // Both answers, many times over: the lists met both outcomes.
    EXPECT_GT(same, 500);
    EXPECT_GT(different, 500);
}

// Two lists of 2,000 entries, two on each day (one deleted, one moved within it), the
// handheld's in the reverse order: each entry is tested against the two of its day at most,
// where a search of the whole list would test about two million pairs.
TEST(AppointmentsEquivalent, ExceptionsCostTheirEntriesNotTheirSquare) {
    constexpr std::size_t kEntries = 2000;
    Pair pair;
    pair.repeat();
    pair.q.hasExceptions = pair.d.hasExceptions = true;
    for (std::size_t k = 0; k < kEntries; ++k) {
        // Dividing by 2 puts entries 0 and 1 on the first day, 2 and 3 on the next, and so on over
        // 1,000 days. The even one of each day is deleted, the odd one is moved from 10:00 to
        // 12:00.
        const DateTime due = at(2024, 5, 8, 10) + static_cast<double>(k / 2);
        auto e = entry("moved", due + 2.0 / 24);
        e->originalDate = due;
        e->isDeletedOccurrence = k % 2 == 0;
        pair.q.exceptions.push_back(std::move(e));
    }
    // Counts from 1999 down to 0; testing before the decrement keeps the unsigned index from
    // wrapping. The oid carries the organizer's position k, so the right partner of entry k is
    // known without a search.
    for (std::size_t k = kEntries; k-- > 0;) {
        const xAppointmentData& e = *pair.q.exceptions[k];
        auto copy = entry(e.title, e.start);
        copy->originalDate = e.originalDate;
        copy->isDeletedOccurrence = e.isDeletedOccurrence;
        copy->oid = static_cast<std::int32_t>(9000 + k);
        pair.d.exceptions.push_back(std::move(copy));
    }

    // The counter keeps running from one comparison to the next, so the difference is what this
    // call cost. The limit is 2 * 2000 = 4000. In the reversed list, entry k would be found after
    // 2000 - k tests, which adds up to 2,001,000.
    const std::uint64_t before = exceptionEntriesCompared();
    EXPECT_TRUE(appointmentsEquivalent(pair.q, pair.d, kNow));
    EXPECT_LE(exceptionEntriesCompared() - before, 2 * kEntries);
    EXPECT_EQ(pair.q.exceptions.front()->oid, 9000);
    EXPECT_EQ(pair.q.exceptions.back()->oid, 9000 + kEntries - 1);
}

TEST(NotesMatch, ByCleanedTitleAndPlainText) {
    struct Case {
        const char* name;
        std::string organizerTitle;
        // No value means a note without any content, which is not the same as a body that holds
        // blanks alone; the cases check that the two still match.
        std::optional<std::string> organizerBody;
        std::string deviceTitle;
        std::optional<std::string> deviceBody;
        bool match;
    };
    RichTextConverter converter;
    const std::vector<Case> cases = {
        {"identical", "Plan", rtf("Go"), "Plan", rtf("Go"), true},
        {"colon and question mark dropped", "Trip: when?", rtf("Go"), "Trip when", rtf("Go"), true},
        {"all ten dropped", "a*&?+-\"'\\:;b", rtf("Go"), "ab", rtf("Go"), true},
        {"case only", "Shopping LIST", rtf("Go"), "shopping list", rtf("Go"), false},
        // Of two titles that differ in case only, the handheld holds one numbered.
        {"numbered for a clash", "IDEAS", rtf("Go"), "IDEAS (2)", rtf("Go"), true},
        {"numbered, cleaned title", "To-do?", rtf("Go"), "Todo (3)", rtf("Go"), true},
        {"numbered, other case", "IDEAS", rtf("Go"), "Ideas (2)", rtf("Go"), false},
        {"numbered, other text", "IDEAS", rtf("Go"), "IDEAS (2)", rtf("Stop"), false},
        {"organizer numbered, handheld not", "Ideas (2)", rtf("Go"), "Ideas", rtf("Go"), false},
        {"dropped characters", "To-Do: Call", rtf("Go"), "ToDo Call", rtf("Go"), true},
        {"other title", "Plan A", rtf("Go"), "Plan B", rtf("Go"), false},
        {"a dropped character is not a blank", "a-b", rtf("Go"), "a b", rtf("Go"), false},
        {"formatting only", "Plan", rtf("{\\b Go} {\\i now}"), "Plan", rtf("Go now"), true},
        {"surrounding blanks", "Plan", rtf("   Go \\tab "), "Plan", rtf("Go"), true},
        {"other text", "Plan", rtf("Go"), "Plan", rtf("Stop"), false},
        {"text case counts", "Plan", rtf("Go"), "Plan", rtf("go"), false},
        {"neither has content", "Plan", std::nullopt, "Plan", std::nullopt, true},
        {"absent and blank content", "Plan", std::nullopt, "Plan", rtf("  "), true},
        {"only one has text", "Plan", std::nullopt, "Plan", rtf("Go"), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The organizer's note knows just its recId, 12, and the handheld's just its oid, 345. The
        // zeros are the places that a match fills in.
        xNoteData organizer = makeNote(0, 12, c.organizerTitle, c.organizerBody);
        xNoteData device = makeNote(345, 0, c.deviceTitle, c.deviceBody);
        EXPECT_EQ(NotesMatch(organizer, device, converter), c.match);
        EXPECT_EQ(organizer.oid, c.match ? 345 : 0);
        EXPECT_EQ(device.recId, c.match ? 12 : 0);
    }
}

}  // namespace
