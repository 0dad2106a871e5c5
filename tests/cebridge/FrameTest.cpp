// What every export shares, seen from the desktop: statuses without input, replies of
// empty stores and unknown OIDs, input that is not what it should be, and the library's
// logon to the store, which lasts from call to call.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "ServedHandheld.h"

namespace {

class Frame : public ServedHandheld {};

TEST_F(Frame, FunctionsThatNeedInputAnswerOneWithoutIt) {
    for (const char16_t* function :
         {u"ReadContactByOid", u"WriteContact", u"DeleteContactByOid", u"ReadTaskByOid",
          u"WriteTask", u"DeleteTaskByOid", u"ReadAppByOid", u"WriteApp", u"DeleteAppByOid",
          u"ReadNoteByOid", u"WriteNote", u"DeleteNoteByOid"}) {
        handheld_process::Call reply = call(function);
        EXPECT_EQ(reply.status, common::S_FALSE) << common::utf16ToUtf8(function);
        EXPECT_TRUE(reply.reply.empty()) << common::utf16ToUtf8(function);
    }
}

TEST_F(Frame, EmptyStoresAndUnknownOidsGiveBareElements) {
    for (const char16_t* function :
         {u"ReadContactOidsList", u"ReadTaskOidsList", u"ReadAppOidsList"}) {
        handheld_process::Call reply = call(function);
        EXPECT_EQ(reply.status, common::S_OK);
        EXPECT_EQ(replyText(reply), u"<root/>") << common::utf16ToUtf8(function);
    }
    const std::u16string tooLong(249, u'1');  // "[Oid]=" and this overflow 255 characters
    const struct {
        const char16_t* function;
        std::u16string_view bare;
    } reads[] = {{u"ReadContactByOid", u"<contact/>"},
                 {u"ReadTaskByOid", u"<task/>"},
                 {u"ReadAppByOid", u"<appointment/>"},
                 {u"ReadNoteByOid", u"<note/>"}};
    for (const auto& read : reads) {
        for (std::u16string_view oid : {std::u16string_view(u"12345"), std::u16string_view(u"x"),
                                        std::u16string_view(tooLong)}) {
            handheld_process::Call reply = call(read.function, oid);
            EXPECT_EQ(reply.status, common::S_OK);
            EXPECT_EQ(replyText(reply), read.bare) << common::utf16ToUtf8(read.function);
        }
    }
    for (const char16_t* function :
         {u"DeleteContactByOid", u"DeleteTaskByOid", u"DeleteAppByOid", u"DeleteNoteByOid"}) {
        handheld_process::Call reply = call(function, u"12345");
        EXPECT_EQ(reply.status, common::S_OK) << common::utf16ToUtf8(function);
        EXPECT_TRUE(reply.reply.empty());
    }
}

TEST_F(Frame, InputIsReadOnlyWithinItsByteCount) {
    // No terminator, and an odd byte count: the text is "1" and then nothing.
    for (const char16_t* function : {u"ReadTaskByOid", u"ReadNoteByOid", u"DeleteAppByOid"}) {
        handheld_process::Call reply = callBytes(function, {'1', 0, '2'});
        EXPECT_EQ(reply.status, common::S_OK) << common::utf16ToUtf8(function);
    }
    EXPECT_EQ(replyText(callBytes(u"ReadTaskByOid", {'7', 0})), u"<task/>");
}

TEST_F(Frame, CommandLineReachesTheServedHandheldAfterInit) {
    rapi::CeRapiUninit();  // the host serves one desktop at a time
    handheld_process::Finished result =
        handheld_process::run({"--device", address_, "call", "ReadContactOidsList"});
    EXPECT_EQ(result.exitStatus, 0);
    EXPECT_EQ(result.output, "status 0x00000000\n<root/>\n");
}

// The host keeps the library, and so its logon to the store, from call to call. The test
// process is another process writing the same store, through a logon of its own that stays
// open across the host's calls.
class OpenStore : public ServedHandheld {
protected:
    void SetUp() override {
        ServedHandheld::SetUp();
        other_.emplace(device::storePath());
        ASSERT_EQ(other_->Logon(), common::S_OK) << other_->LastError();
    }

    poom::Items items(int folderId) {
        poom::Folder folder;
        EXPECT_EQ(other_->GetDefaultFolder(folderId, folder), common::S_OK);
        return folder.GetItems();
    }
    poom::PimItem add(int folderId, const std::string& subject) {
        std::optional<poom::PimItem> item;
        EXPECT_EQ(items(folderId).Add(item), common::S_OK);
        item->SetText(folderId == poom::kFolderContacts ? "LastName" : "Subject", subject);
        EXPECT_EQ(item->Save(), common::S_OK);
        return std::move(*item);
    }
    std::optional<poom::PimItem> find(std::int32_t oid) {
        std::optional<poom::PimItem> item;
        EXPECT_EQ(items(poom::kFolderTasks).Find("[Oid]=" + std::to_string(oid), item),
                  common::S_OK);
        return item;
    }

    // The task list's reply, which must succeed.
    std::u16string taskList() {
        handheld_process::Call reply = call(u"ReadTaskOidsList");
        EXPECT_EQ(reply.status, common::S_OK);
        return replyText(reply);
    }
    static std::u16string listOf(const std::vector<std::int32_t>& oids) {
        if (oids.empty()) {
            return u"<root/>";
        }
        std::u16string text = u"<root>";
        for (std::int32_t oid : oids) {
            text += u"<Oid>" + common::formatOid(oid) + u"</Oid>";
        }
        return text + u"</root>";
    }
    std::u16string readTask(std::int32_t oid) {
        handheld_process::Call reply = call(u"ReadTaskByOid", common::formatOid(oid));
        EXPECT_EQ(reply.status, common::S_OK);
        return replyText(reply);
    }

    std::optional<poom::Application> other_;
};

TEST_F(OpenStore, AnotherProcessesWritesAreSeenByTheNextCall) {
    EXPECT_EQ(taskList(), u"<root/>");  // the library is logged on from here

    poom::PimItem task = add(poom::kFolderTasks, "first");
    EXPECT_EQ(taskList(), listOf({task.Oid()}));
    EXPECT_NE(readTask(task.Oid()).find(u"<Subject>first</Subject>"), std::u16string::npos);

    ASSERT_EQ(task.SetText("Subject", "second"), common::S_OK);
    ASSERT_EQ(task.Save(), common::S_OK);
    EXPECT_NE(readTask(task.Oid()).find(u"<Subject>second</Subject>"), std::u16string::npos);

    // The library's own write is not held up by the other logon, and that logon sees it.
    handheld_process::Call written = call(u"WriteTask", u"<task><Subject>third</Subject></task>");
    EXPECT_EQ(written.status, common::S_OK);
    std::optional<common::Oid> added = replyOid(written);
    ASSERT_TRUE(added && *added != 0);
    ASSERT_TRUE(find(*added));
    EXPECT_EQ(find(*added)->Text("Subject"), "third");

    ASSERT_EQ(task.Delete(), common::S_OK);
    EXPECT_EQ(taskList(), listOf({*added}));
    EXPECT_EQ(readTask(task.Oid()), u"<task/>");
}

TEST_F(OpenStore, ListsKeepTheStoreOrderAndBytesWithDeletedItemsBetween) {
    poom::PimItem first = add(poom::kFolderTasks, "a");
    add(poom::kFolderContacts, "between");
    poom::PimItem doomed = add(poom::kFolderTasks, "b");
    poom::PimItem last = add(poom::kFolderTasks, "c");
    ASSERT_EQ(doomed.Delete(), common::S_OK);
    // Changing an item keeps its place.
    ASSERT_EQ(first.SetText("Subject", "a, changed"), common::S_OK);
    ASSERT_EQ(first.Save(), common::S_OK);

    handheld_process::Call reply = call(u"ReadTaskOidsList");
    ASSERT_EQ(reply.status, common::S_OK);
    const std::u16string expected = u"<root><Oid>" + common::formatOid(first.Oid()) +
                                    u"</Oid><Oid>" + common::formatOid(last.Oid()) +
                                    u"</Oid></root>";
    // UTF-16 little-endian with its terminating zero, and nothing else.
    EXPECT_EQ(reply.reply, common::encodeWireText(expected));
    EXPECT_EQ(replyText(call(u"ReadAppOidsList")), u"<root/>");
}

TEST_F(OpenStore, AStoreRemovedBetweenCallsFailsTheCallsAndIsNotMadeAnew) {
    poom::PimItem task = add(poom::kFolderTasks, "kept");
    EXPECT_EQ(taskList(), listOf({task.Oid()}));
    other_.reset();
    ASSERT_TRUE(std::filesystem::remove(device::storePath()));

    // Never an empty list: the desktop would take the handheld for empty.
    for (const char16_t* list : {u"ReadTaskOidsList", u"ReadContactOidsList"}) {
        handheld_process::Call reply = call(list);
        EXPECT_TRUE(common::FAILED(reply.status)) << common::utf16ToUtf8(list);
        EXPECT_TRUE(reply.reply.empty()) << common::utf16ToUtf8(list);
    }
    handheld_process::Call read = call(u"ReadTaskByOid", common::formatOid(task.Oid()));
    EXPECT_TRUE(common::FAILED(read.status));
    EXPECT_TRUE(read.reply.empty());
    EXPECT_TRUE(common::FAILED(call(u"WriteTask", u"<task><Subject>s</Subject></task>").status));
    EXPECT_TRUE(common::FAILED(call(u"DeleteTaskByOid", common::formatOid(task.Oid())).status));
    EXPECT_FALSE(std::filesystem::exists(device::storePath()));

    // A store put back is served again.
    other_.emplace(device::storePath());
    ASSERT_EQ(other_->Logon(), common::S_OK);
    EXPECT_EQ(taskList(), u"<root/>");
}

TEST_F(OpenStore, AReplacedStoreIsOpenedAfresh) {
    poom::PimItem old = add(poom::kFolderTasks, "in the old store");
    EXPECT_EQ(taskList(), listOf({old.Oid()}));

    const std::filesystem::path replacement = temp_ / "replacement.vol";
    std::vector<std::int32_t> oids;
    {
        poom::Application application(replacement);
        ASSERT_EQ(application.Logon(), common::S_OK);
        poom::Folder folder;
        ASSERT_EQ(application.GetDefaultFolder(poom::kFolderTasks, folder), common::S_OK);
        for (int round = 0; round < 3; ++round) {
            std::optional<poom::PimItem> task;
            ASSERT_EQ(folder.GetItems().Add(task), common::S_OK);
            ASSERT_EQ(task->Save(), common::S_OK);
            oids.push_back(task->Oid());
        }
    }
    std::filesystem::rename(replacement, device::storePath());
    EXPECT_EQ(taskList(), listOf(oids));

    // A file that is no store, put in its place, fails the calls and is left as it is.
    const std::string garbage = "no store at all";
    std::ofstream(replacement, std::ios::binary) << garbage;
    std::filesystem::rename(replacement, device::storePath());
    handheld_process::Call reply = call(u"ReadTaskOidsList");
    EXPECT_TRUE(common::FAILED(reply.status));
    EXPECT_TRUE(reply.reply.empty());
    std::ifstream file(device::storePath(), std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(file), {}), garbage);
}

}  // namespace
