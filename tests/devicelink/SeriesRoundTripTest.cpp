// Repeating tasks and appointments through the handheld's own library and back, and a
// handheld series through the organizer's file and back: what went out must come back equal,
// so that a run with no edit moves nothing.

#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "LinkedHandheld.h"
#include "NeverAskedPrompt.h"
#include "OrganizerFile.h"
#include "cebridge/xml/XMLMgr.h"
#include "common/DateTime.h"
#include "common/Status.h"
#include "devicelink/DeviceLoaders.h"
#include "devicelink/DeviceSenders.h"
#include "organizerdb/CalendarStore.h"
#include "organizerdb/OrganizerDatabase.h"
#include "organizerdb/RichTextConverter.h"
#include "platform/device/pim/PocketOutlook.h"
#include "sync/Equivalence.h"

namespace {

using common::DateTime;

DateTime at(int year, int month, int day, int hour = 0, int minute = 0) {
    return common::encodeDateTime({year, month, day, hour, minute});
}

// Compared long before any of the reminders below would ring.
const DateTime kNow = at(2020, 1, 1);

class SeriesRoundTrip : public LinkedHandheld {
protected:
    template <typename Record>
    static RecordList<Record> recordsOf(std::optional<DeviceItems<Record>> loaded) {
        EXPECT_TRUE(loaded);
        return loaded ? std::move(loaded->records) : RecordList<Record>{};
    }
    LoadProgress progress() { return LoadProgress{reporting, reporting}; }
    RecordList<xAppointmentData> loadAppointments() {
        return recordsOf(LoadDeviceAppointments(link, xml, progress()));
    }

    // A weekly evening on Mondays from 1 March 2027 to 5 April 2027, as the organizer reads
    // it: the evening of 8 March deleted, that of 15 March moved to the next day.
    static xAppointmentData organizerSeries() {
        xAppointmentData series;
        series.title = "Choir";
        series.start = series.startTime = series.patternStart = at(2027, 3, 1, 18);
        series.end = series.endTime = at(2027, 3, 1, 19);
        series.reminderSet = true;
        series.remindBefore = 90;
        series.isRecurring = 1;
        setRepeatCode(series, "2");
        setWeekDays(series, "0100000");
        series.interval = 1;
        series.endType = '2';
        series.patternEnd = at(2027, 4, 5);
        series.hasExceptions = true;
        auto deleted = std::make_unique<xAppointmentData>();
        deleted->isDeletedOccurrence = true;
        deleted->title = series.title;
        deleted->start = deleted->end = deleted->originalDate = at(2027, 3, 8, 18);
        series.exceptions.push_back(std::move(deleted));
        auto moved = std::make_unique<xAppointmentData>();
        moved->title = "Choir (Tuesday)";
        moved->start = at(2027, 3, 16, 19);
        moved->end = at(2027, 3, 16, 20);
        moved->originalDate = at(2027, 3, 15, 18);
        series.exceptions.push_back(std::move(moved));
        return series;
    }

    CXMLMgr xml;
};

// The handheld applies the exceptions it is sent and holds the last day: the series reads
// back ending on its date, with both exceptions, and pairs with the organizer's record.
// Sent again unchanged it stays so; sent with one exception fewer, the handheld drops it.
TEST_F(SeriesRoundTrip, AnOrganizerSeriesComesBackEqualWithItsExceptionsAndEndDay) {
    connectTo();
    xAppointmentData series = organizerSeries();
    ASSERT_TRUE(sendAppointment(link, xml, series));
    const std::int32_t oid = series.oid;
    ASSERT_NE(oid, 0);

    for (int run = 1; run <= 2; ++run) {
        SCOPED_TRACE("run " + std::to_string(run));
        RecordList<xAppointmentData> read = loadAppointments();
        ASSERT_EQ(read.size(), 1u);
        const xAppointmentData& copy = *read[0];
        EXPECT_EQ(copy.endType, '2');
        EXPECT_EQ(common::dateOnly(copy.patternEnd), at(2027, 4, 5));
        ASSERT_EQ(copy.exceptions.size(), 2u);
        EXPECT_TRUE(copy.exceptions[0]->isDeletedOccurrence);
        EXPECT_EQ(copy.exceptions[1]->title, "Choir (Tuesday)");
        EXPECT_EQ(copy.exceptions[1]->start, at(2027, 3, 16, 19));

        xAppointmentData organizer = organizerSeries();
        EXPECT_TRUE(appointmentsEquivalent(organizer, *read[0], kNow));
        EXPECT_EQ(organizer.oid, oid);

        organizer.oid = oid;
        ASSERT_TRUE(sendAppointment(link, xml, organizer));
        EXPECT_EQ(organizer.oid, oid);
    }

    xAppointmentData fewer = organizerSeries();
    fewer.oid = oid;
    fewer.exceptions.erase(fewer.exceptions.begin());
    ASSERT_TRUE(sendAppointment(link, xml, fewer));
    RecordList<xAppointmentData> read = loadAppointments();
    ASSERT_EQ(read.size(), 1u);
    ASSERT_EQ(read[0]->exceptions.size(), 1u);
    EXPECT_FALSE(read[0]->exceptions[0]->isDeletedOccurrence);
    fewer.oid = 0;
    EXPECT_TRUE(appointmentsEquivalent(fewer, *read[0], kNow));

    // Made a single appointment in the organizer, it is a single one on the handheld too.
    xAppointmentData single = organizerSeries();
    single.oid = oid;
    single.isRecurring = 0;
    setRepeatCode(single, "0");
    single.endType = '0';
    single.hasExceptions = false;
    single.exceptions.clear();
    ASSERT_TRUE(sendAppointment(link, xml, single));
    read = loadAppointments();
    ASSERT_EQ(read.size(), 1u);
    EXPECT_EQ(read[0]->isRecurring, 0);
    single.oid = 0;
    EXPECT_TRUE(appointmentsEquivalent(single, *read[0], kNow));
}

// A repeating task reads back with isRecurring 0 and its pattern in its repeat code; it
// pairs with the organizer's task all the same, whatever its end rule.
TEST_F(SeriesRoundTrip, ARepeatingTaskComesBackEqual) {
    connectTo();
    struct Case {
        const char* name;
        std::string_view code;
        char endType;
        std::int32_t repeatCount;
        DateTime patternEnd;
    };
    const Case cases[] = {
        {"every other day, five times", "11", '1', 5, 0},
        {"every weekday, no end", "12", '0', 0, 0},
        {"monthly until a day", "31", '2', 0, at(2027, 9, 1)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto organizerTask = [&] {
            xTaskData task;
            task.title = c.name;
            task.startDate = at(2027, 3, 1);
            task.dueDate = at(2027, 3, 1);
            task.priority = 2;
            task.isRecurring = 1;
            setRepeatCode(task, c.code);
            task.interval = c.code == "12" ? 0 : 2;
            task.dayOfMonth = 1;
            task.endType = c.endType;
            task.repeatCount = c.repeatCount;
            task.patternStart = task.startDate;
            task.patternEnd = c.patternEnd;
            return task;
        };
        xTaskData task = organizerTask();
        ASSERT_TRUE(sendTask(link, xml, task));
        RecordList<xTaskData> read = recordsOf(LoadDeviceTasks(link, xml, progress()));
        const xTaskData* copy = nullptr;
        for (const auto& item : read) {
            copy = item->oid == task.oid ? item.get() : copy;
        }
        ASSERT_NE(copy, nullptr);
        EXPECT_EQ(copy->isRecurring, 0);
        xTaskData organizer = organizerTask();
        EXPECT_TRUE(sameTask(organizer, const_cast<xTaskData&>(*copy), kNow));
    }
}

// A series made on the handheld, with a cancelled and a moved evening, written into the
// organizer's file and read from it again pairs with the handheld's series: the next run
// leaves its exception rows alone.
TEST_F(SeriesRoundTrip, AHandheldSeriesPairsWithTheRowsItWrote) {
    connectTo();
    {
        poom::Application application(device::storePath());
        ASSERT_EQ(application.Logon(), common::S_OK) << application.LastError();
        poom::Folder folder;
        ASSERT_EQ(application.GetDefaultFolder(poom::kFolderCalendar, folder), common::S_OK);
        std::optional<poom::PimItem> yoga;
        ASSERT_EQ(folder.GetItems().Add(yoga), common::S_OK);
        yoga->SetText("Subject", "Yoga class");
        yoga->SetDate("Start", at(2027, 3, 3, 18));
        yoga->SetDate("End", at(2027, 3, 3, 19));
        poom::RecurrencePattern& pattern = *yoga->GetRecurrencePattern();
        pattern.SetNumber("RecurrenceType", 1);
        pattern.SetNumber("DayOfWeekMask", 8);
        pattern.SetFlag("NoEndDate", true);
        yoga->AddRecurrenceException(at(2027, 3, 10))->Delete();
        poom::PimItem* late = yoga->AddRecurrenceException(at(2027, 3, 17))->AppointmentItem();
        late->SetText("Subject", "Yoga class (late)");
        late->SetDate("Start", at(2027, 3, 17, 19));
        late->SetDate("End", at(2027, 3, 17, 20));
        ASSERT_EQ(yoga->Save(), common::S_OK);
        application.Logoff();
    }

    const std::filesystem::path path = temp_ / "quillery.qdb";
    createOrganizerFile(path);
    NeverAskedPrompt prompt;
    OrganizerDatabase database(path, "", prompt, reporting);
    ASSERT_TRUE(database.OpenDatabase());
    RichTextConverter converter;
    CalendarStore store(database, converter, ReminderDefaults{}, [] { return kNow; });

    RecordList<xAppointmentData> device = loadAppointments();
    ASSERT_EQ(device.size(), 1u);
    store.SaveAppointmentRow(*device[0], store.OpenForWriting(), &database.q_apps_tmp);

    RecordList<xAppointmentData> organizer = store.LoadOrganizerAppointments(progress());
    ASSERT_EQ(organizer.size(), 1u);
    ASSERT_EQ(organizer[0]->exceptions.size(), 2u);
    RecordList<xAppointmentData> again = loadAppointments();
    EXPECT_TRUE(appointmentsEquivalent(*organizer[0], *again[0], kNow));
}

}  // namespace
