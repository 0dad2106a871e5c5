/*
 * Holds whyCannotTravel to its promise: a record it refuses gets a reason naming the trouble, and
 * a record it lets through can be written to its document and read back without an exception. The
 * convert helpers perform that round trip and the later calculations that could still throw. They
 * are applied to a table of odd appointments and to random records of three kinds, while contacts,
 * tasks and notes also get direct checks of the reason. The last test goes the other way, from a
 * handheld document to a refused record.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "common/ConversionError.h"
#include "common/DateTime.h"
#include "common/Utf.h"
#include "convert/AppointmentDocument.h"
#include "convert/ContactDocument.h"
#include "convert/NoteDocument.h"
#include "convert/Occurrences.h"
#include "convert/TaskDocument.h"
#include "convert/Travel.h"
#include "platform/win/Reporting.h"

namespace {

DateTime at(int year, int month, int day, int hour = 0) {
    return common::encodeDateTime({year, month, day, hour});
}

// Gives an endless series whose pattern fields all agree with its start, so that a test needs to
// spoil just one thing. The fields are separate copies: changing end afterwards leaves endTime as
// it was.
xAppointmentData series(std::string_view code, DateTime start,
                        std::string_view weekDays = "0111110") {
    xAppointmentData app;
    app.title = "standup";
    app.start = start;
    // A DateTime counts in days, so 1/48 is half an hour.
    app.end = start + 1.0 / 48;
    app.isRecurring = 1;
    setRepeatCode(app, code);
    setWeekDays(app, weekDays);
    app.interval = 1;
    app.endType = '0';
    app.patternStart = start;
    app.startTime = start;
    app.endTime = app.end;
    return app;
}

// A changed or deleted occurrence as the handheld's reader gives it: its original start.
void addException(xAppointmentData& app, DateTime originalStart, bool deleted = false) {
    auto entry = std::make_unique<xAppointmentData>();
    entry->title = "moved";
    // The occurrence moves by 0.1 day, 2 hours 24 minutes, so its new start differs from the
    // original one. Finding its place in the series therefore depends on originalDate.
    entry->start = originalStart + 0.1;
    entry->end = entry->start + 0.01;
    entry->originalDate = originalStart;
    entry->isDeletedOccurrence = deleted;
    app.hasExceptions = true;
    // The series owns its exceptions; tests adjust the newest one through exceptions.back().
    app.exceptions.push_back(std::move(entry));
}

// The round trips the check promises: to the document and back, with what the organizer's
// stores compute on the way into a row (the exceptions' positions, the contacts' dates).
void convertTask(xTaskData& task) {
    CXMLMgr xml;
    xml.CreateDocument();
    xml.CreateRoot(u"task", nullptr);
    writeTaskDocument(xml, task, xml.GetRoot());
    // Parsing the serialized text replaces the document just built, so the reader sees only what
    // survives as XML. A failed ASSERT leaves this helper alone; the calling test goes on.
    ASSERT_TRUE(xml.LoadXml(xml.GetXml(xml.GetRoot())));
    xTaskData back;
    readTaskDocument(xml, xml.GetRoot(), back);
}

void convertAppointment(xAppointmentData& app) {
    CXMLMgr xml;
    xml.CreateDocument();
    xml.CreateRoot(u"appointment", nullptr);
    writeAppointmentDocument(xml, app, xml.GetRoot());
    ASSERT_TRUE(xml.LoadXml(xml.GetXml(xml.GetRoot())));
    xAppointmentData back;
    readAppointmentDocument(xml, xml.GetRoot(), back);
    // Both the original and the record read back must have exceptions that can be placed, since
    // either form may reach the calculation.
    for (const xAppointmentData* record : {&app, &back}) {
        std::vector<DateTime> starts;
        for (const auto& entry : record->exceptions)
            starts.push_back(originalStartOf(*entry));
        // The positions found from the original starts are turned back into days. The results are
        // dropped because only an exception thrown on the way matters here.
        const std::vector<int> positions = occurrenceIndices(*record, starts);
        (void)occurrenceDays(*record, positions);
    }
}

void convertContact(const xAddrBookData& contact) {
    CXMLMgr xml;
    win::RecordingReporting boxes;
    xml.CreateDocument();
    xml.CreateRoot(u"contact", nullptr);
    writeContactDocument(
        xml, contact, xml.GetRoot(), [](std::string_view) { return true; }, boxes);
    ASSERT_TRUE(xml.LoadXml(xml.GetXml(xml.GetRoot())));
    xAddrBookData back;
    readContactDocument(xml, xml.GetRoot(), back,
                        [](xAddrBookData&, std::int32_t, std::string_view, std::string_view text) {
                            // Text that begins with a digit is treated as a date and must parse.
                            // The cast is needed because std::isdigit is undefined for negative
                            // char values.
                            if (!text.empty() && std::isdigit(static_cast<unsigned char>(text[0])))
                                (void)common::parseShortDate(text);
                        });
    // Each field's date is formatted whatever the field's type, so an unusable date value shows up
    // here as an exception.
    for (const auto& field : contact.fields)
        (void)common::formatShortDate(field->dateValue);
    (void)common::formatShortDate(contact.birthday);
}

// The record comes from a function so that it is built when its own test runs; the multi-megabyte
// text at the end of the table is not made while the program starts.
struct OddAppointment {
    const char* name;
    std::function<xAppointmentData()> make;
    const char* reason;  // a part of the reason; null: the record travels
};

const OddAppointment kAppointments[] = {
    {"first day that travels", [] { return series("11", at(100, 1, 1, 9)); }, nullptr},
    {"last day that travels",
     [] {
         // With the half hour from series() this ends at 23:30 on the last accepted day, so both
         // ends are still in range.
         xAppointmentData app = series("0", at(4500, 12, 31, 23));
         app.isRecurring = 0;
         return app;
     },
     nullptr},
    {"no date for the reminder",
     [] {
         xAppointmentData app = series("2", at(2024, 1, 1, 9));
         // This date lies past the accepted last day of 4500-12-31 but passes, because it stands
         // for having no date.
         app.reminderTime = at(4501, 1, 1);
         return app;
     },
     nullptr},
    {"a year before 100", [] { return series("11", at(99, 12, 31, 9)); }, "outside"},
    {"a year after 4501",
     [] {
         xAppointmentData app = series("11", at(2024, 1, 1, 9));
         app.end = at(4502, 1, 1);
         return app;
     },
     "end 4502-01-01 lies outside"},
    {"not a number",
     [] {
         xAppointmentData app = series("11", at(2024, 1, 1, 9));
         // Every ordering comparison with NaN is false, so a range test that only asks whether a
         // value is too low or too high would let it through.
         app.end = std::numeric_limits<double>::quiet_NaN();
         return app;
     },
     "outside"},
    {"beyond the calendar",
     [] {
         xAppointmentData app = series("11", at(2024, 1, 1, 9));
         app.reminderTime = 1e12;
         return app;
     },
     "reminder time"},
    {"weekly on no day with an exception",
     [] {
         // A weekly pattern with no day set never produces an occurrence, so a search for the
         // exception's place could not end by finding one.
         xAppointmentData app = series("2", at(2024, 1, 1, 9), "0000000");
         addException(app, at(2024, 1, 8, 9), true);
         return app;
     },
     "no possible day"},
    {"a series past the engine's years", [] { return series("11", at(2600, 1, 1, 9)); },
     "cannot be followed"},
    {"an exception on no occurrence day",
     [] {
         xAppointmentData app = series("2", at(2024, 1, 1, 9));  // Monday to Friday
         addException(app, at(2024, 1, 6, 9));                   // a Saturday
         return app;
     },
     "no occurrence"},
    {"an exception after the series' count",
     [] {
         xAppointmentData app = series("11", at(2024, 1, 1, 9));
         app.endType = '1';
         // Five daily occurrences from 1 January end on 5 January, so the one on 10 January would
         // be the tenth.
         app.repeatCount = 5;
         addException(app, at(2024, 1, 10, 9));
         return app;
     },
     "after the series' end"},
    {"an exception after the series' last day",
     [] {
         xAppointmentData app = series("11", at(2024, 1, 1, 9));
         app.endType = '2';
         app.patternEnd = at(2024, 1, 5);
         addException(app, at(2024, 1, 6, 9));
         return app;
     },
     "after the series' end"},
    {"an exception past position 100,000",
     [] {
         xAppointmentData app = series("11", at(2000, 1, 1, 9));
         // The day falls in the year 2273, well inside the accepted dates, so the position limit
         // alone is what refuses it.
         addException(app, at(2000, 1, 1, 9) + 100'001);
         return app;
     },
     "past position 100000"},
    {"a recurrenceindex above 100,000",
     [] {
         xAppointmentData app = series("11", at(2024, 1, 1, 9));
         addException(app, at(2024, 1, 3, 9));
         // The exception's date is an ordinary third day; the stored index by itself must be
         // enough for a refusal.
         app.exceptions.back()->recurrenceIndex = 100'001;
         return app;
     },
     "position 100001"},
    {"a recurrenceindex the series never reaches",
     [] {
         xAppointmentData app = series("41", at(2500, 3, 1, 9));
         app.dayOfMonth = 1;
         app.monthOfYear = 3;
         addException(app, at(2500, 3, 1, 9));
         // Position 500 of a yearly series from 2500 would lie near the year 3000. It is far below
         // the limit of 100,000, so this case needs the series to be followed, not just the number
         // compared.
         app.exceptions.back()->recurrenceIndex = 500;
         // Without an original date the index is all that tells which occurrence is meant.
         app.exceptions.back()->originalDate = 0;
         return app;
     },
     "beyond the series' occurrences"},
    {"an exception's own date",
     [] {
         xAppointmentData app = series("11", at(2024, 1, 1, 9));
         addException(app, at(2024, 1, 3, 9));
         app.exceptions.back()->end = at(5000, 1, 1);
         return app;
     },
     "exception: end"},
    {"text past the reply's size",
     [] {
         xAppointmentData app = series("11", at(2024, 1, 1, 9));
         // An ampersand takes five characters in XML, so these 7 million characters become 35
         // million in the document.
         setBuffer(app.notes, app.notesLength, std::string(7'000'000, '&'));
         return app;
     },
     "too large"},
};

class AppointmentTravel : public ::testing::TestWithParam<OddAppointment> {};

// A record refused names why; one let through converts without a conversion error.
TEST_P(AppointmentTravel, RefusesWhatCannotConvertAndConvertsTheRest) {
    xAppointmentData app = GetParam().make();
    const std::optional<std::string> reason = whyCannotTravel(app);
    if (GetParam().reason == nullptr) {
        EXPECT_EQ(reason, std::nullopt);
        EXPECT_NO_THROW(convertAppointment(app));
    } else {
        // Fatal, because the next line dereferences the reason.
        ASSERT_TRUE(reason.has_value());
        EXPECT_NE(reason->find(GetParam().reason), std::string::npos) << *reason;
    }
}

INSTANTIATE_TEST_SUITE_P(Odd, AppointmentTravel, ::testing::ValuesIn(kAppointments),
                         [](const auto& param) {
                             std::string name;
                             // Test names may hold only letters, digits and underscores, so "an
                             // exception's own date" becomes an_exception_s_own_date. Names in the
                             // table must stay distinct after this replacement.
                             for (const char* c = param.param.name; *c != '\0'; ++c)
                                 name += std::isalnum(static_cast<unsigned char>(*c)) ? *c : '_';
                             return name;
                         });

TEST(Travel, TasksContactsAndNotes) {
    xTaskData task;
    task.title = "file taxes";
    task.dueDate = at(2024, 4, 15);
    EXPECT_EQ(whyCannotTravel(task), std::nullopt);
    task.startDate = at(4501, 1, 1);  // the handheld's "no date"
    EXPECT_EQ(whyCannotTravel(task), std::nullopt);
    task.dueDate = at(50, 4, 15);
    // The whole text is compared here, including the year padded to four digits and both bounds.
    EXPECT_EQ(whyCannotTravel(task), "due date 0050-04-15 lies outside 0100-01-01 to 4500-12-31");
    task.dueDate = at(2024, 4, 15);
    task.isRecurring = 1;
    setRepeatCode(task, "31");
    // The dates are valid again at this point, so the refusal can come only from the monthly
    // pattern.
    task.dayOfMonth = 0;
    ASSERT_TRUE(whyCannotTravel(task).has_value());
    EXPECT_NE(whyCannotTravel(task)->find("day of the month 0"), std::string::npos);

    xAddrBookData contact;
    contact.name = "Ann";
    auto anniversary = std::make_unique<xAddrBookField>();
    anniversary->fieldName = "AB_ANNIVESARY";
    anniversary->fieldType = 4;
    // A valid calendar date, yet outside the accepted range; the reason names the field by its
    // fieldName.
    anniversary->dateValue = at(9999, 1, 1);
    contact.fields.push_back(std::move(anniversary));
    EXPECT_NE(whyCannotTravel(contact)->find("AB_ANNIVESARY 9999-01-01"), std::string::npos);
    contact.fields.back()->dateValue = at(1990, 6, 1);
    contact.birthday = at(1970, 2, 28);
    EXPECT_EQ(whyCannotTravel(contact), std::nullopt);
    // The size counts even though the field is of the date type and its date is now acceptable.
    // Each bracket grows to four characters when escaped.
    contact.fields.back()->memoValue = std::string(9'000'000, '<');
    EXPECT_NE(whyCannotTravel(contact)->find("too large"), std::string::npos);

    xNoteData note;
    setBuffer(note.content, note.contentLength, std::string(17'000'000, 'x'));
    EXPECT_NE(whyCannotTravel(note)->find("too large"), std::string::npos);
    setBuffer(note.content, note.contentLength, "{\\rtf1 hello}");
    EXPECT_EQ(whyCannotTravel(note), std::nullopt);
}

// Random records with dates from anywhere in the calendar and beyond, and patterns of any
// values: every one the check lets through converts without a conversion error.
TEST(Travel, EveryRecordLetThroughConverts) {
    // The fixed seed gives the same records on each run of the same build, so a reported round can
    // be repeated.
    std::mt19937 random(4500);
    auto pick = [&](int low, int high) {
        return std::uniform_int_distribution<int>(low, high)(random);
    };
    // Half of the dates are ordinary ones from 1990 to 2600. The rest split evenly between zero,
    // any year from 1 to 9999, and a billion days before or after the epoch. Days stop at 28 so
    // that each month has them.
    auto anyDate = [&]() -> DateTime {
        switch (pick(0, 5)) {
            case 0:
                return 0;
            case 1:
                return at(pick(1, 9999), pick(1, 12), pick(1, 28), pick(0, 23));
            case 2:
                return pick(0, 1) ? 1e9 : -1e9;
            default:
                return at(pick(1990, 2600), pick(1, 12), pick(1, 28), pick(0, 23));
        }
    };
    const char* codes[] = {"0", "11", "12", "2", "31", "32", "41", "42"};
    // Most ranges reach just past the sensible values, such as -1 to 32 for the day of the month
    // and 0 to 13 for the month, so that both accepted and refused patterns turn up.
    auto pattern = [&](xRecurrentObject& record, DateTime start) {
        record.isRecurring = pick(0, 3) != 0;
        setRepeatCode(record, codes[pick(0, 7)]);
        // Each day is set with a chance of one in four, which leaves about 13 percent of the
        // patterns without any day.
        std::string days(7, '0');
        for (char& day : days)
            day = pick(0, 3) == 0 ? '1' : '0';
        setWeekDays(record, days);
        record.interval = pick(-1, 3);
        record.dayOfMonth = pick(-1, 32);
        record.monthOfYear = pick(0, 13);
        record.weekNumber = pick(0, 6);
        record.dayOfWeek = pick(0, 8);
        record.endType = "012"[pick(0, 2)];
        record.repeatCount = pick(-1, 30);
        record.patternStart = start;
        record.patternEnd = pick(0, 1) ? anyDate() : start + pick(0, 400);
    };
    int letThrough = 0;
    for (int round = 0; round < 200; ++round) {
        xAppointmentData app;
        app.start = anyDate();
        app.end = pick(0, 1) ? app.start + 0.5 : anyDate();
        app.reminderTime = pick(0, 1) ? 0 : anyDate();
        pattern(app, app.start);
        for (int i = pick(0, 4); i > 0; --i) {
            // Days far along a series cost a long walk and teach nothing more.
            const DateTime odd = pick(0, 1) ? 1e9 : at(pick(1, 99), 1, 1);
            // Five in six exceptions fall from 3 days before the start to 300 days after it; the
            // others get a date that is out of range.
            addException(app, pick(0, 5) ? app.start + pick(-3, 300) : odd, pick(0, 1));
            // One in five carries an index between -1 and 200,000, on both sides of the 100,000
            // limit.
            app.exceptions.back()->recurrenceIndex = pick(0, 4) ? 0 : pick(-1, 200'000);
        }
        // An empty result means the record may travel, and only then is the conversion required to
        // succeed.
        if (!whyCannotTravel(app)) {
            ++letThrough;
            EXPECT_NO_THROW(convertAppointment(app)) << "appointment " << round;
        }

        xTaskData task;
        task.startDate = anyDate();
        task.dueDate = anyDate();
        task.completedDate = pick(0, 1) ? 0 : anyDate();
        task.reminderTime = pick(0, 1) ? 0 : anyDate();
        pattern(task, task.startDate);
        if (!whyCannotTravel(task)) {
            ++letThrough;
            EXPECT_NO_THROW(convertTask(task)) << "task " << round;
        }

        xAddrBookData contact;
        contact.name = "x";
        contact.birthday = anyDate();
        auto field = std::make_unique<xAddrBookField>();
        field->fieldName = "AB_ANNIVESARY";
        field->fieldType = 4;
        field->dateValue = anyDate();
        contact.fields.push_back(std::move(field));
        if (!whyCannotTravel(contact)) {
            ++letThrough;
            EXPECT_NO_THROW(convertContact(contact)) << "contact " << round;
        }
    }
    // The table is no table of refusals only.
    EXPECT_GT(letThrough, 150);
}

// The handheld holds a weekly series on no day with a deleted occurrence: its document reads
// into a record, which the check then refuses, instead of ending the reading of the calendar.
TEST(Travel, AHandheldSeriesOnNoDayReadsAndIsRefused) {
    // Gives only the parts, always at 9:00, so that the caller can put them inside Start, End or
    // OriginalDate.
    auto date = [](int year, int month, int day) {
        return u"<year>" + common::utf8ToUtf16(std::to_string(year)) + u"</year><month>" +
               common::utf8ToUtf16(std::to_string(month)) + u"</month><day>" +
               common::utf8ToUtf16(std::to_string(day)) +
               u"</day><hour>9</hour><minute>0</minute><second>0</second>";
    };
    const std::u16string markup =
        u"<appointment><Oid>7</Oid><Subject>weekly</Subject><Start>" + date(2024, 1, 1) +
        u"</Start><End>" + date(2024, 1, 1) +
        u"</End><Recurring>-1</Recurring><Recurrence><RecurrenceType>1</RecurrenceType>"
        u"<DayOfWeekMask>0</DayOfWeekMask><NoEndDate>-1</NoEndDate><Exceptions><Exception>"
        u"<Deleted>-1</Deleted><OriginalDate>" +
        date(2024, 1, 8) + u"</OriginalDate></Exception></Exceptions></Recurrence></appointment>";
    CXMLMgr xml;
    ASSERT_TRUE(xml.LoadXml(markup));
    xAppointmentData app;
    // Reading must not try to place the deleted occurrence, since a mask of 0 leaves no day to
    // find. The judgement is left to whyCannotTravel below.
    ASSERT_NO_THROW(readAppointmentDocument(xml, xml.GetRoot(), app));
    // The exception has to survive the reading; otherwise the refusal would not be about a series
    // that has one.
    ASSERT_EQ(app.exceptions.size(), 1u);
    const std::optional<std::string> reason = whyCannotTravel(app);
    ASSERT_TRUE(reason.has_value());
    EXPECT_NE(reason->find("weekly pattern without days"), std::string::npos) << *reason;
}

}  // namespace
