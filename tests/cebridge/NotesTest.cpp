// The notes functions through a served handheld: the notes folder from the registry, the
// files' identifiers, their content as hexadecimal, and subjects that must stay file names.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <numeric>

#include "ServedHandheld.h"
#include "common/Hex.h"
#include "common/StorageCapacity.h"
#include "platform/device/FileSystem.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

class Notes : public ServedHandheld {
protected:
    void SetUp() override {
        ServedHandheld::SetUp();
        ASSERT_EQ(call(u"SetNotesPath", u"\\My documents\\").status, common::S_OK);
    }

    // Puts a note file there as any program could; answers its identifier.
    static std::uint32_t putFile(std::u16string_view name, const Bytes& bytes) {
        std::u16string path = u"\\My Documents\\" + std::u16string(name);
        device::File file;
        EXPECT_EQ(device::createAlways(path, file), 0u);
        EXPECT_EQ(file.write(bytes), 0u);
        std::uint32_t id = 0;
        EXPECT_EQ(device::objectIdentifier(path, id), 0u);
        return id;
    }
    static std::optional<Bytes> fileBytes(std::u16string_view name) {
        device::File file;
        if (device::openExisting(u"\\My Documents\\" + std::u16string(name), file) != 0) {
            return std::nullopt;
        }
        Bytes bytes(100000);
        std::size_t got = 0;
        EXPECT_EQ(file.read(bytes, got), 0u);
        bytes.resize(got);
        return bytes;
    }
    static std::u16string oidText(std::uint32_t id) {
        return common::formatOid(common::oidFromObjectId(id));
    }
    handheld_process::Call writeNote(std::u16string_view subject, std::u16string_view content) {
        return call(u"WriteNote", u"<note><Oid>0</Oid><Subject>" + std::u16string(subject) +
                                      u"</Subject><NoteContent>" + std::u16string(content) +
                                      u"</NoteContent></note>");
    }
};

TEST_F(Notes, ListsTheNoteFilesOfTheFolderInSearchOrder) {
    std::uint32_t shopping = putFile(u"Shopping.pwi", {1});
    std::uint32_t ideas = putFile(u"Ideas.pwi", {});
    putFile(u"readme.txt", {2});
    ASSERT_EQ(device::createDirectory(u"\\My Documents\\folder.pwi"), 0u);

    handheld_process::Call reply = call(u"ReadNotesOidList");
    EXPECT_EQ(reply.status, common::S_OK);
    EXPECT_EQ(replyText(reply), u"<root><Oid>" + oidText(ideas) + u"</Oid><Oid>" +
                                    oidText(shopping) + u"</Oid></root>");
}

TEST_F(Notes, AMissingOrUnreadableFolderIsPathNotFound) {
    for (std::u16string_view path : {std::u16string_view(u"\\Nowhere"), std::u16string_view(u""),
                                     std::u16string_view(u"\\My Documents\\..\\My Documents")}) {
        ASSERT_EQ(call(u"SetNotesPath", path).status, common::S_OK);
        handheld_process::Call reply = call(u"ReadNotesOidList");
        EXPECT_EQ(reply.status, 3) << common::utf16ToUtf8(path);
        EXPECT_TRUE(reply.reply.empty());
    }
    // 130 characters do not fit the 260 bytes the path is read into: such a path is refused
    // and the one stored before stays.
    std::u16string longPath = u"\\My Documents" + std::u16string(117, u'\\');
    ASSERT_EQ(longPath.size(), 130u);
    ASSERT_EQ(call(u"SetNotesPath", longPath.substr(1)).status, common::S_OK);
    EXPECT_EQ(call(u"SetNotesPath", longPath).status,
              common::HRESULT_FROM_WIN32(common::ERROR_FILENAME_EXCED_RANGE));
    EXPECT_EQ(call(u"ReadNotesOidList").status, common::S_OK);
    EXPECT_EQ(call(u"SetNotesPath", std::u16string(20'000'000, u'x')).status,
              common::HRESULT_FROM_WIN32(common::ERROR_FILENAME_EXCED_RANGE));
    EXPECT_EQ(call(u"ReadNotesOidList").status, common::S_OK);
}

TEST_F(Notes, ReadsSubjectOidAndTheWholeContent) {
    Bytes large(400'000);
    std::iota(large.begin(), large.end(), 0);
    std::uint32_t shopping = putFile(u"Shopping.pwi", large);
    std::uint32_t empty = putFile(u"Empty.pwi", {});

    std::u16string asSent = u"+" + oidText(shopping);  // the OID text travels back as sent
    handheld_process::Call reply = call(u"ReadNoteByOid", asSent);
    EXPECT_EQ(reply.status, common::S_OK);
    EXPECT_EQ(replyText(reply), u"<note><Subject>Shopping</Subject><Oid>" + asSent +
                                    u"</Oid><NoteContent>" + common::EncodeHex(large) +
                                    u"</NoteContent></note>");

    EXPECT_EQ(replyText(call(u"ReadNoteByOid", oidText(empty))),
              u"<note><Subject>Empty</Subject><Oid>" + oidText(empty) + u"</Oid></note>");
}

TEST_F(Notes, WritesTheDecodedContentUnderTheSubject) {
    handheld_process::Call reply = writeNote(u"Shopping", u"00ff");
    EXPECT_EQ(reply.status, common::S_OK);
    EXPECT_EQ(fileBytes(u"Shopping.pwi"), (Bytes{0, 255}));
    std::uint32_t id = 0;
    ASSERT_EQ(device::objectIdentifier(u"\\My Documents\\Shopping.pwi", id), 0u);
    EXPECT_EQ(replyOid(reply), common::oidFromObjectId(id));
    EXPECT_EQ(hostLine(), "[Caption] \\My documents\\\\Shopping.pwi");

    // The same name again replaces the file, which keeps its identifier; an odd last digit
    // is dropped and a pair that is no lower-case hexadecimal is the byte 0.
    reply = writeNote(u"Shopping", u"0aFF7");
    EXPECT_EQ(replyOid(reply), common::oidFromObjectId(id));
    EXPECT_EQ(fileBytes(u"Shopping.pwi"), (Bytes{10, 0}));

    reply = call(u"WriteNote", u"<note><Subject>Ideas...</Subject></note>");
    EXPECT_EQ(reply.status, common::S_OK);
    EXPECT_EQ(fileBytes(u"Ideas....pwi"), Bytes{});
}

TEST_F(Notes, RefusesSubjectsThatAreNoPlainFileName) {
    for (std::u16string_view subject :
         {u"..\\Evil", u"a/b", u"\\SDMMC\\cebridge.dll", u"", u"a:b", u"why?"}) {
        handheld_process::Call reply = writeNote(subject, u"41");
        EXPECT_EQ(reply.status, common::S_FALSE) << common::utf16ToUtf8(subject);
        EXPECT_TRUE(reply.reply.empty());
    }
    EXPECT_FALSE(fileBytes(u"..\\Evil.pwi").has_value());
    handheld_process::Call list = call(u"ReadNotesOidList");
    EXPECT_EQ(replyText(list), u"<root/>");
    EXPECT_EQ(call(u"WriteNote", u"<?pi?><note><Subject>A</Subject></note>").status,
              common::S_FALSE);  // the first node is no note: no subject
}

TEST_F(Notes, DeletesOnlyTheFileWithTheOid) {
    std::uint32_t keep = putFile(u"Keep.pwi", {1});
    std::uint32_t drop = putFile(u"Drop.pwi", {2});
    // An identifier no file holds deletes nothing.
    EXPECT_EQ(call(u"DeleteNoteByOid", oidText(std::max(keep, drop) + 1)).status, common::S_OK);
    EXPECT_EQ(call(u"DeleteNoteByOid", oidText(drop)).status, common::S_OK);
    EXPECT_FALSE(fileBytes(u"Drop.pwi").has_value());
    EXPECT_EQ(replyText(call(u"ReadNotesOidList")),
              u"<root><Oid>" + oidText(keep) + u"</Oid></root>");
}

}  // namespace

namespace {

// A handheld whose storage is full (its capacity set through `cedevice capacity`): a note
// write fails with the disk-full status and leaves the old note whole, or no file at all,
// never an empty one; once there is room, the same write replaces the note under its
// identifier.
TEST_F(Notes, AFullHandheldKeepsTheOldNoteAndLeavesNoEmptyFile) {
    const std::uint32_t id = putFile(u"Shopping.pwi", {1, 2, 3});
    const std::uint64_t used = common::usedStorageBytes(device::root(), true);
    for (const char* notBytes : {"-1", "12k", "", "18446744073709551616"}) {
        EXPECT_EQ(handheld_process::run({"--root", root(), "capacity", notBytes}).exitStatus, 1)
            << notBytes;
    }
    EXPECT_FALSE(common::storageCapacity(device::root()));
    handheld_process::Finished set =
        handheld_process::run({"--root", root(), "capacity", std::to_string(used + 10)});
    ASSERT_EQ(set.exitStatus, 0) << set.output;
    EXPECT_EQ(set.output, "capacity " + std::to_string(used + 10) + ", used " +
                              std::to_string(used) + " bytes\n");

    const std::u16string content(200, u'a');
    for (const char16_t* subject : {u"Shopping", u"New"}) {
        handheld_process::Call reply = writeNote(subject, content);
        EXPECT_EQ(reply.status, common::HRESULT_FROM_WIN32(common::ERROR_DISK_FULL));
        EXPECT_TRUE(reply.reply.empty());
    }
    EXPECT_EQ(fileBytes(u"Shopping.pwi"), (Bytes{1, 2, 3}));
    EXPECT_FALSE(fileBytes(u"New.pwi"));
    EXPECT_EQ(replyText(call(u"ReadNotesOidList")),
              u"<root><Oid>" + oidText(id) + u"</Oid></root>");
    EXPECT_EQ(
        std::distance(
            std::filesystem::directory_iterator(device::fileSystemRoot() / "My Documents"), {}),
        1);

    ASSERT_EQ(handheld_process::run({"--root", root(), "capacity", "none"}).exitStatus, 0);
    handheld_process::Call reply = writeNote(u"Shopping", content);
    EXPECT_EQ(reply.status, common::S_OK);
    EXPECT_EQ(replyOid(reply), common::oidFromObjectId(id));
    EXPECT_EQ(fileBytes(u"Shopping.pwi"), Bytes(100, 0xaa));
}

// What a write cut short by a kill leaves beside the notes is never listed or read as a note,
// and goes when the desktop next names the notes folder.
TEST_F(Notes, AWriteCutShortLeavesNothingListedAndGoesAtTheNextLogon) {
    const std::filesystem::path stale =
        device::fileSystemRoot() / "My Documents" / "~cedevice-write:4242-1";
    std::ofstream(stale, std::ios::binary) << "cut sh";
    EXPECT_EQ(replyText(call(u"ReadNotesOidList")), u"<root/>");
    ASSERT_EQ(call(u"SetNotesPath", u"\\My documents\\").status, common::S_OK);
    EXPECT_FALSE(std::filesystem::exists(stale));
}

}  // namespace
