/*
 * Writes and reads real files in a temporary folder to check that a replacement either takes full
 * effect or leaves what was there. readWholeFile returns false for a missing file, while
 * writeFileAtomically reports failure by throwing FileError. Both tests end by counting the
 * folder's entries, because a forgotten temporary file would show up nowhere else.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>

#include "TempFolder.h"
#include "common/AtomicFile.h"

namespace {

namespace fs = std::filesystem;

class AtomicFile : public ::testing::Test {
protected:
    // Must be declared before folder_, which is initialized from it.
    TempFolder temp_{"atomicfile"};
    fs::path folder_ = temp_.path();
};

TEST_F(AtomicFile, WritesReplacesAndReads) {
    fs::path file = folder_ / "sub" / "settings.ini";
    std::string contents;
    EXPECT_FALSE(common::readWholeFile(file, contents));

    // The length is given because the text holds a zero byte; built from the bare literal, the
    // string would end after "first".
    common::writeFileAtomically(file, std::string("first\0line", 10));
    ASSERT_TRUE(common::readWholeFile(file, contents));
    EXPECT_EQ(contents, std::string("first\0line", 10));

    ::chmod(file.c_str(), 0600);
    common::writeFileAtomically(file, "second");
    ASSERT_TRUE(common::readWholeFile(file, contents));
    EXPECT_EQ(contents, "second");
    // The mode set before the second write must still be there after it, although the contents are
    // new.
    EXPECT_EQ(fs::status(file).permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write);

    // No temporary file is left behind.
    int entries = 0;
    for ([[maybe_unused]] const auto& entry : fs::directory_iterator(file.parent_path())) {
        ++entries;
    }
    EXPECT_EQ(entries, 1);
}

TEST_F(AtomicFile, FailedWriteLeavesTheOldFile) {
    fs::create_directories(folder_);
    fs::path file = folder_ / "kept.txt";
    common::writeFileAtomically(file, "old");
    // A folder in the way of the rename makes the replacement fail.
    fs::path blocked = folder_ / "blocked";
    fs::create_directories(blocked / "child");
    EXPECT_THROW(common::writeFileAtomically(blocked, "new"), common::FileError);
    std::string contents;
    ASSERT_TRUE(common::readWholeFile(file, contents));
    EXPECT_EQ(contents, "old");
    EXPECT_TRUE(fs::is_directory(blocked / "child"));
    int entries = 0;
    for ([[maybe_unused]] const auto& entry : fs::directory_iterator(folder_)) {
        ++entries;
    }
    // The two entries are kept.txt and blocked.
    EXPECT_EQ(entries, 2) << "a temporary file was left behind";
}

}  // namespace
