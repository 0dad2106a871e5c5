/*
 * Checks how appointments turn into "appointment" markup and back, and how a reminder lead is
 * converted between minutes and an amount with a unit. Small helpers build the expected markup and
 * the input from the same pieces, so the tests compare whole documents as text. The fixture holds
 * one XML manager, which each write or read fills afresh before the converter runs on it. Writing
 * tests pin the exact element order; reading tests look at single members of the result and at the
 * exceptions raised for bad values.
 */
#include <gtest/gtest.h>

#include <functional>
#include <limits>
#include <string>

#include "common/ConversionError.h"
#include "common/DateTime.h"
#include "common/Number.h"
#include "common/Utf.h"
#include "convert/AppointmentDocument.h"

namespace {

DateTime at(int year, int month, int day, int hour = 0, int minute = 0, int second = 0,
            int millisecond = 0) {
    return common::encodeDateTime({year, month, day, hour, minute, second, millisecond});
}

// Puts the content in as it is, without escaping, so callers can nest elements; text with markup
// characters must arrive already escaped.
std::u16string element(std::u16string_view name, std::u16string_view content) {
    const std::u16string tag(name);
    return u"<" + tag + u">" + std::u16string(content) + u"</" + tag + u">";
}

std::u16string number(std::u16string_view name, int value) {
    return element(name, common::formatInteger(value));
}

// Hour and minute default to zero and the second is fixed at zero, so a test that needs other
// seconds cannot use this helper.
std::u16string date(std::u16string_view name, int year, int month, int day, int hour = 0,
                    int minute = 0) {
    return element(name, number(u"year", year) + number(u"month", month) + number(u"day", day) +
                             number(u"hour", hour) + number(u"minute", minute) +
                             number(u"second", 0));
}

std::string narrow(std::u16string_view text) {
    return common::utf16ToUtf8(text);
}

class AppointmentDocument : public ::testing::Test {
protected:
    // Creating the document first discards what an earlier call left, so one test can write
    // several appointments. The markup is taken from the root element, which is why expected texts
    // carry no version instruction.
    std::u16string written(xAppointmentData& appointment) {
        xml_.CreateDocument();
        xml_.AddVersionInstruction();
        xml_.CreateRoot(u"appointment", nullptr);
        writeAppointmentDocument(xml_, appointment, xml_.GetRoot());
        return xml_.GetXml(xml_.GetRoot());
    }

    xAppointmentData read(std::u16string_view children) {
        const std::u16string markup = element(u"appointment", children);
        // A failed load is reported but does not stop the helper; the markup is printed so that
        // the failing case can be told apart.
        EXPECT_TRUE(xml_.LoadXml(markup)) << narrow(markup);
        xAppointmentData appointment;
        // The markup has no declaration, so the first child of the document is the "appointment"
        // element itself.
        readAppointmentDocument(xml_, xml_.GetFirstChild(xml_.GetDocument()), appointment);
        return appointment;
    }

    CXMLMgr xml_;
};

TEST_F(AppointmentDocument, WritesInTheDesktopOrder) {
    xAppointmentData appointment;
    appointment.oid = -40;
    appointment.start = at(2024, 7, 14, 9, 30);
    appointment.end = at(2024, 7, 14, 11);
    appointment.title = "Caf\xC3\xA9 <&>";
    appointment.reminderSet = true;
    // Unit 2 counts days, so 2 days are written as 2 * 1440 = 2880 minutes.
    appointment.remindBefore = 2;
    appointment.remindUnit = 2;
    appointment.allDay = true;
    setBuffer(appointment.notes, appointment.notesLength, "Bring the \"map\"");
    EXPECT_EQ(written(appointment),
              element(u"appointment",
                      u"<Oid>-40</Oid>" + date(u"Start", 2024, 7, 14, 9, 30) +
                          date(u"End", 2024, 7, 14, 11) +
                          u"<Subject>Caf\u00E9 &lt;&amp;&gt;</Subject><ReminderSet>-1</ReminderSet>"
                          u"<ReminderMinutesBeforeStart>2880</ReminderMinutesBeforeStart>"
                          u"<AllDayEvent>-1</AllDayEvent><Notes>Bring the \"map\"</Notes>"
                          u"<IsRecurring>0</IsRecurring>"));

    // Without a reminder, notes or a series, which it says: the handheld updates in place,
    // so empty notes empty its own. The lead is not sent when the reminder is off.
    xAppointmentData plain;
    // A lead is set although the reminder is off, to show that the writer goes by reminderSet and
    // not by the amount. The untouched start and end appear as 1 January 4501, the form an empty
    // date takes in a document.
    plain.remindBefore = 15;
    EXPECT_EQ(written(plain), element(u"appointment", u"<Oid>0</Oid>" + date(u"Start", 4501, 1, 1) +
                                                          date(u"End", 4501, 1, 1) +
                                                          u"<Subject/><ReminderSet>0</ReminderSet>"
                                                          u"<AllDayEvent>0</AllDayEvent><Notes/>"
                                                          u"<IsRecurring>0</IsRecurring>"));
}

TEST_F(AppointmentDocument, WritesASeriesAfterTheNotes) {
    xAppointmentData appointment;
    appointment.start = at(2024, 7, 14, 9);
    appointment.end = at(2024, 7, 14, 10);
    // An empty buffer gives the same empty Notes element as having no buffer at all.
    setBuffer(appointment.notes, appointment.notesLength, "");
    // Any flag is written in the document's own form: 1 here comes out as -1.
    appointment.isRecurring = 1;
    // Repeat code "41" goes out as RecurrenceType 5, together with the day of the month and the
    // month. End type '0' below means no end and becomes NoEndDate -1.
    setRepeatCode(appointment, "41");
    appointment.dayOfMonth = 14;
    appointment.monthOfYear = 7;
    appointment.interval = 1;
    appointment.endType = '0';
    EXPECT_EQ(
        written(appointment),
        element(u"appointment",
                u"<Oid>0</Oid>" + date(u"Start", 2024, 7, 14, 9) + date(u"End", 2024, 7, 14, 10) +
                    u"<Subject/><ReminderSet>0</ReminderSet><AllDayEvent>0</AllDayEvent>"
                    u"<Notes/><IsRecurring>-1</IsRecurring>"
                    u"<Recurrence><RecurrenceType>5</RecurrenceType><DayOfMonth>14</DayOfMonth>"
                    u"<MonthOfYear>7</MonthOfYear><Interval>1</Interval>"
                    u"<NoEndDate>-1</NoEndDate><Exceptions/></Recurrence>"));
}

TEST(ReminderLead, MinutesOfAnAmountAndAUnit) {
    struct Case {
        std::int32_t remindBefore, remindUnit, minutes;
    };
    // Units 0 to 3 multiply by 1, 60, 1440 and 10080; a unit outside that range gives 0 minutes. A
    // million weeks would be 10,080,000,000 minutes, beyond 32 bits, so the result stops at the
    // limit on the side of its sign.
    const Case cases[] = {
        {5, 0, 5},
        {3, 1, 180},
        {2, 2, 2880},
        {1, 3, 10080},
        {0, 3, 0},
        {1, 4, 0},
        {1, -1, 0},
        // An amount too large for the unit stops at the largest number of minutes.
        {1'000'000, 3, std::numeric_limits<std::int32_t>::max()},
        {-1'000'000, 3, std::numeric_limits<std::int32_t>::min()},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(reminderLeadMinutes(c.remindBefore, c.remindUnit), c.minutes)
            << c.remindBefore << " in unit " << c.remindUnit;
    }
}

TEST(ReminderLead, LargestUnitThatCountsTheMinutesExactly) {
    struct Case {
        std::int32_t minutes, remindBefore, remindUnit;
    };
    // A larger unit is taken only when it divides the minutes without a remainder. 1500 is 25
    // hours but no whole number of days, 11520 is 8 days but no whole number of weeks, and 2000 is
    // not even whole hours. Zero stays in unit 0 although every unit divides it, and negative
    // leads follow the same rule: -120 is -2 hours.
    const Case cases[] = {
        {45, 45, 0},     {59, 59, 0},   {60, 1, 1},      {90, 90, 0},   {1439, 1439, 0},
        {1500, 25, 1},   {2000, 2000, 0}, {2880, 2, 2},  {10080, 1, 3}, {20160, 2, 3},
        {11520, 8, 2},   {0, 0, 0},     {-30, -30, 0},   {-120, -2, 1},
    };
    for (const Case& c : cases) {
        const ReminderLead lead = reminderLeadOf(c.minutes);
        EXPECT_EQ(lead.remindBefore, c.remindBefore) << c.minutes;
        EXPECT_EQ(lead.remindUnit, c.remindUnit) << c.minutes;
        // Whatever the unit, the lead reads back as the same minutes.
        EXPECT_EQ(reminderLeadMinutes(lead.remindBefore, lead.remindUnit), c.minutes);
    }
}

TEST_F(AppointmentDocument, ReadsAHandheldAppointment) {
    // The processing instruction and the comment at the end both mention Oid after the real
    // element; were either taken for a field, the oid checked below would change.
    const xAppointmentData appointment =
        read(u"<Oid>-2147483648</Oid><Subject>Caf\u00E9 &amp; cake</Subject>" +
             date(u"Start", 2024, 7, 14, 9, 30) + date(u"End", 2024, 7, 14, 11) +
             u"<AllDayEvent>-1</AllDayEvent><Location>Attic</Location>"
             u"<Notes>line one\nline two</Notes><?Oid 5?><!-- Oid -->");
    EXPECT_EQ(appointment.oid, std::numeric_limits<std::int32_t>::min());
    EXPECT_EQ(appointment.title, "Caf\xC3\xA9 & cake");
    EXPECT_EQ(appointment.start, at(2024, 7, 14, 9, 30));
    EXPECT_EQ(appointment.end, at(2024, 7, 14, 11));
    EXPECT_TRUE(appointment.allDay);
    EXPECT_FALSE(appointment.reminderSet);
    EXPECT_EQ(appointment.reminderTime, 0.0);
    ASSERT_TRUE(appointment.notes.has_value());
    EXPECT_EQ(bufferText(appointment.notes), "line one\nline two");
    // Eight characters, one line end and eight more make 17; no terminator is counted.
    EXPECT_EQ(appointment.notesLength, 17);
    EXPECT_EQ(appointment.isRecurring, 0);
    // With no word about recurrence in the document, the result still has the repeat code and end
    // type of a single appointment.
    EXPECT_EQ(repeatCodeOf(appointment), "0");
    EXPECT_EQ(appointment.endType, '0');
}

TEST_F(AppointmentDocument, ReadsTheReminderLeadAndWhenItFires) {
    struct Case {
        std::u16string_view reminder;
        std::int32_t remindBefore, remindUnit;
        DateTime reminderTime;
    };
    // The time is the start less the lead: 20160 minutes are 14 days, which leads from 5 March
    // back over the leap day to 20 February. The two elements may come in either order, and 1
    // counts as set like -1. A reminder that is off keeps its lead but gets time 0; one without
    // minutes fires at the start.
    const Case cases[] = {
        {u"<ReminderSet>-1</ReminderSet>"
         u"<ReminderMinutesBeforeStart>45</ReminderMinutesBeforeStart>",
         45, 0, at(2024, 3, 5, 9, 15)},
        {u"<ReminderMinutesBeforeStart>1500</ReminderMinutesBeforeStart>"
         u"<ReminderSet>1</ReminderSet>",
         25, 1, at(2024, 3, 4, 9)},
        {u"<ReminderSet>-1</ReminderSet>"
         u"<ReminderMinutesBeforeStart>20160</ReminderMinutesBeforeStart>",
         2, 3, at(2024, 2, 20, 10)},
        {u"<ReminderSet>-1</ReminderSet>"
         u"<ReminderMinutesBeforeStart>150</ReminderMinutesBeforeStart>",
         150, 0, at(2024, 3, 5, 7, 30)},
        {u"<ReminderSet>0</ReminderSet>"
         u"<ReminderMinutesBeforeStart>15</ReminderMinutesBeforeStart>",
         15, 0, 0},
        {u"<ReminderSet>-1</ReminderSet>", 0, 0, at(2024, 3, 5, 10)},
    };
    for (const Case& c : cases) {
        const xAppointmentData appointment =
            read(date(u"Start", 2024, 3, 5, 10) + std::u16string(c.reminder));
        EXPECT_EQ(appointment.remindBefore, c.remindBefore) << narrow(c.reminder);
        EXPECT_EQ(appointment.remindUnit, c.remindUnit) << narrow(c.reminder);
        // Times are fractions of a day, so a lead in minutes is not exact in binary; 1e-9 of a day
        // is under a tenth of a millisecond.
        EXPECT_NEAR(appointment.reminderTime, c.reminderTime, 1e-9) << narrow(c.reminder);
    }
    // A whole day before is exactly one day before.
    EXPECT_EQ(read(date(u"Start", 2024, 3, 5, 10) +
                   u"<ReminderSet>-1</ReminderSet>"
                   u"<ReminderMinutesBeforeStart>1440</ReminderMinutesBeforeStart>")
                  .reminderTime,
              at(2024, 3, 5, 10) - 1.0);
}

TEST_F(AppointmentDocument, RecurringZeroMeansNoSeries) {
    // Type 0 and NoEndDate 0 would give repeat code "11" and end type '1', as the last check
    // shows, so the second case proves that a later zero puts both back.
    const std::u16string series =
        u"<Recurrence><RecurrenceType>0</RecurrenceType><NoEndDate>0</NoEndDate></Recurrence>";
    const std::u16string cases[] = {
        u"<Recurring>0</Recurring>",
        series + u"<Recurring>0</Recurring>",  // the later word wins
    };
    for (const std::u16string& children : cases) {
        const xAppointmentData appointment = read(children);
        EXPECT_EQ(appointment.isRecurring, 0) << narrow(children);
        EXPECT_EQ(repeatCodeOf(appointment), "0") << narrow(children);
        EXPECT_EQ(appointment.endType, '0') << narrow(children);
    }
    const xAppointmentData repeating = read(u"<Recurring>-1</Recurring>" + series);
    EXPECT_EQ(repeating.isRecurring, -1);
    EXPECT_EQ(repeatCodeOf(repeating), "11");
    EXPECT_EQ(repeating.endType, '1');
}

TEST_F(AppointmentDocument, UnreadableValuesAreConversionErrors) {
    // 4294967296 is 2 to the power of 32 and does not fit the oid, and 30 February is missing even
    // in a leap year. An empty number is an error as well, not a zero.
    const std::u16string badChildren[] = {
        u"<Oid>12a</Oid>",
        u"<Oid>4294967296</Oid>",
        u"<ReminderMinutesBeforeStart>ten</ReminderMinutesBeforeStart>",
        u"<AllDayEvent>yes</AllDayEvent>",
        u"<Recurring></Recurring>",
        date(u"Start", 2024, 2, 30),
        u"<End><year>2024</year><month>1</month></End>",  // no day
    };
    for (const std::u16string& children : badChildren) {
        EXPECT_THROW(read(children), common::ConversionError) << narrow(children);
    }
}

}  // namespace
