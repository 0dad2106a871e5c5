// The batch sends (sendContacts, sendTasks, sendAppointments): through the handheld's own
// library they store what the single sends store; through the scripted library each record
// meets its single send's answer, log line and effects whatever the batch answers; and a
// handheld whose library has no batch writes gets the single sends.

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "LinkedHandheld.h"
#include "cebridge/BatchWriteResults.h"
#include "cebridge/xml/XMLMgr.h"
#include "common/DateTime.h"
#include "common/Utf.h"
#include "common/Wire.h"
#include "convert/AppointmentDocument.h"
#include "devicelink/DeviceSenders.h"

namespace {

using common::S_OK;
using Bytes = std::vector<std::uint8_t>;

common::DateTime at(int year, int month, int day, int hour = 0) {
    return common::encodeDateTime({year, month, day, hour, 0, 0});
}

bool selectAll(std::string_view) {
    return true;
}

Bytes resultsReply(const std::vector<cebridge::BatchWriteResult>& results) {
    Bytes bytes;
    for (const cebridge::BatchWriteResult& result : results) {
        cebridge::appendBatchWriteResult(bytes, result);
    }
    return bytes;
}

// The records of one kind, made afresh for each pass so that two passes start alike.
struct Records {
    std::vector<xAddrBookData> contacts;
    std::vector<xTaskData> tasks;
    std::vector<xAppointmentData> appointments;

    template <typename Record>
    static std::vector<Record*> pointers(std::vector<Record>& records) {
        std::vector<Record*> all;
        for (Record& record : records) {
            all.push_back(&record);
        }
        return all;
    }
};

void addField(xAddrBookData& contact, const std::string& name, const std::string& value) {
    auto field = std::make_unique<xAddrBookField>();
    field->rno = static_cast<std::int32_t>(contact.fields.size());
    field->fieldName = name;
    field->stringValue = value;
    field->fieldType = 1;
    contact.fields.push_back(std::move(field));
}

class BatchSendersTest : public LinkedHandheld {
protected:
    // What the handheld reads for `oid` through `readExport`, its OID made "<Oid/>".
    std::u16string readBack(std::u16string_view readExport, common::Oid oid) {
        DeviceReply reply = link.InvokeDevice(readExport, common::formatOid(oid));
        EXPECT_EQ(reply.status, S_OK);
        std::u16string text = common::decodeWireText(reply.bytes);
        const std::u16string element = u"<Oid>" + common::formatOid(oid) + u"</Oid>";
        for (std::size_t found = text.find(element); found != std::u16string::npos;
             found = text.find(element, found)) {
            text.replace(found, element.size(), u"<Oid/>");
        }
        return text;
    }

    // A pass's records: two contacts (one updating `contactOid`), two tasks (one replacing
    // `taskOid`), a single and a weekly appointment (the single updating `appointmentOid`).
    static Records records(common::Oid contactOid, common::Oid taskOid, common::Oid appointmentOid) {
        Records made;
        made.contacts.resize(2);
        made.contacts[0].recId = 1;
        made.contacts[0].name = "Ann Lee";
        addField(made.contacts[0], "AB_FIRSTNAME", "Ann");
        made.contacts[0].birthday = at(1980, 5, 17);
        made.contacts[1].recId = 2;
        made.contacts[1].oid = contactOid;
        addField(made.contacts[1], "AB_LASTNAME", "Bo & <Co>");
        made.tasks.resize(2);
        made.tasks[0].recId = 3;
        made.tasks[0].title = "Pay the rent";
        made.tasks[0].dueDate = at(2009, 4, 1);
        made.tasks[1].recId = 4;
        made.tasks[1].oid = taskOid;
        made.tasks[1].title = "Call Bob";
        made.appointments.resize(2);
        made.appointments[0].recId = 5;
        made.appointments[0].oid = appointmentOid;
        made.appointments[0].title = "Dentist";
        made.appointments[0].start = at(2009, 3, 5, 14);
        made.appointments[0].end = at(2009, 3, 5, 15);
        // Every other day, ten times.
        xAppointmentData& series = made.appointments[1];
        series.recId = 6;
        series.title = "Swimming";
        series.start = series.startTime = series.patternStart = at(2009, 3, 2, 18);
        series.end = series.endTime = at(2009, 3, 2, 19);
        series.isRecurring = 1;
        setRepeatCode(series, "0");
        series.interval = 2;
        series.endType = '1';
        series.repeatCount = 10;
        return made;
    }

    CXMLMgr xml;
    DeviceWriteBatches batches;
};

// The same records sent through the batch sends and through the single sends, each pass
// against items the handheld already had: every record is stored, updates keep their OIDs,
// a replaced task gets a new one, and each item reads back as the single send's does.
TEST_F(BatchSendersTest, BatchSendsStoreWhatTheSingleSendsStore) {
    connectTo();
    auto existing = [&](int pass) {
        xAddrBookData contact;
        addField(contact, "AB_FIRSTNAME", "Old " + std::to_string(pass));
        xTaskData task;
        task.title = "Old task";
        xAppointmentData appointment;
        appointment.title = "Old appointment";
        EXPECT_TRUE(sendContact(link, xml, contact, selectAll, reporting));
        EXPECT_TRUE(sendTask(link, xml, task));
        EXPECT_TRUE(sendAppointment(link, xml, appointment));
        return records(contact.oid, task.oid, appointment.oid);
    };
    Records batched = existing(1);
    const common::Oid replacedTask = batched.tasks[1].oid;
    const std::vector<common::Oid> updated{batched.contacts[1].oid, batched.appointments[0].oid};
    const std::vector<bool> all{true, true};
    EXPECT_EQ(sendContacts(link, xml, Records::pointers(batched.contacts), selectAll, reporting,
                           batches),
              all);
    EXPECT_EQ(sendTasks(link, xml, Records::pointers(batched.tasks), batches), all);
    EXPECT_EQ(sendAppointments(link, xml, Records::pointers(batched.appointments), batches), all);
    EXPECT_TRUE(batches.available);
    EXPECT_EQ(batched.contacts[1].oid, updated[0]);
    EXPECT_EQ(batched.appointments[0].oid, updated[1]);
    EXPECT_GT(batched.tasks[1].oid, replacedTask);
    EXPECT_EQ(readBack(u"ReadTaskByOid", replacedTask), u"<task/>");

    Records single = existing(2);
    for (std::size_t at = 0; at < 2; ++at) {
        EXPECT_TRUE(sendContact(link, xml, single.contacts[at], selectAll, reporting));
        EXPECT_TRUE(sendTask(link, xml, single.tasks[at]));
        EXPECT_TRUE(sendAppointment(link, xml, single.appointments[at]));
        EXPECT_EQ(readBack(u"ReadContactByOid", batched.contacts[at].oid),
                  readBack(u"ReadContactByOid", single.contacts[at].oid))
            << at;
        EXPECT_EQ(readBack(u"ReadTaskByOid", batched.tasks[at].oid),
                  readBack(u"ReadTaskByOid", single.tasks[at].oid))
            << at;
        EXPECT_EQ(readBack(u"ReadAppByOid", batched.appointments[at].oid),
                  readBack(u"ReadAppByOid", single.appointments[at].oid))
            << at;
    }
    EXPECT_NE(readBack(u"ReadAppByOid", batched.appointments[1].oid).find(u"<Recurrence>"),
              std::u16string::npos);
    EXPECT_TRUE(reporting.log.empty()) << testing::PrintToString(reporting.log);
}

class ScriptedBatchSends : public BatchSendersTest {
protected:
    void SetUp() override {
        BatchSendersTest::SetUp();
        connectTo(DeviceLibrary::ScriptedWithBatches);
    }

    // Three tasks "A", "B", "C" with OIDs 7, 8, 9, sent through sendTasks.
    std::vector<xTaskData> sendThreeTasks(std::vector<bool>& stored) {
        std::vector<xTaskData> tasks(3);
        for (int at = 0; at < 3; ++at) {
            tasks[at].recId = at + 1;
            tasks[at].oid = 7 + at;
            tasks[at].title = std::string(1, static_cast<char>('A' + at));
        }
        forgetCalls();
        reporting.log.clear();
        stored = sendTasks(link, xml, Records::pointers(tasks), batches);
        return tasks;
    }

    std::vector<std::string> callNames() const {
        std::vector<std::string> names;
        for (const std::string& line : calls()) {
            names.push_back(line.substr(0, line.find(' ')));
        }
        return names;
    }
};

// Each record's result stands for its single send: success sets its OID, a failure keeps
// the record and writes the single send's line, with the same text for the same status.
TEST_F(ScriptedBatchSends, EachResultIsTheRecordsSingleSendAnswer) {
    script("WriteTasks", S_OK,
           resultsReply({{S_OK, 21}, {common::E_FAIL, 0}, {common::S_FALSE, 5}}));
    std::vector<bool> stored;
    std::vector<xTaskData> tasks = sendThreeTasks(stored);
    EXPECT_EQ(stored, (std::vector<bool>{true, false, false}));
    EXPECT_EQ(tasks[0].oid, 21);
    EXPECT_EQ(tasks[1].oid, 8);
    EXPECT_EQ(tasks[2].oid, 9);
    EXPECT_EQ(reporting.log,
              (std::vector<std::string>{
                  "Could not write Tasks record 2 \"B\" to the device: Unspecified error",
                  "Could not write Tasks record 3 \"C\" to the device: Incorrect function."}));
    // One call: the three elements, each the single send's document, the deletes within.
    const std::vector<std::string> got = calls();
    ASSERT_EQ(got.size(), 1u);
    EXPECT_TRUE(got[0].starts_with("WriteTasks ")) << got[0];
    EXPECT_NE(got[0].find(" <root><task><Oid>7</Oid>"), std::string::npos) << got[0];
    EXPECT_NE(got[0].find("</task><task><Oid>8</Oid>"), std::string::npos) << got[0];
    EXPECT_NE(got[0].find("</task><task><Oid>9</Oid>"), std::string::npos) << got[0];
    EXPECT_TRUE(got[0].ends_with("</task></root>")) << got[0];

    // The single send meets the same failures with the same lines.
    reporting.log.clear();
    xTaskData alone;
    alone.recId = 2;
    alone.oid = 8;
    alone.title = "B";
    script("WriteTask", common::E_FAIL);
    EXPECT_FALSE(sendTask(link, xml, alone));
    EXPECT_EQ(reporting.log, std::vector<std::string>{"Could not write Tasks record 2 \"B\" to "
                                                      "the device: Unspecified error"});
}

// A reply that answers a prefix leaves the rest to further calls, from the first record
// it did not answer.
TEST_F(ScriptedBatchSends, RecordsAReplyLeftOutGoInTheNextCall) {
    script("WriteTasks", S_OK, resultsReply({{S_OK, 30}}));
    std::vector<bool> stored;
    std::vector<xTaskData> tasks = sendThreeTasks(stored);
    EXPECT_EQ(stored, std::vector<bool>(3, true));
    const std::vector<std::string> got = calls();
    ASSERT_EQ(got.size(), 3u);
    for (std::size_t call = 0; call < 3; ++call) {
        EXPECT_NE(got[call].find(" <root><task><Oid>" + std::to_string(7 + call) + "</Oid>"),
                  std::string::npos)
            << got[call];
        EXPECT_EQ(tasks[call].oid, 30);
    }
    EXPECT_TRUE(reporting.log.empty());
}

// A batch that fails as a whole, or whose reply is not its results, has its records sent
// by the single sends, whose answers and lines stand; a contact's document is still built
// once, so its box for a field without an element shows once.
TEST_F(ScriptedBatchSends, ABatchThatFailsAsAWholeIsSentRecordByRecord) {
    struct Case {
        const char* what;
        common::HRESULT status;
        std::optional<Bytes> reply;
    };
    const Case cases[] = {
        {"a failure", common::E_FAIL, std::nullopt},
        {"a refused input", common::E_INVALIDARG, std::nullopt},
        {"success without results", S_OK, std::nullopt},
        {"a result cut short", S_OK, Bytes{0, 0, 0, 0, 1, 0, 0}},
        {"more results than records", S_OK, resultsReply({{S_OK, 1}, {S_OK, 2}, {S_OK, 3}})},
    };
    for (const Case& c : cases) {
        script("WriteContacts", c.status, c.reply);
        script("WriteContact", S_OK, Bytes{0x2a, 0, 0, 0});
        std::vector<xAddrBookData> contacts(2);
        contacts[0].recId = 1;
        contacts[0].name = "Ann";
        addField(contacts[0], "AB_NO_SUCH_FIELD", "x");
        contacts[1].recId = 2;
        contacts[1].name = "Bob";
        forgetCalls();
        reporting.messages.clear();
        const std::vector<bool> stored = sendContacts(
            link, xml, Records::pointers(contacts), selectAll, reporting, batches);
        EXPECT_EQ(stored, std::vector<bool>(2, true)) << c.what;
        EXPECT_EQ(contacts[0].oid, 42) << c.what;
        EXPECT_EQ(contacts[1].oid, 42) << c.what;
        EXPECT_EQ(callNames(),
                  (std::vector<std::string>{"WriteContacts", "WriteContact", "WriteContact"}))
            << c.what;
        EXPECT_EQ(reporting.messages.size(), 1u) << c.what;
    }
    EXPECT_TRUE(batches.available);

    // A failing single write then writes its single send's line.
    script("WriteContacts", common::E_FAIL);
    script("WriteContact", common::E_FAIL);
    std::vector<xAddrBookData> contacts(1);
    contacts[0].recId = 9;
    contacts[0].oid = 5;
    contacts[0].name = "Cy";
    reporting.log.clear();
    EXPECT_EQ(sendContacts(link, xml, Records::pointers(contacts), selectAll, reporting, batches),
              std::vector<bool>{false});
    EXPECT_EQ(contacts[0].oid, 5);
    EXPECT_EQ(reporting.log, std::vector<std::string>{"Could not write Contacts record 9 \"Cy\" "
                                                      "to the device: Unspecified error"});
}

// A handheld whose library does not know the batch write: the records go by the single
// sends, and the link's later batch sends go straight to them.
TEST_F(ScriptedBatchSends, ALibraryWithoutTheBatchWriteGetsSingleSends) {
    script("WriteTasks", common::HRESULT_FROM_WIN32(common::ERROR_PROC_NOT_FOUND));
    script("WriteTask", S_OK, Bytes{0x33, 0, 0, 0});
    std::vector<bool> stored;
    std::vector<xTaskData> tasks = sendThreeTasks(stored);
    EXPECT_EQ(stored, std::vector<bool>(3, true));
    EXPECT_EQ(tasks[2].oid, 0x33);
    EXPECT_FALSE(batches.available);
    EXPECT_EQ(callNames(), (std::vector<std::string>{"WriteTasks", "DeleteTaskByOid", "WriteTask",
                                                     "DeleteTaskByOid", "WriteTask",
                                                     "DeleteTaskByOid", "WriteTask"}));
    sendThreeTasks(stored);
    EXPECT_EQ(callNames(), (std::vector<std::string>{"DeleteTaskByOid", "WriteTask",
                                                     "DeleteTaskByOid", "WriteTask",
                                                     "DeleteTaskByOid", "WriteTask"}));
}

// The handheld's own library as an older handheld has it, without any batch call: the
// records are stored one by one and read back.
TEST_F(BatchSendersTest, AnOlderHandheldStoresTheRecordsOneByOne) {
    connectTo(DeviceLibrary::SingleReads);
    Records made = records(0, 0, 0);
    EXPECT_EQ(sendAppointments(link, xml, Records::pointers(made.appointments), batches),
              std::vector<bool>(2, true));
    EXPECT_FALSE(batches.available);
    EXPECT_NE(readBack(u"ReadAppByOid", made.appointments[0].oid).find(u"Dentist"),
              std::u16string::npos);
    EXPECT_EQ(sendContacts(link, xml, Records::pointers(made.contacts), selectAll, reporting,
                           batches),
              std::vector<bool>(2, true));
    EXPECT_NE(made.contacts[1].oid, 0);
    EXPECT_TRUE(reporting.log.empty()) << testing::PrintToString(reporting.log);
}

}  // namespace
