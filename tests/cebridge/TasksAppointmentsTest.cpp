// The task and appointment exports as the desktop meets them: through the served handheld,
// with the store seeded and inspected directly between calls.

#include <fstream>
#include <functional>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "ServedHandheld.h"
#include "StoreSeed.h"
#include "common/DateTime.h"
#include "common/Status.h"
#include "common/Utf.h"
#include "platform/device/Device.h"
#include "platform/device/pim/PocketOutlook.h"

namespace {

using common::S_FALSE;
using common::S_OK;
using poom::PimItem;

// Encodes with the same function as the code under test, so a stored date can be compared for
// equality. Parts left out are zero: at(2009, 3, 2) is midnight and at(2009, 3, 2, 9) is nine
// o'clock sharp.
common::DateTime at(int year, int month, int day, int hour = 0, int minute = 0, int second = 0) {
    return common::encodeDateTime({year, month, day, hour, minute, second});
}

// A date element as the handheld writes it.
std::u16string dateXml(const std::u16string& name, int year, int month, int day, int hour = 0,
                       int minute = 0, int second = 0) {
    // All six children are written in a fixed order and unpadded, zeros included, since replies
    // are compared as whole strings: for 2 March 2009 at nine the parts are year 2009, month 3,
    // day 2, hour 9, minute 0, second 0. The text is built narrow because std::to_string gives
    // narrow digits, and is converted once at the end.
    std::string parts;
    const std::pair<const char*, int> children[] = {{"year", year},     {"month", month},
                                                    {"day", day},       {"hour", hour},
                                                    {"minute", minute}, {"second", second}};
    for (const auto& [part, value] : children) {
        parts += "<" + std::string(part) + ">" + std::to_string(value) + "</" + part + ">";
    }
    return u"<" + name + u">" + common::utf8ToUtf16(parts) + u"</" + name + u">";
}

// Plain signed decimal, the form in which the identifier stands both in the "Oid" elements and in
// the bare input of the read and delete calls.
std::u16string oidText(std::int32_t oid) {
    return common::utf8ToUtf16(std::to_string(oid));
}

// The handheld's store, opened by the test between calls to the host; it is closed again
// when the scope ends, so that the host never meets it open.
class Store {
public:
    // Opens the store file of the handheld that SetUp initialised in this process, so a Store can
    // only be made once the fixture is up. The check is an EXPECT because a fatal assertion
    // returns from its function, which a constructor does not allow.
    Store() : application_(device::storePath()) {
        EXPECT_EQ(application_.Logon(), S_OK) << application_.LastError();
    }
    // Closing depends on scope alone. A test that calls the host again after looking at the store
    // must therefore put its Store in a block of its own, as the tests below do.
    ~Store() { application_.Logoff(); }

    // Fetches the default folder anew for each use, so one Store can serve tasks and appointments
    // in turn. add, find and count all go through here.
    poom::Items items(int folderId) {
        poom::Folder folder;
        EXPECT_EQ(application_.GetDefaultFolder(folderId, folder), S_OK);
        return folder.GetItems();
    }
    // A new item, filled by `fill` and saved.
    PimItem add(int folderId, const std::function<void(PimItem&)>& fill) {
        // Add hands the new item back through an optional, and `fill` changes it before the single
        // Save. Whatever `fill` does to the item's recurrence pattern or exceptions is covered by
        // that same Save; nothing else is saved.
        std::optional<PimItem> item;
        EXPECT_EQ(items(folderId).Add(item), S_OK);
        fill(*item);
        EXPECT_EQ(item->Save(), S_OK);
        return std::move(*item);
    }
    // Looks the item up by a filter text such as "[Oid]=12", within one folder only. The status
    // has to be S_OK either way; whether an item was found is left to the caller, who tests the
    // optional before using it.
    std::optional<PimItem> find(int folderId, std::int32_t oid) {
        std::optional<PimItem> item;
        EXPECT_EQ(items(folderId).Find("[Oid]=" + std::to_string(oid), item), S_OK);
        return item;
    }
    int count(int folderId) {
        int count = 0;
        EXPECT_EQ(items(folderId).Count(count), S_OK);
        return count;
    }

private:
    poom::Application application_;
};

// Seeds one item with a Store of its own. The OID is read and the temporary item destroyed before
// the local store closes, so on return the file is closed and the host may be called at once.
std::int32_t seed(int folderId, const std::function<void(PimItem&)>& fill) {
    Store store;
    return store.add(folderId, fill).Oid();
}

// Fixture for the task exports and for the rules that both kinds share; several of its tests call
// the appointment exports too.
class TasksTest : public ServedHandheld {
protected:
    // Writes `document` as a task and answers the stored task's OID (0 when none).
    std::int32_t writeTask(const std::u16string& document) {
        handheld_process::Call reply = call(u"WriteTask", document);
        EXPECT_EQ(reply.status, S_OK);
        // replyOid gives nothing unless the reply is exactly four bytes, so a missing or odd reply
        // becomes 0 here, which the tests treat as no item stored.
        return replyOid(reply).value_or(0);
    }
};

// Same as TasksTest, but the OID that comes back may belong to an appointment that was there
// before: WriteApp updates where WriteTask always adds.
class AppointmentsTest : public ServedHandheld {
protected:
    std::int32_t writeApp(const std::u16string& document) {
        handheld_process::Call reply = call(u"WriteApp", document);
        EXPECT_EQ(reply.status, S_OK);
        return replyOid(reply).value_or(0);
    }
};

// --- The frame: lists, missing input, unknown OIDs, deletes --------------------------------

TEST_F(TasksTest, ListsAreBareRootsOnAnEmptyStoreAndFollowTheStore) {
    // The lists are asked for before anything is seeded, on the store that `cedevice init` left.
    // An empty list is still a document with a root element, not an empty reply.
    for (const char16_t* list : {u"ReadTaskOidsList", u"ReadAppOidsList"}) {
        handheld_process::Call reply = call(list);
        EXPECT_EQ(reply.status, S_OK) << common::utf16ToUtf8(list);
        EXPECT_EQ(replyText(reply), u"<root/>") << common::utf16ToUtf8(list);
    }
    // Both tasks are written by the test process while the host runs, so the next list shows that
    // the host reads the store afresh for a call. They are expected in the order they were made,
    // and the appointment list must not pick them up.
    std::int32_t first = seed(poom::kFolderTasks, [](PimItem&) {});
    std::int32_t second = seed(poom::kFolderTasks, [](PimItem&) {});
    EXPECT_EQ(
        replyText(call(u"ReadTaskOidsList")),
        u"<root><Oid>" + oidText(first) + u"</Oid><Oid>" + oidText(second) + u"</Oid></root>");
    EXPECT_EQ(replyText(call(u"ReadAppOidsList")), u"<root/>");
}

TEST_F(TasksTest, MissingInputIsStatusOneWithNoReplyAndTouchesNothing) {
    // One item of each kind, so that a delete or write acting without input would show up in the
    // counts at the end.
    std::int32_t task = seed(poom::kFolderTasks, [](PimItem&) {});
    std::int32_t appointment = seed(poom::kFolderCalendar, [](PimItem&) {});
    for (const char16_t* function : {u"ReadTaskByOid", u"WriteTask", u"DeleteTaskByOid",
                                     u"ReadAppByOid", u"WriteApp", u"DeleteAppByOid"}) {
        // No input means zero bytes, which answers S_FALSE. This is a different case from an empty
        // text, which WriteTask and WriteApp refuse with E_INVALIDARG in
        // OnlyWellFormedDocumentsAreStored.
        handheld_process::Call reply = call(function);
        EXPECT_EQ(reply.status, S_FALSE) << common::utf16ToUtf8(function);
        EXPECT_TRUE(reply.reply.empty()) << common::utf16ToUtf8(function);
    }
    // Opened only after the last host call. The counts show that nothing was added, and the two
    // lookups that the items left are the seeded ones and not replacements.
    Store store;
    EXPECT_EQ(store.count(poom::kFolderTasks), 1);
    EXPECT_EQ(store.count(poom::kFolderCalendar), 1);
    EXPECT_TRUE(store.find(poom::kFolderTasks, task));
    EXPECT_TRUE(store.find(poom::kFolderCalendar, appointment));
}

TEST_F(TasksTest, UnknownOidReadsAsBareElementAndDeletesNothing) {
    std::int32_t task = seed(poom::kFolderTasks, [](PimItem&) {});
    std::int32_t appointment = seed(poom::kFolderCalendar, [](PimItem&) {});
    // One read call with the exact document it must answer.
    struct Case {
        const char16_t* function;
        std::u16string input;
        std::u16string reply;
    };
    // An OID that is absent, one that is no number and one that belongs to the other folder all
    // read alike: status S_OK and the bare element. The element name still follows the function
    // called, not the kind of item the OID names.
    const Case cases[] = {
        {u"ReadTaskByOid", u"999", u"<task/>"},
        {u"ReadTaskByOid", u"not a number", u"<task/>"},
        {u"ReadTaskByOid", oidText(appointment), u"<task/>"},  // an appointment is no task
        {u"ReadAppByOid", u"999", u"<appointment/>"},
        {u"ReadAppByOid", oidText(task), u"<appointment/>"},
    };
    for (const Case& c : cases) {
        handheld_process::Call reply = call(c.function, c.input);
        EXPECT_EQ(reply.status, S_OK) << common::utf16ToUtf8(c.input);
        EXPECT_EQ(replyText(reply), c.reply) << common::utf16ToUtf8(c.input);
    }
    // Deleting an unknown OID succeeds without effect, and so does deleting through the wrong
    // function: the task's OID exists, but DeleteAppByOid must not reach into the task folder.
    EXPECT_EQ(call(u"DeleteTaskByOid", u"999").status, S_OK);
    EXPECT_EQ(call(u"DeleteAppByOid", oidText(task)).status, S_OK);
    {
        // The block closes the store again before the two deletes that follow, which the host has
        // to carry out on the same file.
        Store store;
        EXPECT_EQ(store.count(poom::kFolderTasks), 1);
        EXPECT_EQ(store.count(poom::kFolderCalendar), 1);
    }
    // The same OIDs through the matching functions now empty both folders, which proves that the
    // earlier calls left the items alone because of the OID or the kind, not because deleting does
    // nothing.
    EXPECT_EQ(call(u"DeleteTaskByOid", oidText(task)).status, S_OK);
    EXPECT_EQ(call(u"DeleteAppByOid", oidText(appointment)).status, S_OK);
    Store store;
    EXPECT_EQ(store.count(poom::kFolderTasks), 0);
    EXPECT_EQ(store.count(poom::kFolderCalendar), 0);
}

TEST_F(TasksTest, AnUnreadableStoreFailsEveryCallAndIsLeftAsItIs) {
    const std::string garbage = "this is no store, and it must stay as it is";
    {
        // Truncating replaces the whole store, and the block closes the stream so that the text
        // has reached the file before the host reads it.
        std::ofstream file(device::storePath(), std::ios::binary | std::ios::trunc);
        file << garbage;
    }
    // Never an empty list or a bare item: the desktop would take the handheld for empty.
    for (auto [function, input] : {std::pair{u"ReadTaskOidsList", u""},
                                   std::pair{u"ReadContactOidsList", u""},
                                   std::pair{u"ReadAppOidsList", u""},
                                   std::pair{u"ReadAppByOid", u"1"},
                                   std::pair{u"ReadTaskByOid", u"1"}}) {
        // The pair type is deduced with the literals as pointers, so entries of different lengths
        // share one type. The lists get an empty text here instead of no input, which does not
        // change their outcome.
        handheld_process::Call reply = call(function, input);
        EXPECT_TRUE(common::FAILED(reply.status)) << common::utf16ToUtf8(function);
        EXPECT_TRUE(reply.reply.empty()) << common::utf16ToUtf8(function);
    }
    for (const char16_t* write : {u"WriteTask", u"WriteApp"}) {
        // The document is well-formed, so it cannot be refused for its syntax and the failure has
        // to come from the store. WriteApp gets the same task element for that reason.
        handheld_process::Call reply = call(write, u"<task><Subject>s</Subject></task>");
        EXPECT_TRUE(common::FAILED(reply.status)) << common::utf16ToUtf8(write);
        // A write that fails in the store still answers four bytes holding OID 0, unlike the reads
        // above with their empty reply. Comparing the optional with 0 fails if the reply is
        // missing altogether.
        EXPECT_EQ(replyOid(reply), 0) << common::utf16ToUtf8(write);
    }
    EXPECT_TRUE(common::FAILED(call(u"DeleteTaskByOid", u"1").status));
    // The file is compared as raw bytes, since its text cannot be opened through Store.
    std::ifstream file(device::storePath(), std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(file), {}), garbage);
}

TEST_F(TasksTest, AMissingStoreFailsEveryCallAndIsNotMadeAnew) {
    // The file goes while the host is running, so each call below meets a handheld that has lost
    // its store.
    std::filesystem::remove(device::storePath());
    for (const char16_t* list : {u"ReadTaskOidsList", u"ReadContactOidsList", u"ReadAppOidsList"}) {
        handheld_process::Call reply = call(list);
        EXPECT_TRUE(common::FAILED(reply.status)) << common::utf16ToUtf8(list);
        EXPECT_TRUE(reply.reply.empty());
    }
    // A write is the call most likely to create a file in passing, so it comes last, just before
    // the check that the store is still absent.
    EXPECT_TRUE(common::FAILED(call(u"WriteTask", u"<task><Subject>s</Subject></task>").status));
    EXPECT_FALSE(std::filesystem::exists(device::storePath()));
}

// --- Reading ---------------------------------------------------------------------------------

TEST_F(TasksTest, ReadsTheExactDocumentOfATask) {
    common::DateTime completed = 0;
    std::int32_t oid = seed(poom::kFolderTasks, [&](PimItem& task) {
        // The store takes UTF-8, where c3 a9 is the letter é, and the reply is UTF-16. The angle
        // brackets and the ampersand are there because the reply must escape them, so this one
        // subject covers both conversions.
        task.SetText("Subject", "Pay <rent> & \xc3\xa9tude");
        task.SetDate("StartDate", at(2009, 3, 1));
        task.SetNumber("Importance", 2);
        task.SetFlag("Complete", true);
        task.SetFlag("ReminderSet", true);
        task.SetDate("ReminderTime", at(2009, 3, 5, 14, 30, 7));
        task.SetText("Body", "line one\r\nline two");
        // Marking the task complete sets this date without the test giving it, so it is read back
        // here and not assumed. The expected document below repeats its year, month and day with a
        // time of zero.
        completed = task.Date("DateCompleted");
    });
    common::DateParts done = common::decodeDateTime(completed);
    // The whole text is compared, so element order counts too. True flags are written as -1, line
    // breaks in the notes stay as they are, and the due date, which was never set, has no element.
    EXPECT_EQ(replyText(call(u"ReadTaskByOid", oidText(oid))),
              u"<task><Oid>" + oidText(oid) +
                  u"</Oid><Subject>Pay &lt;rent&gt; &amp; \u00e9tude</Subject>" +
                  dateXml(u"StartDate", 2009, 3, 1) +
                  dateXml(u"DateCompleted", done.year, done.month, done.day) +
                  u"<Importance>2</Importance><Complete>-1</Complete><Remind>-1</Remind>"
                  u"<Notes>line one\r\nline two</Notes>" +
                  dateXml(u"ReminderTime", 2009, 3, 5, 14, 30, 7) + u"</task>");

    // An incomplete task without texts or dates carries its OID and importance alone.
    std::int32_t bare =
        seed(poom::kFolderTasks, [](PimItem& task) { task.SetNumber("Importance", 0); });
    // False flags, empty texts and unset dates are left out altogether, while an importance of 0
    // is still written: zero is a real value there, not an absent one.
    EXPECT_EQ(replyText(call(u"ReadTaskByOid", oidText(bare))),
              u"<task><Oid>" + oidText(bare) + u"</Oid><Importance>0</Importance></task>");
}

TEST_F(TasksTest, RepeatingTaskCarriesAllThirteenPatternValuesAndNoExceptions) {
    std::int32_t oid = seed(poom::kFolderTasks, [](PimItem& task) {
        task.SetText("Subject", "Water plants");
        // Asking for the pattern is how a task is made to repeat here; the test never sets a
        // recurrence flag. The pattern has no save of its own and goes to the store with the task.
        poom::RecurrencePattern& pattern = *task.GetRecurrencePattern();
        pattern.SetNumber("RecurrenceType", 1);
        pattern.SetNumber("DayOfWeekMask", 42);
        pattern.SetDate("PatternStartDate", at(2009, 3, 2));
        pattern.SetDate("StartTime", at(2009, 3, 2, 9));
        pattern.SetDate("EndTime", at(2009, 3, 2, 10));
        pattern.SetNumber("Interval", 2);
        pattern.SetNumber("Occurrences", 5);
    });
    // Several values were never set: the duration of 60 follows from nine to ten o'clock, the
    // task's importance is 1, and the end date reads as 1 January 4501 although five occurrences
    // are set. Inside the pattern zeros are written out, unlike the false flags of the task
    // itself.
    EXPECT_EQ(replyText(call(u"ReadTaskByOid", oidText(oid))),
              u"<task><Oid>" + oidText(oid) +
                  u"</Oid><Subject>Water plants</Subject><Importance>1</Importance>"
                  u"<Recurring>-1</Recurring><Recurrence><RecurrenceType>1</RecurrenceType>" +
                  dateXml(u"StartDate", 2009, 3, 2) + dateXml(u"EndDate", 4501, 1, 1) +
                  u"<NoEndDate>0</NoEndDate><Occurrences>5</Occurrences>" +
                  dateXml(u"StartTime", 2009, 3, 2, 9) + dateXml(u"EndTime", 2009, 3, 2, 10) +
                  u"<Duration>60</Duration><Interval>2</Interval>"
                  u"<DayOfWeekMask>42</DayOfWeekMask><DayOfMonth>0</DayOfMonth>"
                  u"<Instance>0</Instance><MonthOfYear>0</MonthOfYear></Recurrence></task>");
}

TEST_F(AppointmentsTest, ReadsASingleAppointmentExactly) {
    // The all-day flag is set together with times that are not midnight, to show that the flag
    // does not round them: 14:30:07 must come back to the second.
    std::int32_t oid = seed(poom::kFolderCalendar, [](PimItem& appointment) {
        appointment.SetText("Subject", "Dentist");
        appointment.SetDate("Start", at(2009, 3, 5, 14, 30, 7));
        appointment.SetDate("End", at(2009, 3, 5, 15));
        appointment.SetFlag("AllDayEvent", true);
        appointment.SetFlag("ReminderSet", true);
        appointment.SetNumber("ReminderMinutesBeforeStart", 15);
        appointment.SetText("Body", "bring card");
    });
    // An appointment that does not repeat has neither a "Recurring" nor a "Recurrence" element.
    EXPECT_EQ(replyText(call(u"ReadAppByOid", oidText(oid))),
              u"<appointment><Oid>" + oidText(oid) + u"</Oid><Subject>Dentist</Subject>" +
                  dateXml(u"Start", 2009, 3, 5, 14, 30, 7) + dateXml(u"End", 2009, 3, 5, 15) +
                  u"<AllDayEvent>-1</AllDayEvent><ReminderSet>-1</ReminderSet>"
                  u"<ReminderMinutesBeforeStart>15</ReminderMinutesBeforeStart>"
                  u"<Notes>bring card</Notes></appointment>");
}

TEST_F(AppointmentsTest, SeriesWithDeletedAndChangedOccurrenceYieldsTwoExceptions) {
    // Deleted on the 3rd; the 4th moved to 11:00 as "Standup, moved".
    std::int32_t oid = seedSeriesWithExceptions("Standup");
    std::u16string id = oidText(oid);
    // Each original date carries the series' start of nine o'clock, also for the occurrence moved
    // to eleven. The deleted one has no appointment inside, and the changed one repeats the OID of
    // the series, as it has none of its own. The moved end of 11:15 keeps the 15 minutes of the
    // series.
    EXPECT_EQ(replyText(call(u"ReadAppByOid", id)),
              u"<appointment><Oid>" + id + u"</Oid><Subject>Standup</Subject>" +
                  dateXml(u"Start", 2009, 3, 2, 9) + dateXml(u"End", 2009, 3, 2, 9, 15) +
                  u"<Recurring>-1</Recurring><Recurrence><RecurrenceType>0</RecurrenceType>" +
                  dateXml(u"StartDate", 2009, 3, 2) + dateXml(u"EndDate", 4501, 1, 1) +
                  u"<NoEndDate>-1</NoEndDate><Occurrences>0</Occurrences>" +
                  dateXml(u"StartTime", 2009, 3, 2, 9) + dateXml(u"EndTime", 2009, 3, 2, 9, 15) +
                  u"<Duration>15</Duration><Interval>1</Interval><DayOfWeekMask>0</DayOfWeekMask>"
                  u"<DayOfMonth>0</DayOfMonth><Instance>0</Instance><MonthOfYear>0</MonthOfYear>"
                  u"<Exceptions><Exception><Deleted>-1</Deleted>" +
                  dateXml(u"OriginalDate", 2009, 3, 3, 9) +
                  u"</Exception><Exception><Deleted>0</Deleted>" +
                  dateXml(u"OriginalDate", 2009, 3, 4, 9) + u"<appointment><Oid>" + id +
                  u"</Oid><Subject>Standup, moved</Subject>" + dateXml(u"Start", 2009, 3, 4, 11) +
                  dateXml(u"End", 2009, 3, 4, 11, 15) +
                  u"</appointment></Exception></Exceptions></Recurrence></appointment>");
}

// --- Writing tasks ---------------------------------------------------------------------------

TEST_F(TasksTest, WriteTaskAlwaysCreatesAndAppliesEveryValueItReads) {
    // The OID 77 is there to be ignored, for WriteTask never updates. "Complete" is sent as 100 to
    // show that a flag need not be 1 or -1 to count as set.
    const std::u16string document =
        u"<task><Oid>77</Oid>" + dateXml(u"StartDate", 2009, 3, 1) +
        dateXml(u"DueDate", 2009, 3, 5, 14, 30, 7) +
        u"<Subject>Pay &lt;rent&gt;</Subject><Importance>2</Importance><Complete>100</Complete>"
        u"<Remind>1</Remind>" +
        dateXml(u"ReminderTime", 2009, 3, 4, 8) + u"<Notes>by cheque</Notes></task>";
    // The same document twice must give two tasks with different OIDs. The second is the one
    // inspected, so that the checks cover a write made beside an equal task.
    std::int32_t first = writeTask(document);
    std::int32_t second = writeTask(document);
    EXPECT_NE(first, 0);
    EXPECT_NE(second, 0);
    EXPECT_NE(first, second);

    Store store;
    EXPECT_EQ(store.count(poom::kFolderTasks), 2);
    std::optional<PimItem> task = store.find(poom::kFolderTasks, second);
    ASSERT_TRUE(task);
    EXPECT_EQ(task->Text("Subject"), "Pay <rent>");
    EXPECT_EQ(task->Date("StartDate"), at(2009, 3, 1));
    EXPECT_EQ(task->Date("DueDate"), at(2009, 3, 5, 14, 30, 7));
    EXPECT_EQ(task->Date("ReminderTime"), at(2009, 3, 4, 8));
    EXPECT_EQ(task->Number("Importance"), 2);
    EXPECT_TRUE(task->Flag("Complete"));
    EXPECT_TRUE(task->Flag("ReminderSet"));
    EXPECT_EQ(task->Text("Body"), "by cheque");
    // No "Recurrence" element was sent, so the task must not have become a series.
    EXPECT_FALSE(task->Flag("IsRecurring"));
}

TEST_F(TasksTest, FlagsAreSixteenBitAndRefusedValuesAreSkipped) {
    // A flag's text as sent, and whether the store must then hold it as set.
    struct Case {
        std::u16string value;
        bool flag;
    };
    // Only the low sixteen bits count: 65536 is 0x10000 and leaves 0, so the flag is off, while
    // 65537 leaves 1 and turns it on. A text that is no number counts as 0.
    const Case cases[] = {{u"-1", true},     {u"1", true},     {u"0", false},
                          {u"65536", false}, {u"65537", true}, {u"yes", false}};
    for (const Case& c : cases) {
        // Importance 7 is refused by the store; the walk goes on to the flags after it.
        std::int32_t oid = writeTask(
            u"<task><Subject>x</Subject><Importance>7</Importance>"
            u"<Complete>" +
            c.value + u"</Complete><Remind>" + c.value + u"</Remind></task>");
        // Opened after the write and closed at the end of each pass, before the host writes the
        // next task. The lookup goes by OID, so tasks from earlier passes do not matter.
        Store store;
        std::optional<PimItem> task = store.find(poom::kFolderTasks, oid);
        ASSERT_TRUE(task) << common::utf16ToUtf8(c.value);
        EXPECT_EQ(task->Flag("Complete"), c.flag) << common::utf16ToUtf8(c.value);
        EXPECT_EQ(task->Flag("ReminderSet"), c.flag) << common::utf16ToUtf8(c.value);
        EXPECT_EQ(task->Text("Subject"), "x");
        // Only the refused value is ruled out; the importance that a new task starts with is not
        // this test's concern.
        EXPECT_NE(task->Number("Importance"), 7);
    }
}

TEST_F(TasksTest, OnlyWellFormedDocumentsAreStored) {
    // Well-formed, but the first node is not the task element: an empty task.
    for (const std::u16string document : {
             u"<?xml version=\"1.0\"?><task><Subject>lost</Subject></task>",
             u"<?pi x?><task><Subject>lost</Subject></task>",
         }) {
        // The write succeeds and a task is made, but its elements are not applied because the
        // first node is the declaration or the processing instruction. The empty subject below
        // shows that.
        std::int32_t oid = writeTask(document);
        ASSERT_NE(oid, 0) << common::utf16ToUtf8(document);
        Store store;
        std::optional<PimItem> task = store.find(poom::kFolderTasks, oid);
        ASSERT_TRUE(task);
        EXPECT_EQ(task->Text("Subject"), "") << common::utf16ToUtf8(document);
    }
    // Not well-formed, or a zero character that a standard parser refuses: nothing stored.
    for (const std::u16string document : {
             u"<task><Subject>lost</Subject>",
             u"",
             u"<task><Subject>ab&#0;cd</Subject></task>",
         }) {
        for (const char16_t* write : {u"WriteTask", u"WriteApp"}) {
            handheld_process::Call reply = call(write, document);
            // The refusal comes with no reply at all, not with the OID 0 that a failing store
            // answers. The empty text belongs here as well, being no well-formed document.
            EXPECT_EQ(reply.status, common::E_INVALIDARG) << common::utf16ToUtf8(document);
            EXPECT_TRUE(reply.reply.empty());
        }
    }
    // The two tasks are the empty ones from the first loop. Each refused document went to both
    // functions, so one stored by mistake would raise one of these counts.
    Store store;
    EXPECT_EQ(store.count(poom::kFolderTasks), 2);
    EXPECT_EQ(store.count(poom::kFolderCalendar), 0);
}

// --- Writing appointments ----------------------------------------------------------------------

TEST_F(AppointmentsTest, WriteAppCreatesForOidZeroAndUpdatesAnExistingOneInPlace) {
    // OID 0 asks for a new appointment. It gets a value in every field that the update below
    // leaves out, so that anything lost in the update can be seen.
    std::int32_t oid = writeApp(
        u"<appointment><Oid>0</Oid>" + dateXml(u"Start", 2009, 3, 2, 9) +
        dateXml(u"End", 2009, 3, 2, 10) +
        u"<Subject>Review</Subject><ReminderSet>-1</ReminderSet>"
        u"<ReminderMinutesBeforeStart>15</ReminderMinutesBeforeStart><AllDayEvent>0</AllDayEvent>"
        u"<Notes>room 4</Notes><IsRecurring>-1</IsRecurring>"
        u"<Recurrence><RecurrenceType>1</RecurrenceType><DayOfWeekMask>42</DayOfWeekMask>"
        u"<Interval>1</Interval><NoEndDate>-1</NoEndDate></Recurrence></appointment>");
    // This has to stop the test: with an OID of 0 the next write would create a second appointment
    // instead of updating this one.
    ASSERT_NE(oid, 0);

    // Only the subject arrives: everything else, the series included, stays.
    EXPECT_EQ(writeApp(u"<appointment><Oid>" + oidText(oid) +
                       u"</Oid><Subject>Review, renamed</Subject></appointment>"),
              oid);
    {
        // A count of 1 shows that the update made no copy. The series is checked by a value of its
        // pattern as well as by the flag, since a pattern made anew would not hold the day mask of
        // 42.
        Store store;
        EXPECT_EQ(store.count(poom::kFolderCalendar), 1);
        std::optional<PimItem> appointment = store.find(poom::kFolderCalendar, oid);
        ASSERT_TRUE(appointment);
        EXPECT_EQ(appointment->Text("Subject"), "Review, renamed");
        EXPECT_EQ(appointment->Date("Start"), at(2009, 3, 2, 9));
        EXPECT_EQ(appointment->Date("End"), at(2009, 3, 2, 10));
        EXPECT_TRUE(appointment->Flag("ReminderSet"));
        EXPECT_EQ(appointment->Number("ReminderMinutesBeforeStart"), 15);
        EXPECT_EQ(appointment->Text("Body"), "room 4");
        ASSERT_TRUE(appointment->Flag("IsRecurring"));
        EXPECT_EQ(appointment->GetRecurrencePattern()->Number("DayOfWeekMask"), 42);
    }

    // An OID the store does not have, or no "Oid" at all, stores a new appointment.
    std::int32_t unknown = writeApp(u"<appointment><Oid>99999</Oid></appointment>");
    std::int32_t without = writeApp(u"<appointment><Subject>loose</Subject></appointment>");
    EXPECT_NE(unknown, 0);
    EXPECT_NE(without, 0);
    EXPECT_NE(unknown, oid);
    EXPECT_NE(without, unknown);
    Store store;
    // The reviewed appointment and the two new ones.
    EXPECT_EQ(store.count(poom::kFolderCalendar), 3);
}

TEST_F(AppointmentsTest, WriteAppFindsTheFirstOidAnywhere) {
    // The subject "kept" tells the writes apart: it has to survive the first two, and only the
    // last may change it.
    std::int32_t oid = seed(poom::kFolderCalendar,
                            [](PimItem& appointment) { appointment.SetText("Subject", "kept"); });
    // A text that is not well-formed stores nothing.
    EXPECT_EQ(call(u"WriteApp", u"<appointment><Oid>" + oidText(oid) + u"</Oid><Subject>x").status,
              common::E_INVALIDARG);
    // A first node that is not the appointment element: the item is found, nothing applied.
    EXPECT_EQ(writeApp(u"<?pi x?><appointment><Oid>" + oidText(oid) +
                       u"</Oid><Subject>lost</Subject></appointment>"),
              oid);
    // The first "Oid" may stand anywhere, even below another element.
    EXPECT_EQ(writeApp(u"<appointment><Subject>found</Subject><x><Oid>" + oidText(oid) +
                       u"</Oid></x><Oid>0</Oid></appointment>"),
              oid);
    // In the last document the nested OID comes before the direct "Oid" of 0 and wins. Had the 0
    // been taken, a second appointment would exist and the subject here would still be "kept".
    Store store;
    EXPECT_EQ(store.count(poom::kFolderCalendar), 1);
    EXPECT_EQ(store.find(poom::kFolderCalendar, oid)->Text("Subject"), "found");
}

TEST_F(AppointmentsTest, RecurrenceIsAppliedInOrder) {
    // One recurrence block, placed after the elements common to all cases, with the values the
    // pattern must hold afterwards.
    struct Case {
        const char* name;
        std::u16string block;
        bool noEndDate;
        int occurrences;
        int exceptions;
    };
    // One deleted and one changed occurrence, each with its original date, so both count as
    // exceptions.
    const std::u16string exceptions =
        u"<Exceptions><Exception><Deleted>-1</Deleted>" + dateXml(u"OriginalDate", 2009, 3, 3, 9) +
        u"</Exception><Exception><Deleted>0</Deleted>" + dateXml(u"OriginalDate", 2009, 3, 4, 9) +
        u"<appointment><Subject>moved</Subject></appointment></Exception></Exceptions>";
    // Elements take effect in document order, which the third case depends on: the count of 10
    // arrives first and the "NoEndDate" after it puts the count back to 0. In the second case the
    // count comes last and stays 10.
    const Case cases[] = {
        {"no end", u"<NoEndDate>-1</NoEndDate>", true, 0, 0},
        {"ten times", u"<NoEndDate>0</NoEndDate><Occurrences>10</Occurrences>", false, 10, 0},
        {"count then no end", u"<Occurrences>10</Occurrences><NoEndDate>-1</NoEndDate>", true, 0,
         0},
        {"exceptions", u"<NoEndDate>0</NoEndDate><Occurrences>3</Occurrences>" + exceptions, false,
         3, 2},
    };
    for (const Case& c : cases) {
        // Day 32 is refused and skipped; the interval after it still arrives.
        std::int32_t oid =
            writeApp(u"<appointment><Oid>0</Oid>" + dateXml(u"Start", 2009, 3, 2, 9) +
                     dateXml(u"End", 2009, 3, 2, 10) +
                     u"<Recurrence><RecurrenceType>0</RecurrenceType><DayOfMonth>32</DayOfMonth>"
                     u"<Interval>2</Interval>" +
                     c.block + u"</Recurrence></appointment>");
        Store store;
        std::optional<PimItem> appointment = store.find(poom::kFolderCalendar, oid);
        ASSERT_TRUE(appointment) << c.name;
        ASSERT_TRUE(appointment->Flag("IsRecurring")) << c.name;
        poom::RecurrencePattern& pattern = *appointment->GetRecurrencePattern();
        EXPECT_EQ(pattern.Flag("NoEndDate"), c.noEndDate) << c.name;
        EXPECT_EQ(pattern.Number("Occurrences"), c.occurrences) << c.name;
        EXPECT_EQ(pattern.Number("Interval"), 2) << c.name;
        // The refused 32 must leave the day of the month at 0, neither stored nor cut down to a
        // valid day.
        EXPECT_EQ(pattern.Number("DayOfMonth"), 0) << c.name;
        EXPECT_EQ(pattern.ExceptionCount(), c.exceptions) << c.name;
    }
}

// The exceptions a desktop sends replace the series' own: the occurrence deleted before is
// back, the ones named are deleted or changed, and the changed one keeps the series' values
// it was not sent. A block without its day names no occurrence; no block keeps them all.
TEST_F(AppointmentsTest, ReceivedExceptionsReplaceTheSeriesOwn) {
    // The series starts with the 5th deleted, an occurrence that no later document names, so its
    // return can only come from the list being replaced. The body is never sent either and serves
    // to show what a changed occurrence takes from the series.
    std::int32_t oid = seed(poom::kFolderCalendar, [](PimItem& appointment) {
        appointment.SetText("Subject", "Standup");
        appointment.SetText("Body", "room 4");
        appointment.SetDate("Start", at(2009, 3, 2, 9));
        appointment.SetDate("End", at(2009, 3, 2, 10));
        appointment.GetRecurrencePattern()->SetNumber("RecurrenceType", 0);
        appointment.AddRecurrenceException(at(2009, 3, 5))->Delete();
    });
    // Every write goes to the same series with the same pattern, so only the exceptions text can
    // cause a difference between one call and the next.
    auto write = [&](const std::u16string& exceptions) {
        return writeApp(u"<appointment><Oid>" + oidText(oid) +
                        u"</Oid><Recurrence><RecurrenceType>0</RecurrenceType>"
                        u"<Interval>1</Interval><NoEndDate>-1</NoEndDate>" +
                        exceptions + u"</Recurrence></appointment>");
    };
    ASSERT_EQ(
        write(u"<Exceptions><Exception><Deleted>-1</Deleted>" +
              dateXml(u"OriginalDate", 2009, 3, 3, 9) +
              u"</Exception><Exception><Deleted>0</Deleted>" +
              dateXml(u"OriginalDate", 2009, 3, 4, 9) + u"<appointment><Subject>Moved</Subject>" +
              dateXml(u"Start", 2009, 3, 4, 14) + dateXml(u"End", 2009, 3, 4, 15) +
              u"</appointment></Exception><Exception><Deleted>-1</Deleted></Exception>"
              u"</Exceptions>"),
        oid);
    {
        Store store;
        std::optional<PimItem> appointment = store.find(poom::kFolderCalendar, oid);
        ASSERT_TRUE(appointment);
        poom::RecurrencePattern& pattern = *appointment->GetRecurrencePattern();
        // Three blocks were sent and two count: the last has no original date. The earlier
        // exception on the 5th is gone, or there would be three. The count is asserted because the
        // entries are used right after it.
        ASSERT_EQ(pattern.ExceptionCount(), 2);
        // Exceptions are numbered from 1, here in the order in which they were sent.
        EXPECT_TRUE(pattern.Exception(1)->Deleted());
        EXPECT_EQ(pattern.Exception(1)->OriginalDate(), at(2009, 3, 3, 9));
        const poom::RecurrenceException& moved = *pattern.Exception(2);
        // Asserted because the lines below reach into the occurrence's own appointment, which a
        // deleted occurrence is not expected to carry.
        ASSERT_FALSE(moved.Deleted());
        EXPECT_EQ(moved.OriginalDate(), at(2009, 3, 4, 9));
        EXPECT_EQ(moved.AppointmentItem()->Text("Subject"), "Moved");
        EXPECT_EQ(moved.AppointmentItem()->Date("Start"), at(2009, 3, 4, 14));
        EXPECT_EQ(moved.AppointmentItem()->Date("End"), at(2009, 3, 4, 15));
        EXPECT_EQ(moved.AppointmentItem()->Text("Body"), "room 4");
    }

    // No block, or the loose marks of a desktop that sent no exceptions: the exceptions
    // stay. An empty block: the series is whole again.
    for (const std::u16string& kept :
         {std::u16string(), u"<Exceptions><Deleted>0</Deleted>" +
                                dateXml(u"OriginalDate", 2009, 3, 2, 9) + u"</Exceptions>"}) {
        // Each pass must leave both exceptions from the write above. The second text does have an
        // "Exceptions" element, but with loose children and no "Exception" in it, so it does not
        // count as a list to replace them with.
        ASSERT_EQ(write(kept), oid);
        Store store;
        EXPECT_EQ(store.find(poom::kFolderCalendar, oid)->GetRecurrencePattern()->ExceptionCount(),
                  2);
    }
    // An "Exceptions" element with nothing in it is an explicit empty list and clears both, where
    // leaving the element out keeps them.
    ASSERT_EQ(write(u"<Exceptions/>"), oid);
    Store store;
    EXPECT_EQ(store.find(poom::kFolderCalendar, oid)->GetRecurrencePattern()->ExceptionCount(), 0);
}

// An appointment the desktop made single ends its series on the handheld, exceptions and
// all; a document that says nothing of it, or that it repeats, leaves the series alone.
TEST_F(AppointmentsTest, IsRecurringZeroEndsTheSeries) {
    // The series gets a deleted occurrence too, so that the end of the test can show the
    // exceptions going along with the pattern.
    std::int32_t oid = seed(poom::kFolderCalendar, [](PimItem& appointment) {
        appointment.SetDate("Start", at(2009, 3, 2, 9));
        appointment.GetRecurrencePattern()->SetNumber("RecurrenceType", 0);
        appointment.AddRecurrenceException(at(2009, 3, 5))->Delete();
    });
    // Left without its closing tag, so that each write can put its own flag, or none, before the
    // end of the element.
    const std::u16string prefix = u"<appointment><Oid>" + oidText(oid) + u"</Oid>";
    for (const std::u16string& kept :
         {std::u16string(), std::u16string(u"<IsRecurring>-1</IsRecurring>")}) {
        // The series has to survive these two writes for the last one to prove anything; each
        // leaves out the "Recurrence" element as well.
        ASSERT_EQ(writeApp(prefix + kept + u"</appointment>"), oid);
        Store store;
        EXPECT_TRUE(store.find(poom::kFolderCalendar, oid)->Flag("IsRecurring"));
    }
    ASSERT_EQ(writeApp(prefix + u"<IsRecurring>0</IsRecurring></appointment>"), oid);
    Store store;
    std::optional<PimItem> single = store.find(poom::kFolderCalendar, oid);
    // The flag is checked before the pattern is asked for, because asking for the pattern is also
    // how the seeding above turns an appointment into a series.
    EXPECT_FALSE(single->Flag("IsRecurring"));
    EXPECT_EQ(single->GetRecurrencePattern()->ExceptionCount(), 0);
}

// A task's series holds no exceptions: a block sent with it changes nothing.
TEST_F(TasksTest, ATaskIgnoresExceptions) {
    std::int32_t oid = writeTask(
        u"<task><Subject>Water</Subject>" + dateXml(u"StartDate", 2009, 3, 2) +
        u"<Recurrence><RecurrenceType>0</RecurrenceType>"
        u"<Exceptions><Exception><Deleted>-1</Deleted>" +
        dateXml(u"OriginalDate", 2009, 3, 3) + u"</Exception></Exceptions></Recurrence></task>");
    Store store;
    std::optional<PimItem> task = store.find(poom::kFolderTasks, oid);
    ASSERT_TRUE(task);
    // The document has no flag saying that the task repeats: the "Recurrence" element alone makes
    // it a series. This is asserted first, since a count of 0 would mean little on a task without
    // one.
    ASSERT_TRUE(task->Flag("IsRecurring"));
    EXPECT_EQ(task->GetRecurrencePattern()->ExceptionCount(), 0);
}

}  // namespace
