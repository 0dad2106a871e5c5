/*
 * Runs the device's file calls against a real folder of the host and checks results from both
 * sides: through device paths, and by looking at the host files directly. The fixture initializes
 * the device in a temporary folder, and its helpers write or read on either side. The tests cover
 * which paths are accepted, how names match, how searches go, how identifiers stay with files, and
 * how replaced files and a storage limit behave. Looking from the host matters because device
 * searches leave out links, pipes and temporary files.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "TempFolder.h"
#include "common/Status.h"
#include "common/StorageCapacity.h"
#include "common/Utf.h"
#include "platform/device/Device.h"
#include "platform/device/FileSystem.h"

namespace {

namespace fs = std::filesystem;
using common::ERROR_ACCESS_DENIED;
using common::ERROR_FILE_NOT_FOUND;
using common::ERROR_PATH_NOT_FOUND;
using namespace std::literals;

std::string narrow(std::u16string_view text) {
    return common::utf16ToUtf8(text);
}

class FileSystemTest : public ::testing::Test {
protected:
    // The device gets a subfolder of the temporary folder, which leaves room beside it for files
    // that device paths must not reach. `My Documents` is made on the host, without going through
    // the device calls under test.
    FileSystemTest() {
        device::initialize(handheld_ / "device", console_);
        fs::create_directory(fsRoot() / "My Documents");
    }

    fs::path fsRoot() const { return device::fileSystemRoot(); }

    // Goes past the device layer, for files the device did not create itself and for names it
    // would refuse.
    static void writeHostFile(const fs::path& path, const std::string& bytes) {
        std::ofstream(path, std::ios::binary) << bytes;
    }
    // Host names are case-sensitive on Linux, so reading by an exact name also proves how the file
    // is spelled on disk.
    static std::string readHostFile(const fs::path& path) {
        std::ifstream in(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }

    // Writes through the device's create-always.
    static void writeDeviceFile(std::u16string_view path, const std::string& bytes) {
        // A failed ASSERT here leaves only this helper; the calling test records the failure and
        // goes on.
        device::File file;
        ASSERT_EQ(device::createAlways(path, file), 0u);
        auto data = reinterpret_cast<const std::uint8_t*>(bytes.data());
        ASSERT_EQ(file.write(std::span(data, bytes.size())), 0u);
    }

    // Uses EXPECT because gtest's ASSERT macros cannot be used in a function that returns a value.
    // On failure the test is marked failed and the caller normally gets the initial 0.
    static std::uint32_t objectId(std::u16string_view path) {
        std::uint32_t id = 0;
        EXPECT_EQ(device::objectIdentifier(path, id), 0u);
        return id;
    }

    // Names in search order, directories marked with a trailing backslash.
    static std::vector<std::u16string> search(std::u16string_view pattern,
                                              device::SearchLimit limit = {}) {
        // The constructor already finds the first entry, so the loop reads an entry before it
        // calls next(). A search that fails gives an empty list too: where the reason matters,
        // tests look at error() themselves.
        std::vector<std::u16string> names;
        device::FileSearch search(pattern, limit);
        for (bool more = search.error() == 0; more; more = search.next()) {
            names.push_back(search.entry().name + (search.entry().isDirectory ? u"\\" : u""));
        }
        return names;
    }

    TempFolder handheld_{"devfs"};
    std::ostringstream console_;
};

TEST_F(FileSystemTest, NamesThatWouldLeaveTheRootOrCannotExistAreInvalid) {
    // Lies outside the device's folder. It must be neither opened nor changed through the paths
    // below.
    writeHostFile(handheld_ / "outside.pwi", "secret");
    // Dot components are refused even where the path would stay inside the root, as in `\.\My
    // Documents`. The rest hold a forward slash, a NUL, a wildcard, a colon or half a surrogate
    // pair. The `sv` suffix matters for the NUL: built from a plain pointer, the string would end
    // at it and become an ordinary path.
    const std::u16string paths[] = {
        u"\\..\\outside.pwi",
        u"\\My Documents\\..\\..\\outside.pwi",
        u"\\.\\My Documents\\x.pwi",
        u"\\My Documents\\.",
        u"\\My Documents/../../outside.pwi",
        std::u16string(u"\\My Documents\\a\0b.pwi"sv),
        u"\\My Documents\\what?.pwi",
        u"\\My Documents\\a:b.pwi",
        std::u16string(u"\\My Documents\\") + char16_t(0xD800) + u".pwi",  // lone surrogate
    };
    // All five calls must refuse a path with the same error, whether they would read, create,
    // delete or only look.
    for (const std::u16string& path : paths) {
        SCOPED_TRACE(narrow(path));
        device::File file;
        std::uint32_t id = 0;
        EXPECT_EQ(device::openExisting(path, file), common::ERROR_INVALID_NAME);
        EXPECT_EQ(device::createAlways(path, file), common::ERROR_INVALID_NAME);
        EXPECT_EQ(device::deleteFile(path), common::ERROR_INVALID_NAME);
        EXPECT_EQ(device::createDirectory(path), common::ERROR_INVALID_NAME);
        EXPECT_EQ(device::objectIdentifier(path, id), common::ERROR_INVALID_NAME);
        EXPECT_FALSE(file.isOpen());
    }
    // The folder part of a search pattern is held to the same rule. The empty listing below shows
    // that the refused create calls left nothing behind.
    EXPECT_EQ(device::FileSearch(u"\\..\\*").error(), common::ERROR_INVALID_NAME);
    EXPECT_EQ(readHostFile(handheld_ / "outside.pwi"), "secret");
    EXPECT_EQ(search(u"\\My Documents\\*"), std::vector<std::u16string>{});
}

TEST_F(FileSystemTest, SymbolicLinksAreNeverFollowed) {
    fs::create_directory(handheld_ / "elsewhere");
    writeHostFile(handheld_ / "elsewhere" / "secret.pwi", "secret");
    // Three links: a folder outside, a file outside, and a file in the same folder. The last shows
    // that a link is refused for being one, not for where it leads.
    fs::create_directory_symlink(handheld_ / "elsewhere", fsRoot() / "Out");
    fs::create_symlink(handheld_ / "elsewhere" / "secret.pwi",
                       fsRoot() / "My Documents" / "Escape.pwi");
    writeHostFile(fsRoot() / "My Documents" / "Real.pwi", "real");
    fs::create_symlink("Real.pwi", fsRoot() / "My Documents" / "Inside.pwi");

    device::File file;
    EXPECT_EQ(device::openExisting(u"\\Out\\secret.pwi", file), ERROR_ACCESS_DENIED);
    // `\out` differs in case from the link `Out`. It must still be matched to the link and
    // refused, not taken for a name that does not exist.
    EXPECT_EQ(device::createAlways(u"\\out\\new.pwi", file), ERROR_ACCESS_DENIED);
    EXPECT_EQ(device::FileSearch(u"\\Out\\*").error(), ERROR_ACCESS_DENIED);
    for (const char16_t* link : {u"\\My Documents\\Escape.pwi", u"\\My Documents\\inside.pwi"}) {
        SCOPED_TRACE(narrow(link));
        EXPECT_EQ(device::openExisting(link, file), ERROR_ACCESS_DENIED);
        EXPECT_EQ(device::createAlways(link, file), ERROR_ACCESS_DENIED);
        EXPECT_EQ(device::deleteFile(link), ERROR_ACCESS_DENIED);
    }
    EXPECT_FALSE(file.isOpen());
    // Nothing was created, cut short or deleted through a link: the targets still have their
    // contents.
    EXPECT_FALSE(fs::exists(handheld_ / "elsewhere" / "new.pwi"));
    EXPECT_EQ(readHostFile(handheld_ / "elsewhere" / "secret.pwi"), "secret");
    EXPECT_EQ(readHostFile(fsRoot() / "My Documents" / "Real.pwi"), "real");
    // The handheld has no links: searches do not show them.
    EXPECT_EQ(search(u"\\*"), std::vector<std::u16string>{u"My Documents\\"});
    EXPECT_EQ(search(u"\\My Documents\\*.pwi"), std::vector<std::u16string>{u"Real.pwi"});
}

TEST_F(FileSystemTest, PathsMatchIgnoringCaseAndExtraBackslashes) {
    writeDeviceFile(u"\\My Documents\\Ideas.pwi", "first");
    // The spellings below differ in case, lack the first backslash, double one, or end in one. All
    // must lead to the same identifier.
    std::uint32_t id = objectId(u"\\My Documents\\Ideas.pwi");
    for (const char16_t* path :
         {u"\\MY DOCUMENTS\\ideas.PWI", u"My documents\\Ideas.pwi", u"\\My documents\\\\Ideas.pwi",
          u"\\\\My Documents\\Ideas.pwi\\"}) {
        EXPECT_EQ(objectId(path), id);
    }
    // Rewriting under another case replaces the file and keeps its name; a new file keeps
    // the case it was created with.
    writeDeviceFile(u"\\my documents\\IDEAS.PWI", "second");
    writeDeviceFile(u"\\My Documents\\SHOPPING.pwi", "");
    EXPECT_EQ(search(u"\\My Documents\\*"),
              (std::vector<std::u16string>{u"Ideas.pwi", u"SHOPPING.pwi"}));
    // Read under the first spelling: the rewrite as `IDEAS.PWI` changed the contents, but neither
    // the name on disk nor the identifier.
    EXPECT_EQ(readHostFile(fsRoot() / "My Documents" / "Ideas.pwi"), "second");
    EXPECT_EQ(objectId(u"\\My Documents\\Ideas.pwi"), id);
}

TEST_F(FileSystemTest, SearchMatchesTheLastComponentInOneFolder) {
    writeHostFile(fsRoot() / "My Documents" / "a.pwi", "12345");
    writeHostFile(fsRoot() / "My Documents" / "B.PWI", "");
    writeHostFile(fsRoot() / "My Documents" / "notes.txt", "x");
    // Shows that a pattern must match to the end of the name: `*.pwi` must not take `x.pwix`.
    writeHostFile(fsRoot() / "My Documents" / "x.pwix", "x");
    fs::create_directory(fsRoot() / "My Documents" / "dir.pwi");
    // Matches `*.pwi` by name but is neither a file nor a folder, so it must be missing from the
    // results below.
    ASSERT_EQ(::mkfifo((fsRoot() / "My Documents" / "pipe.pwi").c_str(), 0600), 0);

    struct Case {
        const char16_t* pattern;
        std::vector<std::u16string> names;
    };
    // `?` stands for exactly one character, so `?.pwi` takes `a.pwi` but not `dir.pwi`. `**` works
    // like a single `*`. Without a wildcard the last component is looked up in its parent, so `\My
    // Documents` finds the folder itself and not its contents, with or without a final backslash.
    const Case cases[] = {
        {u"\\My Documents\\*.pwi", {u"a.pwi", u"B.PWI", u"dir.pwi\\"}},
        {u"\\My Documents\\*.PWI", {u"a.pwi", u"B.PWI", u"dir.pwi\\"}},
        {u"\\My Documents\\?.pwi", {u"a.pwi", u"B.PWI"}},
        {u"\\My Documents\\*i*x", {u"x.pwix"}},
        {u"\\My Documents\\**.t?t", {u"notes.txt"}},
        {u"\\my documents\\NOTES.TXT", {u"notes.txt"}},
        {u"\\My Documents", {u"My Documents\\"}},
        {u"\\My Documents\\", {u"My Documents\\"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(narrow(c.pattern));
        EXPECT_EQ(search(c.pattern), c.names);
    }
    EXPECT_EQ(search(u"\\My Documents\\*.pwi", device::SearchLimit::DirectoriesOnly),
              std::vector<std::u16string>{u"dir.pwi\\"});

    // The size is that of the five bytes written above. Running out of entries has an error code
    // of its own, so a finished search can be told from one that found nothing.
    device::FileSearch found(u"\\My Documents\\a.pwi");
    ASSERT_EQ(found.error(), 0u);
    EXPECT_EQ(found.entry().size, 5u);
    EXPECT_EQ(found.entry().objectId, objectId(u"\\My Documents\\a.pwi"));
    EXPECT_FALSE(found.next());
    EXPECT_EQ(found.error(), common::ERROR_NO_MORE_FILES);
}

TEST_F(FileSystemTest, SearchErrors) {
    writeHostFile(fsRoot() / "My Documents" / "a.txt", "");
    // A missing folder, or a file used as one, is a path error; an existing folder without a match
    // is a file error. `\Missing` alone is of the second kind, since the folder searched is the
    // root.
    EXPECT_EQ(device::FileSearch(u"\\Missing\\*.pwi").error(), ERROR_PATH_NOT_FOUND);
    EXPECT_EQ(device::FileSearch(u"\\My Documents\\a.txt\\*").error(), ERROR_PATH_NOT_FOUND);
    EXPECT_EQ(device::FileSearch(u"\\My Documents\\*.pwi").error(), ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(device::FileSearch(u"\\Missing", device::SearchLimit::DirectoriesOnly).error(),
              ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(device::FileSearch(u"").error(), ERROR_FILE_NOT_FOUND);
    // Calling next() after a failed search gives false again.
    device::FileSearch none(u"\\My Documents\\*.pwi");
    EXPECT_FALSE(none.next());
}

TEST_F(FileSystemTest, ObjectIdentifiersBelongToTheFile) {
    writeDeviceFile(u"\\My Documents\\One.pwi", "one");
    // The device did not create this file, yet it must get an identifier when asked, and keep it
    // when createAlways rewrites the file below.
    writeHostFile(fsRoot() / "My Documents" / "Two.pwi", "put there by other means");
    std::uint32_t one = objectId(u"\\My Documents\\One.pwi");
    std::uint32_t two = objectId(u"\\My Documents\\Two.pwi");
    EXPECT_NE(one, 0u);
    EXPECT_NE(two, 0u);
    EXPECT_NE(one, two);
    EXPECT_NE(objectId(u"\\My Documents"), one);

    writeDeviceFile(u"\\My Documents\\One.pwi", "rewritten and longer");
    writeDeviceFile(u"\\My Documents\\Two.pwi", "");
    EXPECT_EQ(objectId(u"\\My Documents\\One.pwi"), one);
    EXPECT_EQ(objectId(u"\\My Documents\\Two.pwi"), two);
}

// Linux gives a freed inode to the next new file; the handheld never gives a deleted file's
// identifier to another, or the desktop would take the new note for the deleted one.
TEST_F(FileSystemTest, ADeletedFilesIdentifierIsNeverGivenAgain) {
    // Holds the identifiers of all rounds, 16 in the end. insert() reports false for one seen
    // before, so a repeat from any earlier round fails.
    std::set<std::uint32_t> seen;
    for (int round = 0; round < 8; ++round) {
        writeDeviceFile(u"\\My Documents\\Ideas.pwi", "idea");
        // Covers a file that comes into being without the device, whose identifier must be just as
        // new as that of a file the device wrote.
        writeHostFile(fsRoot() / "My Documents" / "Other.pwi", "put there by other means");
        for (const char16_t* path : {u"\\My Documents\\Ideas.pwi", u"\\My Documents\\Other.pwi"}) {
            EXPECT_TRUE(seen.insert(objectId(path)).second) << "round " << round;
            EXPECT_EQ(device::deleteFile(path), 0u);
        }
    }
}

TEST_F(FileSystemTest, CreateWriteReadDeleteRoundTrip) {
    // The length is given because the first byte is NUL, which would otherwise end the text at
    // once. With 0xff and CR LF among the nine bytes, any translation on the way would show.
    const std::string bytes("\x00\xff note\r\n", 9);
    writeDeviceFile(u"\\My Documents\\Note.pwi", bytes);

    device::File file;
    ASSERT_EQ(device::openExisting(u"\\My Documents\\Note.pwi", file), 0u);
    // Larger than the file: a short read is a success, and bytesRead says how much of the buffer
    // counts.
    std::vector<std::uint8_t> buffer(100, 0xAA);
    std::size_t bytesRead = 0;
    ASSERT_EQ(file.read(buffer, bytesRead), 0u);
    EXPECT_EQ(std::string(buffer.begin(), buffer.begin() + bytesRead), bytes);
    // Reading for writing is refused by the descriptor's mode, not silently ignored.
    EXPECT_NE(file.write(buffer), 0u);
    file.close();
    EXPECT_EQ(file.read(buffer, bytesRead), common::ERROR_INVALID_HANDLE);

    // Opening again starts at the first byte, and a read stops at the size of the buffer, here 4
    // of 9 bytes.
    ASSERT_EQ(device::openExisting(u"\\My Documents\\Note.pwi", file), 0u);
    std::vector<std::uint8_t> head(4);
    ASSERT_EQ(file.read(head, bytesRead), 0u);
    EXPECT_EQ(bytesRead, 4u);
    EXPECT_EQ(std::string(head.begin(), head.end()), bytes.substr(0, 4));

    // Deletes under another case; afterwards the name is unknown to both opening and deleting.
    EXPECT_EQ(device::deleteFile(u"\\my documents\\note.PWI"), 0u);
    EXPECT_FALSE(fs::exists(fsRoot() / "My Documents" / "Note.pwi"));
    EXPECT_EQ(device::openExisting(u"\\My Documents\\Note.pwi", file), ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(device::deleteFile(u"\\My Documents\\Note.pwi"), ERROR_FILE_NOT_FOUND);
}

TEST_F(FileSystemTest, FoldersAndOddFilesAreNotFiles) {
    ASSERT_EQ(::mkfifo((fsRoot() / "My Documents" / "pipe.pwi").c_str(), 0600), 0);
    device::File file;
    // A pipe would block the reader for ever; it is refused at once.
    EXPECT_EQ(device::openExisting(u"\\My Documents\\pipe.pwi", file), ERROR_ACCESS_DENIED);
    EXPECT_EQ(device::createAlways(u"\\My Documents\\pipe.pwi", file), ERROR_ACCESS_DENIED);

    // A folder that exists under another case counts as existing, and a missing parent is not
    // created along the way. The file calls refuse a folder with access denied and leave it in
    // place.
    EXPECT_EQ(device::createDirectory(u"\\My Documents\\Archive"), 0u);
    EXPECT_EQ(device::createDirectory(u"\\my documents\\ARCHIVE"), common::ERROR_ALREADY_EXISTS);
    EXPECT_EQ(device::createDirectory(u"\\Missing\\Archive"), ERROR_PATH_NOT_FOUND);
    EXPECT_EQ(device::openExisting(u"\\My Documents\\Archive", file), ERROR_ACCESS_DENIED);
    EXPECT_EQ(device::createAlways(u"\\My Documents\\Archive", file), ERROR_ACCESS_DENIED);
    EXPECT_EQ(device::deleteFile(u"\\My Documents\\Archive"), ERROR_ACCESS_DENIED);
    EXPECT_TRUE(fs::is_directory(fsRoot() / "My Documents" / "Archive"));

    EXPECT_EQ(device::createAlways(u"\\Missing\\x.pwi", file), ERROR_PATH_NOT_FOUND);
    EXPECT_EQ(device::openExisting(u"\\Missing\\x.pwi", file), ERROR_PATH_NOT_FOUND);
    // The root has no last component that could name a file, so this is an invalid name and not a
    // missing path.
    EXPECT_EQ(device::createAlways(u"\\", file), common::ERROR_INVALID_NAME);
    EXPECT_FALSE(file.isOpen());
}

}  // namespace

namespace {

// A view of the text's bytes without a copy, good only as long as the text lives. A temporary may
// be passed inside a call, as below, but the span must not be kept past that statement.
std::span<const std::uint8_t> bytesOf(const std::string& text) {
    return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

// A replace writes the whole file or leaves the old one: the name keeps its identifier, and
// the temporary file it goes through is never seen by a search or a path.
TEST_F(FileSystemTest, AReplaceKeepsTheIdentifierAndLeavesNoTemporaryFile) {
    const std::u16string path = u"\\My Documents\\Plan.pwi";
    ASSERT_EQ(device::replaceFile(path, bytesOf("first")), 0u);
    const std::uint32_t id = objectId(path);
    // A name given in another case renames the file (a note retitled by case); the folder
    // keeps its own.
    ASSERT_EQ(device::replaceFile(u"\\my documents\\PLAN.pwi", bytesOf("second, longer")), 0u);
    EXPECT_EQ(objectId(path), id);
    // Read under the new spelling: unlike createAlways, a replace takes over the case it was
    // given, while the identifier stays.
    EXPECT_EQ(readHostFile(fsRoot() / "My Documents" / "PLAN.pwi"), "second, longer");
    EXPECT_EQ(search(u"\\My Documents\\*"), std::vector<std::u16string>{u"PLAN.pwi"});
    // Counted on the host, because a search would hide a leftover temporary file.
    EXPECT_EQ(std::distance(fs::directory_iterator(fsRoot() / "My Documents"), {}), 1);
    EXPECT_EQ(device::replaceFile(u"\\My Documents\\a:b", bytesOf("x")),
              common::ERROR_INVALID_NAME);
    EXPECT_EQ(device::replaceFile(u"\\Nowhere\\Plan.pwi", bytesOf("x")), ERROR_PATH_NOT_FOUND);
}

// A file left by a write that was cut short is neither listed nor named, and goes when the
// folder's temporary files are removed; the other files stay.
TEST_F(FileSystemTest, AStaleTemporaryFileIsNeverListedAndIsRemoved) {
    // Made on the host: the name holds a colon, which device paths refuse.
    writeHostFile(fsRoot() / "My Documents" / "~cedevice-write:999-1", "cut sh");
    writeDeviceFile(u"\\My Documents\\Kept.pwi", "kept");
    EXPECT_EQ(search(u"\\My Documents\\*"), std::vector<std::u16string>{u"Kept.pwi"});
    // Even a pattern that fits the temporary name must not bring it up.
    EXPECT_EQ(search(u"\\My Documents\\~cedevice*"), std::vector<std::u16string>{});
    EXPECT_EQ(device::removeTemporaryFiles(u"\\My Documents"), 0u);
    EXPECT_FALSE(fs::exists(fsRoot() / "My Documents" / "~cedevice-write:999-1"));
    EXPECT_EQ(readHostFile(fsRoot() / "My Documents" / "Kept.pwi"), "kept");
    // A missing folder is a file error here, where replaceFile above gives a path error.
    EXPECT_EQ(device::removeTemporaryFiles(u"\\Nowhere"), ERROR_FILE_NOT_FOUND);
}

// With a capacity, a write that would go past it fails whole with the disk-full error: a
// replace keeps the old file, a new file is not made, a write to an open file adds nothing;
// a write that fits, counting the bytes a replace gives back, goes ahead.
TEST_F(FileSystemTest, AWritePastTheCapacityFailsWholeAndLeavesTheOldFile) {
    const std::u16string path = u"\\My Documents\\Plan.pwi";
    ASSERT_EQ(device::replaceFile(path, bytesOf(std::string(600, 'a'))), 0u);
    // From here the device may hold 1000 bytes, of which Plan.pwi already takes 600.
    common::setStorageCapacity(device::root(), 1000);
    EXPECT_EQ(common::storageCapacity(device::root()), 1000u);

    // The replace gives back the old 600 bytes, so up to 1000 would fit and 1001 is one too many.
    // The new file gives nothing back: 600 + 401 is again 1001.
    EXPECT_EQ(device::replaceFile(path, bytesOf(std::string(1001, 'b'))), common::ERROR_DISK_FULL);
    EXPECT_EQ(device::replaceFile(u"\\My Documents\\New.pwi", bytesOf(std::string(401, 'c'))),
              common::ERROR_DISK_FULL);
    EXPECT_EQ(readHostFile(fsRoot() / "My Documents" / "Plan.pwi"), std::string(600, 'a'));
    EXPECT_EQ(search(u"\\My Documents\\*"), std::vector<std::u16string>{u"Plan.pwi"});
    // Counted on the host: the failed writes left no temporary file either.
    EXPECT_EQ(std::distance(fs::directory_iterator(fsRoot() / "My Documents"), {}), 1);

    device::File file;
    // An empty file takes up none of the capacity. The write of 401 bytes must fail without
    // storing a part of it, since the 400 that follow fit only if it added nothing: 600 + 400 is
    // exactly 1000.
    ASSERT_EQ(device::createAlways(u"\\My Documents\\Open.pwi", file), 0u);
    EXPECT_EQ(file.write(bytesOf(std::string(401, 'd'))), common::ERROR_DISK_FULL);
    EXPECT_EQ(file.write(bytesOf(std::string(400, 'd'))), 0u);
    file.close();
    EXPECT_EQ(fs::file_size(fsRoot() / "My Documents" / "Open.pwi"), 400u);

    // The storage is full now, yet replacing 600 bytes by 600 succeeds, because the old ones are
    // counted as given back.
    ASSERT_EQ(device::replaceFile(path, bytesOf(std::string(600, 'e'))), 0u);
    EXPECT_EQ(readHostFile(fsRoot() / "My Documents" / "Plan.pwi"), std::string(600, 'e'));

    // No value lifts the limit, so 5000 bytes go through.
    common::setStorageCapacity(device::root(), std::nullopt);
    EXPECT_EQ(device::replaceFile(u"\\My Documents\\New.pwi", bytesOf(std::string(5000, 'f'))), 0u);
}

}  // namespace
