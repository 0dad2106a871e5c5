// A series read back in process before it is sent: what the handheld's own code makes of
// the document agrees with what a real handheld stores and answers, a series that comes back
// as it went passes, and one that would not is named.

#include <functional>
#include <regex>
#include <string>

#include "LinkedHandheld.h"
#include "cebridge/xml/XMLMgr.h"
#include "common/DateTime.h"
#include "common/ExchangeNames.h"
#include "common/Utf.h"
#include "common/Wire.h"
#include "convert/AppointmentDocument.h"
#include "convert/TaskDocument.h"
#include "devicelink/DeviceSenders.h"
#include "devicelink/SeriesReadBack.h"

namespace {

using common::DateTime;

DateTime at(int year, int month, int day, int hour = 0, int minute = 0) {
    return common::encodeDateTime({year, month, day, hour, minute});
}

// A series as the organizer reads it: weekly on `weekDays` from `start`, for an hour.
xAppointmentData weekly(DateTime start, std::string_view weekDays = "0101010") {
    xAppointmentData series;
    series.title = "Choir";
    series.start = series.startTime = series.patternStart = start;
    series.end = series.endTime = start + 1.0 / 24;
    series.isRecurring = 1;
    setRepeatCode(series, "2");
    setWeekDays(series, weekDays);
    series.interval = 1;
    series.endType = '0';
    return series;
}

void addException(xAppointmentData& series, DateTime originalStart, bool deleted) {
    auto entry = std::make_unique<xAppointmentData>();
    entry->title = deleted ? series.title : "moved";
    entry->isDeletedOccurrence = deleted;
    entry->originalDate = originalStart;
    entry->start = deleted ? originalStart : originalStart + 0.25;
    entry->end = entry->start + 1.0 / 24;
    series.hasExceptions = true;
    series.exceptions.push_back(std::move(entry));
}

struct SeriesCase {
    const char* name;
    std::function<xAppointmentData()> make;
    const char* problem;  // a part of the reason; null: it comes back as it went
};

const SeriesCase kSeries[] = {
    {"weekly with a deleted and a changed occurrence",
     [] {
         xAppointmentData series = weekly(at(2027, 3, 1, 18));
         addException(series, at(2027, 3, 8, 18), true);
         addException(series, at(2027, 3, 10, 18), false);
         return series;
     },
     nullptr},
    {"every weekday ending after a count",
     [] {
         xAppointmentData series = weekly(at(2027, 3, 1, 9));
         setRepeatCode(series, "12");
         series.interval = 0;
         series.endType = '1';
         series.repeatCount = 20;
         return series;
     },
     nullptr},
    {"the last Friday of every other month, ending on a day",
     [] {
         xAppointmentData series = weekly(at(2027, 1, 29, 12));
         setRepeatCode(series, "32");
         series.interval = 2;
         series.weekNumber = 5;
         series.dayOfWeek = 6;
         series.endType = '2';
         series.patternEnd = at(2028, 1, 1);
         return series;
     },
     nullptr},
    {"the first of March each year",
     [] {
         xAppointmentData series = weekly(at(2027, 3, 1, 8));
         setRepeatCode(series, "41");
         series.dayOfMonth = 1;
         series.monthOfYear = 3;
         return series;
     },
     nullptr},
    {"two exceptions for one day",
     [] {
         xAppointmentData series = weekly(at(2027, 3, 1, 18));
         addException(series, at(2027, 3, 8, 18), true);
         addException(series, at(2027, 3, 8, 18), false);
         return series;
     },
     "the exceptions (2 sent, 1 read back)"},
    {"a month the handheld refuses",
     [] {
         xAppointmentData series = weekly(at(2027, 3, 1, 8));
         setRepeatCode(series, "41");
         series.dayOfMonth = 1;
         series.monthOfYear = 13;
         return series;
     },
     "the repeat pattern"},
    {"a sixth week",
     [] {
         xAppointmentData series = weekly(at(2027, 1, 29, 12));
         setRepeatCode(series, "42");
         series.weekNumber = 6;
         series.dayOfWeek = 6;
         series.monthOfYear = 1;
         return series;
     },
     "the repeat pattern"},
};

class SeriesReadBack : public LinkedHandheld {
protected:
    std::u16string sentDocument(xAppointmentData& series) {
        xml.CreateDocument();
        xml.AddVersionInstruction();
        xml.CreateRoot(xmlname::appointment, nullptr);
        writeAppointmentDocument(xml, series, xml.GetRoot());
        return xml.GetXml(xml.GetRoot());
    }

    CXMLMgr xml;
};

// For every series of the table, the in-process read-back gives, word for word, the document
// that the real handheld answers for the item it stored from the same send (its OIDs apart).
TEST_F(SeriesReadBack, AgreesWithTheRealHandheld) {
    connectTo();
    const std::regex oid("<Oid>-?[0-9]+</Oid>");
    for (const SeriesCase& c : kSeries) {
        SCOPED_TRACE(c.name);
        xAppointmentData series = c.make();
        const std::optional<std::u16string> inProcess =
            handheldAppointmentReadBack(xml, sentDocument(series));
        ASSERT_TRUE(inProcess.has_value());

        ASSERT_TRUE(sendAppointment(link, xml, series));
        const DeviceReply reply = link.InvokeDevice(u"ReadAppByOid", common::formatOid(series.oid));
        ASSERT_TRUE(reply.succeeded());
        const std::string real = common::utf16ToUtf8(common::decodeWireText(reply.bytes));
        EXPECT_EQ(std::regex_replace(real, oid, "<Oid>0</Oid>"), common::utf16ToUtf8(*inProcess));
    }
}

TEST(SeriesReadBackProblem, NamesWhatWouldNotComeBack) {
    CXMLMgr xml;
    for (const SeriesCase& c : kSeries) {
        const xAppointmentData series = c.make();
        const std::optional<std::string> problem = seriesReadBackProblem(xml, series);
        if (c.problem == nullptr) {
            EXPECT_EQ(problem, std::nullopt) << c.name;
        } else {
            ASSERT_TRUE(problem.has_value()) << c.name;
            EXPECT_NE(problem->find(c.problem), std::string::npos) << c.name << ": " << *problem;
        }
        // The record is read back from a copy: the count the writer fills stays unfilled.
        EXPECT_EQ(series.repeatCount, c.make().repeatCount) << c.name;
    }

    xAppointmentData single = weekly(at(2027, 3, 1, 18));
    single.isRecurring = 0;
    setRepeatCode(single, "41");
    single.monthOfYear = 13;
    EXPECT_EQ(seriesReadBackProblem(xml, single), std::nullopt) << "not a series, not read back";
}

TEST(SeriesReadBackProblem, TasksComeBackOrAreNamed) {
    CXMLMgr xml;
    xTaskData task;
    task.title = "water the plants";
    task.startDate = at(2027, 3, 1);
    task.dueDate = at(2027, 3, 1);
    task.isRecurring = 1;
    setRepeatCode(task, "31");
    task.interval = 1;
    task.dayOfMonth = 1;
    task.patternStart = task.startDate;
    task.endType = '1';
    task.repeatCount = 12;
    EXPECT_EQ(seriesReadBackProblem(xml, task), std::nullopt);

    task.dayOfMonth = 32;  // the handheld keeps day 0 for a day it refuses
    ASSERT_TRUE(seriesReadBackProblem(xml, task).has_value());
    EXPECT_NE(seriesReadBackProblem(xml, task)->find("the repeat pattern"), std::string::npos);
}

}  // namespace
