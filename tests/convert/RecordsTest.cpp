#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <type_traits>

#include "cebridge/xml/XMLMgr.h"
#include "common/Utf.h"
#include "convert/AppointmentDocument.h"
#include "convert/Records.h"
#include "convert/TaskDocument.h"
#include "convert/Travel.h"

namespace {

// A record a reader starts from, given only a title, must be an ordinary one-off item: one
// that may travel, that its document writes without a series, and that comes back from its
// document still without one. A member whose starting value meant something (a series type,
// a date outside the handheld's years, an end type) would turn every new item into an odd one.
template <typename Record>
void expectFreshRecordTravels(const char* kind) {
    Record record;
    EXPECT_EQ(whyCannotTravel(record), std::nullopt) << kind;
}

TEST(Records, AFreshRecordIsAOneOffThatTravels) {
    expectFreshRecordTravels<xTaskData>("task");
    expectFreshRecordTravels<xAppointmentData>("appointment");
    expectFreshRecordTravels<xAddrBookData>("contact");
    expectFreshRecordTravels<xNoteData>("note");

    CXMLMgr xml;
    auto roundTrip = [&xml](const char16_t* rootName, auto& record, auto write, auto read) {
        xml.CreateDocument();
        xml.CreateRoot(rootName, nullptr);
        write(xml, record, xml.GetRoot());
        const std::u16string markup = xml.GetXml(xml.GetRoot());
        EXPECT_EQ(markup.find(u"Recurrence"), std::u16string::npos) << common::utf16ToUtf8(markup);
        std::remove_reference_t<decltype(record)> back;
        EXPECT_TRUE(xml.LoadXml(markup));
        read(xml, xml.GetFirstChild(xml.GetDocument()), back);
        EXPECT_EQ(back.isRecurring, 0) << common::utf16ToUtf8(markup);
        EXPECT_TRUE(back.exceptions.empty());
        EXPECT_EQ(back.title, record.title);
    };
    xTaskData task;
    task.title = "Water the plants";
    roundTrip(u"task", task, writeTaskDocument, readTaskDocument);
    xAppointmentData appointment;
    appointment.title = "Dentist";
    roundTrip(u"appointment", appointment, writeAppointmentDocument, readAppointmentDocument);

    // The repeat code of a fresh record is empty, not "0": each reader sets "0" itself for a
    // one-off it read.
    EXPECT_EQ(repeatCodeOf(task), "");
}

TEST(Records, FixedWidthPatternMembers) {
    xTaskData task;
    setRepeatCode(task, "31");
    EXPECT_EQ(repeatCodeOf(task), "31");
    setRepeatCode(task, "4242");  // the member holds three characters and the terminator
    EXPECT_EQ(repeatCodeOf(task), "424");
    setRepeatCode(task, "0");
    EXPECT_EQ(repeatCodeOf(task), "0");

    setWeekDays(task, "0101010111");  // a longer stored text is taken as its first seven
    EXPECT_EQ(weekDaysOf(task), "0101010");
    setWeekDays(task, "01");
    EXPECT_EQ(weekDaysOf(task), std::string_view("01\0\0\0\0\0", 7));
}

TEST(Records, BuffersAreAbsentEmptyOrText) {
    xTaskData task;
    EXPECT_EQ(bufferText(task.notes), "");
    setBuffer(task.notes, task.notesLength, "");
    EXPECT_TRUE(task.notes.has_value());
    EXPECT_EQ(task.notesLength, 0);
    setBuffer(task.notes, task.notesLength, std::string_view("call\0ignored", 12));
    EXPECT_EQ(task.notesLength, 12);
    EXPECT_EQ(bufferText(task.notes), "call");  // compared as a zero-terminated text
}

TEST(Records, ASeriesCarriesItsExceptionsWhenMoved) {
    RecordList<xAppointmentData> list;
    auto series = std::make_unique<xAppointmentData>();
    series->hasExceptions = true;
    for (int index : {2, 5, 9}) {
        auto entry = std::make_unique<xAppointmentData>();
        entry->recurrenceIndex = index;
        series->exceptions.push_back(std::move(entry));
    }
    const xAppointmentData* second = series->exceptions[1].get();
    list.push_back(std::move(series));

    xAppointmentData moved = std::move(*list.front());
    ASSERT_EQ(moved.exceptions.size(), 3u);
    EXPECT_EQ(moved.exceptions[1].get(), second);
    EXPECT_EQ(moved.exceptions[2]->recurrenceIndex, 9);
    EXPECT_TRUE(list.front()->exceptions.empty());
}

}  // namespace
