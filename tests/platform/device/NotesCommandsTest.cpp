/*
 * Drives the `notes` command handler in-process against a directory tree laid out like a handheld,
 * and checks the returned status, both output streams and the `.pwi` files on disk. Each test has
 * its own temporary root. The tests put files straight into the notes folder and then run commands
 * on them, or the other way round, so the commands are checked against the disk and not just
 * against each other. Status 0 is success, 1 a well-formed command that could not be carried out,
 * and 2 a command line that is itself wrong.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>

#include "TempFolder.h"
#include "platform/device/Device.h"
#include "platform/device/cedevice/Commands.h"
#include "platform/richink/InkFormat.h"

namespace {

namespace fs = std::filesystem;

// Runs `cedevice notes ...` on a handheld in a temporary folder, capturing what it prints.
class NotesCommandsTest : public ::testing::Test {
protected:
    struct Result {
        int status;
        std::string out;
        std::string err;
    };

    // The root has to be set first, because notes() derives its path from it.
    NotesCommandsTest() {
        options_.root = handheld_ / "device";
        fs::create_directories(notes());
    }

    fs::path notes() const { return options_.root / "fs" / "My Documents"; }

    // Swaps the buffers of std::cout and std::cerr for local ones during the call. They must be
    // put back before the return, or the global streams would go on pointing into string streams
    // that no longer exist.
    Result run(const cedevice::Arguments& arguments) {
        std::ostringstream out;
        std::ostringstream err;
        std::streambuf* oldOut = std::cout.rdbuf(out.rdbuf());
        std::streambuf* oldErr = std::cerr.rdbuf(err.rdbuf());
        int status = cedevice::runNotes(options_, arguments);
        std::cout.rdbuf(oldOut);
        std::cerr.rdbuf(oldErr);
        return {status, out.str(), err.str()};
    }

    // The temporary stream closes at the end of the statement, so the bytes are on disk before the
    // next command runs.
    static void writeHostFile(const fs::path& path, const std::string& bytes) {
        std::ofstream(path, std::ios::binary) << bytes;
    }
    // A file that cannot be opened reads as an empty string, just like an empty file.
    static std::string readHostFile(const fs::path& path) {
        std::ifstream in(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }

    // The OID that `notes add` printed.
    static std::string oidOf(const Result& added) {
        EXPECT_EQ(added.status, 0) << added.err;
        return added.out.substr(0, added.out.find('\n'));
    }

    TempFolder handheld_{"devnotes"};
    cedevice::GlobalOptions options_;
};

TEST_F(NotesCommandsTest, AddListShowDelete) {
    // The length 11 covers the ten characters written plus the literal's closing zero. Without it
    // the string would stop at \x00, and the test could not show that zero and non-ASCII bytes
    // pass through unchanged.
    const std::string bytes("{\\rtf1 \x00\xff}", 11);
    writeHostFile(handheld_ / "source.rtf", bytes);
    std::string shopping = oidOf(run({"add", "Shopping", "--file", (handheld_ / "source.rtf")}));
    std::string ideas = oidOf(run({"add", "Ideas"}));
    // Neither a file with another extension nor a directory named like a note may appear in the
    // listing.
    writeHostFile(notes() / "readme.txt", "not a note");
    fs::create_directory(notes() / "folder.pwi");

    Result list = run({"list"});
    EXPECT_EQ(list.status, 0);
    // Ideas comes first although it was added second.
    EXPECT_EQ(list.out, ideas + "\tIdeas\n" + shopping + "\tShopping\n");

    Result shown = run({"show", shopping});
    EXPECT_EQ(shown.status, 0);
    EXPECT_EQ(shown.out, bytes);
    EXPECT_EQ(run({"show", ideas}).out, "");

    // Adding under an existing subject replaces that note in place: same OID.
    EXPECT_EQ(oidOf(run({"add", "shopping"})), shopping);
    // The replacing add named no source file, so the bytes stored before are gone.
    EXPECT_EQ(readHostFile(notes() / "Shopping.pwi"), "");

    EXPECT_EQ(run({"delete", shopping}).status, 0);
    EXPECT_FALSE(fs::exists(notes() / "Shopping.pwi"));
    Result gone = run({"show", shopping});
    EXPECT_EQ(gone.status, 1);
    EXPECT_NE(gone.err.find("no note has the OID " + shopping), std::string::npos) << gone.err;
    EXPECT_EQ(run({"delete", shopping}).status, 1);
}

TEST_F(NotesCommandsTest, NotesFolderComesFromTheHandheldRegistry) {
    fs::create_directories(options_.root / "fs" / "SDMMC" / "Notes");
    writeHostFile(options_.root / "fs" / "SDMMC" / "Notes" / "Card.pwi", "");
    device::initialize(options_.root, std::cout);
    // The spelling differs from SDMMC/Notes in case and ends in a backslash, yet must lead to the
    // same folder.
    device::registry()
        .openKey(win::RootKey::CurrentUser, "SOFTWARE\\Quillery Sync", true)
        ->writeString("NotesPath", "\\sdmmc\\notes\\");
    Result list = run({"list"});
    EXPECT_EQ(list.status, 0);
    EXPECT_NE(list.out.find("\tCard\n"), std::string::npos) << list.out;

    // The key is spelled in another case than above, and the list that follows must use this new
    // value.
    device::registry()
        .openKey(win::RootKey::CurrentUser, "Software\\Quillery Sync", true)
        ->writeString("NotesPath", "\\Missing");
    Result missing = run({"list"});
    EXPECT_EQ(missing.status, 1);
    EXPECT_NE(missing.err.find("cannot find the path"), std::string::npos) << missing.err;
    // A missing notes folder is an error for add as well; it is not created on demand.
    EXPECT_EQ(run({"add", "x"}).status, 1);
}

TEST_F(NotesCommandsTest, BadSubjectsAndSourcesChangeNothing) {
    writeHostFile(notes() / "Keep.pwi", "kept");
    struct Case {
        cedevice::Arguments arguments;
        int status;
    };
    // The status separates the two kinds of failure: 1 for subjects and sources that cannot be
    // used, 2 for wrong usage. 99999999999 is wrong usage because it is above 4294967295, the
    // largest 32-bit value.
    const Case cases[] = {
        {{"add", "..\\..\\escape"}, 1},
        {{"add", "a/b"}, 1},
        {{"add", "what?"}, 1},
        {{"add", "bad\xff"}, 1},
        {{"add", "Keep", "--file", (handheld_ / "missing").string()}, 1},
        {{"add", "Keep", "--file", handheld_.path().string()}, 1},
        {{"add"}, 2},
        {{"add", ""}, 2},
        {{"add", "a", "b"}, 2},
        {{"add", "a", "--file"}, 2},
        {{"show", "12x"}, 2},
        {{"show", "99999999999"}, 2},
        {{"delete"}, 2},
        {{"list", "extra"}, 2},
        {{"rename"}, 2},
        {{}, 2},
    };
    for (const Case& c : cases) {
        std::string line;
        for (const std::string& argument : c.arguments) {
            line += argument + " ";
        }
        SCOPED_TRACE(line);
        Result result = run(c.arguments);
        EXPECT_EQ(result.status, c.status);
        EXPECT_FALSE(result.err.empty());
    }
    EXPECT_EQ(readHostFile(notes() / "Keep.pwi"), "kept");
    std::size_t entries = 0;
    // Walks the whole temporary folder, not just the notes folder. "..\\..\\escape" would climb
    // from device/fs/My Documents to device, and a note written there would be counted too.
    for (const auto& entry : fs::recursive_directory_iterator(handheld_.path())) {
        entries += entry.path().extension() == ".pwi" ? 1 : 0;
    }
    EXPECT_EQ(entries, 1u);
}

// --rtf makes the note the handheld's own editor would keep: the note format, not RTF. A
// document read in part keeps what was read and says so; a file that is no RTF makes none.
TEST_F(NotesCommandsTest, AddFromRtfStoresTheNoteFormat) {
    struct Case {
        const char* subject;
        std::string rtf;
        const char* text;
        const char* warning;
    };
    // In code page 1251 the bytes c4 and e0 are two Cyrillic letters, expected back as UTF-8 D0 94
    // and D0 B0; \par becomes a newline and \rquote the sign U+2019. The second document ends with
    // both its groups still open.
    const Case cases[] = {
        {"Whole", "{\\rtf1\\ansi\\ansicpg1251 {\\b \\'c4\\'e0}\\par two\\rquote s}",
         "\xD0\x94\xD0\xB0\ntwo\xE2\x80\x99s", ""},
        {"Cut", "{\\rtf1 kept\\par cut {\\i short", "kept\ncut short", "cut short"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.subject);
        writeHostFile(handheld_ / "source.rtf", c.rtf);
        Result added = run({"add", c.subject, "--rtf", (handheld_ / "source.rtf").string()});
        EXPECT_EQ(added.status, 0) << added.err;
        if (*c.warning != 0) {
            EXPECT_NE(added.err.find(c.warning), std::string::npos) << added.err;
        } else {
            EXPECT_EQ(added.err, "");
        }
        std::string stored = readHostFile(notes() / (std::string(c.subject) + ".pwi"));
        richtext::Document note;
        // Loading must succeed before the text means anything, and it is what shows that the
        // stored bytes are no longer RTF.
        ASSERT_TRUE(richink::loadInk(
            {reinterpret_cast<const std::uint8_t*>(stored.data()), stored.size()}, note));
        EXPECT_EQ(richtext::savePlainText(note), c.text);
    }

    writeHostFile(handheld_ / "plain.txt", "just words");
    // Uses a subject that already exists, so that a refused source could do damage if the old note
    // were touched first.
    Result refused = run({"add", "Whole", "--rtf", (handheld_ / "plain.txt").string()});
    EXPECT_EQ(refused.status, 1);
    EXPECT_NE(refused.err.find("not an RTF document"), std::string::npos) << refused.err;
    EXPECT_EQ(run({"add", "x", "--rtf", "a.rtf", "--file", "b"}).status, 2);
    std::string kept = readHostFile(notes() / "Whole.pwi");
    richtext::Document note;
    ASSERT_TRUE(
        richink::loadInk({reinterpret_cast<const std::uint8_t*>(kept.data()), kept.size()}, note));
    EXPECT_EQ(richtext::savePlainText(note), cases[0].text);  // the refused file changed nothing
}

TEST_F(NotesCommandsTest, OidsAreAcceptedSignedOrUnsigned) {
    writeHostFile(notes() / "Note.pwi", "body");
    std::string listed = run({"list"}).out;
    // A listed line is the OID, a tab and the subject. The same 32 bits are then spelled both
    // ways: 4294967291, for example, is -5 when signed, while a value below 2147483648 looks the
    // same in both.
    std::uint32_t value = std::stoul(listed.substr(0, listed.find('\t')));
    std::string asSigned = std::to_string(static_cast<std::int32_t>(value));
    EXPECT_EQ(run({"show", asSigned}).out, "body");
    EXPECT_EQ(run({"show", std::to_string(value)}).out, "body");
}

}  // namespace
