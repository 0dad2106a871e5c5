/*
 * Checks a registry emulation that keeps each root key in its own text file, by using it through
 * handles and then looking at values, error messages, file text and folder permissions. The
 * fixture opens one Registry on a temporary folder, and tests add further instances or forked
 * child processes on that folder to show that the files are the shared state. Handles stay open
 * while others write, delete or damage the data, so each later call has to notice the change. The
 * last test works without the fixture and checks how environment variables select the default
 * folder.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "TempFolder.h"
#include "common/AtomicFile.h"
#include "platform/win/Registry.h"

namespace {

namespace fs = std::filesystem;
using win::Registry;
using win::RegistryError;
using win::RegistryKey;
using win::RegistryType;
using win::RegistryValue;
using win::RootKey;

// The leading backslash is optional: other tests leave it out, and the section header in the file
// is written without it.
constexpr const char* kProgramKey = "\\Software\\Brackenfold\\QY PocketPC Sync";

class RegistryTest : public ::testing::Test {
protected:
    fs::path hiveFile() const { return folder_ / "registry" / "HKEY_CURRENT_USER.reg"; }

    // The check is EXPECT and not ASSERT because a fatal assertion returns void, which a function
    // with a result cannot do.
    std::string fileText() const {
        std::string text;
        EXPECT_TRUE(common::readWholeFile(hiveFile(), text));
        return text;
    }

    // Passes true for the last argument, which creates the key when it is absent; with false,
    // openKey returns an empty optional for a missing key.
    RegistryKey open(std::string_view path) {
        std::optional<RegistryKey> key = registry_.openKey(RootKey::CurrentUser, path, true);
        EXPECT_TRUE(key.has_value());
        return std::move(*key);
    }

    // Runs `work` in a child process, whose exit status tells whether it threw.
    static pid_t spawn(const std::function<void()>& work) {
        pid_t child = ::fork();
        if (child == 0) {
            // The child must leave through _exit and not by returning: otherwise it would carry on
            // with the remaining tests as a second test process, and a normal exit could flush
            // output buffers copied from the parent.
            int status = 0;
            try {
                work();
            } catch (...) {
                status = 1;
            }
            ::_exit(status);
        }
        return child;
    }

    // Waits for the child; true when its work ended without an exception.
    static bool succeeded(pid_t child) {
        int status = 0;
        // The check for a positive id comes first because a failed fork gives -1, and waitpid
        // would take that as a request to wait for any child. A child ended by a signal fails
        // WIFEXITED and so counts as unsuccessful.
        return child > 0 && ::waitpid(child, &status, 0) == child && WIFEXITED(status) &&
               WEXITSTATUS(status) == 0;
    }

    TempFolder temp_{"registry"};
    // The order of these members matters: folder_ is made from temp_, and registry_ from folder_.
    fs::path folder_ = temp_.path();
    Registry registry_{folder_ / "registry"};
};

TEST_F(RegistryTest, WritesAndReadsEveryTypeAcrossInstances) {
    const std::vector<std::uint8_t> time{0, 0, 0, 0, 0x55, 0x55, 0xd5, 0x3f};
    {
        RegistryKey key = open(kProgramKey);
        key.writeString("NotesPath", "\\My documents\\");
        key.writeString("", "default");
        key.writeInteger("SyncDirection", 2);
        key.writeInteger("Negative", -7);
        key.writeBinary("ReminderTime", time);
        // A type number with no typed writer in this test goes through writeValue, and must come
        // back with the same number.
        key.writeValue("Multi", RegistryValue{static_cast<RegistryType>(7), {'a', 0, 0}});
        key.writeString("Lines", "one\ntwo");
    }

    // A second instance on the same folder has none of the first one's memory, so what it returns
    // has come from the file.
    Registry again(folder_ / "registry");
    std::optional<RegistryKey> key = again.openKey(RootKey::CurrentUser, kProgramKey, false);
    ASSERT_TRUE(key);
    EXPECT_EQ(key->readString("notespath"), "\\My documents\\");
    EXPECT_EQ(key->readString(""), "default");
    EXPECT_EQ(key->readInteger("SyncDirection"), 2);
    EXPECT_EQ(key->readInteger("Negative"), -7);
    EXPECT_EQ(key->readBinary("ReminderTime"), time);
    EXPECT_EQ(key->readString("Lines"), "one\ntwo");
    EXPECT_EQ(key->queryValue("Multi")->type, static_cast<RegistryType>(7));
    EXPECT_EQ(key->queryValue("SyncDirection"), RegistryValue::fromDWord(2));
    EXPECT_FALSE(key->queryValue("Absent"));
    EXPECT_TRUE(key->valueExists("NOTESPATH"));
    EXPECT_FALSE(key->valueExists("Absent"));

    // Pins the text form: backslashes in strings are doubled, the value with the empty name is
    // written as "@", and integers are eight hex digits. -7 is stored as its 32-bit two's
    // complement, 4294967289, which is fffffff9.
    std::string text = fileText();
    EXPECT_NE(text.find("[HKEY_CURRENT_USER\\Software\\Brackenfold\\QY PocketPC Sync]\n"
                        "\"NotesPath\"=\"\\\\My documents\\\\\"\n@=\"default\"\n"
                        "\"SyncDirection\"=dword:00000002\n\"Negative\"=dword:fffffff9\n"
                        "\"ReminderTime\"=hex:00,00,00,00,55,55,d5,3f\n"),
              std::string::npos)
        << text;

    // Rewriting a value keeps its place and its first spelling.
    key->writeInteger("SYNCDIRECTION", 0);
    // "SYNCDIRECTION" matched the existing value without regard to case, so no further name was
    // added and the third one kept its position.
    EXPECT_EQ(key->valueNames(),
              (std::vector<std::string>{"NotesPath", "", "SyncDirection", "Negative",
                                        "ReminderTime", "Multi", "Lines"}));
    EXPECT_EQ(key->readInteger("SyncDirection"), 0);
}

TEST_F(RegistryTest, WrongTypesAndMissingValuesAreErrors) {
    RegistryKey key = open("Software\\Brackenfold\\QuilleryPro\\Options\\Preferences\\Calendar");
    key.writeString("AString", "15");
    key.writeInteger("ANumber", 15);
    key.writeBinary("ABlob", std::vector<std::uint8_t>{1, 2, 3, 4});
    key.writeValue("AnExpand", RegistryValue{static_cast<RegistryType>(2), {'x', 0}});
    // The type is right but the data has two bytes where a 32-bit number needs four, so
    // readInteger has to check the length as well as the type.
    key.writeValue("AShortNumber", RegistryValue{RegistryType::DWord, {1, 2}});

    const std::vector<std::pair<std::string, std::function<void(std::string_view)>>> readers{
        {"string", [&](std::string_view name) { key.readString(name); }},
        {"integer", [&](std::string_view name) { key.readInteger(name); }},
        {"binary", [&](std::string_view name) { key.readBinary(name); }},
    };
    // Each pair names a reader and a value it must refuse. "AnExpand" holds text under another
    // type number, and neither the string nor the binary reader accepts it.
    const std::vector<std::pair<std::string, std::string>> mismatches{
        {"string", "ANumber"},  {"string", "ABlob"},   {"string", "AnExpand"},
        {"integer", "AString"}, {"integer", "ABlob"},  {"integer", "AShortNumber"},
        {"binary", "AString"},  {"binary", "ANumber"}, {"binary", "AnExpand"},
    };
    for (const auto& [reader, value] : mismatches) {
        auto read = std::find_if(readers.begin(), readers.end(),
                                 [&](const auto& entry) { return entry.first == reader; });
        try {
            read->second(value);
            ADD_FAILURE() << reader << " read " << value;
        } catch (const RegistryError& error) {
            EXPECT_EQ(std::string(error.what()), "Invalid data type for '" + value + "'");
        }
    }

    // A missing string reads as empty and is no error, unlike a missing integer or binary value,
    // which throws. That is why the loop below skips the string reader.
    EXPECT_EQ(key.readString("ReminderValue"), "");
    for (const auto& [reader, read] : readers) {
        if (reader == "string") {
            continue;
        }
        try {
            read("ReminderValue");
            ADD_FAILURE() << reader << " read a missing value";
        } catch (const RegistryError& error) {
            // The message names the root and the full key path, so a caller can tell which key
            // lacked the value.
            EXPECT_EQ(std::string(error.what()),
                      "Missing value 'ReminderValue' in HKEY_CURRENT_USER\\Software\\Brackenfold"
                      "\\QuilleryPro\\Options\\Preferences\\Calendar");
        }
    }
}

TEST_F(RegistryTest, OpensCreatesEnumeratesAndDeletesKeys) {
    // Looking up, testing and deleting an absent key report failure by their result and do not
    // throw.
    EXPECT_FALSE(registry_.openKey(RootKey::CurrentUser, kProgramKey, false));
    EXPECT_FALSE(registry_.keyExists(RootKey::CurrentUser, kProgramKey));
    EXPECT_FALSE(registry_.deleteKey(RootKey::CurrentUser, kProgramKey));
    EXPECT_FALSE(fs::exists(folder_ / "registry")) << "reading must not create the folder";

    // Creating an empty key stores it; its parents exist through it.
    open("Software\\Brackenfold\\QuilleryPro\\Options\\Preferences\\Tasks");
    EXPECT_NE(fileText().find("[HKEY_CURRENT_USER\\Software\\Brackenfold\\QuilleryPro\\Options\\"
                              "Preferences\\Tasks]\n"),
              std::string::npos);
    // No key was created for this path; it exists because "Options\\Preferences\\Tasks" lies below
    // it.
    EXPECT_TRUE(registry_.keyExists(RootKey::CurrentUser, "software\\brackenfold\\QUILLERYPRO"));
    // Repeated leading backslashes and a trailing one are ignored.
    EXPECT_TRUE(registry_.openKey(RootKey::CurrentUser, "\\\\Software\\Brackenfold\\", false));
    EXPECT_FALSE(registry_.keyExists(RootKey::LocalMachine, "Software\\Brackenfold"));

    RegistryKey brackenfold = open("Software\\Brackenfold");
    brackenfold.writeString("b", "2");
    brackenfold.writeString("a", "1");
    open("Software\\Brackenfold\\QY PocketPC Sync");
    // Values keep the order of writing and are not sorted: "b" was written before "a".
    EXPECT_EQ(brackenfold.valueNames(), (std::vector<std::string>{"b", "a"}));
    EXPECT_EQ(brackenfold.subKeyNames(),
              (std::vector<std::string>{"QuilleryPro", "QY PocketPC Sync"}));

    // The name matches in any case, and the second call returns false because the value is already
    // gone.
    EXPECT_TRUE(brackenfold.deleteValue("B"));
    EXPECT_FALSE(brackenfold.deleteValue("b"));
    EXPECT_EQ(brackenfold.valueNames(), (std::vector<std::string>{"a"}));

    // Deleting a key takes the whole tree below it, while the sibling key stays.
    EXPECT_TRUE(registry_.deleteKey(RootKey::CurrentUser, "Software\\Brackenfold\\QuilleryPro"));
    EXPECT_FALSE(registry_.keyExists(RootKey::CurrentUser,
                                     "Software\\Brackenfold\\QuilleryPro\\Options\\Preferences"));
    EXPECT_EQ(brackenfold.subKeyNames(), (std::vector<std::string>{"QY PocketPC Sync"}));
    // A path that is empty apart from backslashes means the root itself, which must not be
    // deleted.
    EXPECT_THROW(registry_.deleteKey(RootKey::CurrentUser, "\\"), RegistryError);

    // A key deleted behind an open handle reads as empty and refuses writes.
    EXPECT_TRUE(registry_.deleteKey(RootKey::CurrentUser, "Software"));
    EXPECT_EQ(brackenfold.readString("a"), "");
    EXPECT_THROW(brackenfold.writeString("a", "again"), RegistryError);
    EXPECT_FALSE(registry_.keyExists(RootKey::CurrentUser, "Software"));

    // A closed handle throws even for reading, whereas the handle to a deleted key above still
    // read as empty.
    brackenfold.close();
    EXPECT_THROW(brackenfold.valueNames(), RegistryError);
}

TEST_F(RegistryTest, RootsLiveInTheirOwnFilesInAPrivateFolder) {
    // None of the three folder levels exists yet, so the first write has to create them all.
    Registry nested(folder_ / "a" / "b" / "registry");
    nested.openKey(RootKey::LocalMachine, "Ident", true)->writeString("Name", "Pocket_PC");
    nested.openKey(RootKey::ClassesRoot, "CLSID\\{x}\\InProcServer32", true)
        ->writeString("", "/opt/richink/richink.so");

    for (const fs::path& folder :
         {folder_ / "a", folder_ / "a" / "b", folder_ / "a" / "b" / "registry"}) {
        struct stat info {};
        ASSERT_EQ(::stat(folder.c_str(), &info), 0);
        // Intermediate folders must be as private as the last one: 0700 gives access to the owner
        // alone.
        EXPECT_EQ(info.st_mode & 0777, 0700u) << folder;
    }
    EXPECT_TRUE(fs::exists(folder_ / "a" / "b" / "registry" / "HKEY_LOCAL_MACHINE.reg"));
    EXPECT_TRUE(fs::exists(folder_ / "a" / "b" / "registry" / "HKEY_CLASSES_ROOT.reg"));
    // No file appears for a root that was never written.
    EXPECT_FALSE(fs::exists(folder_ / "a" / "b" / "registry" / "HKEY_CURRENT_USER.reg"));
    EXPECT_EQ(nested.openKey(RootKey::LocalMachine, "ident", false)->readString("name"),
              "Pocket_PC");
    EXPECT_FALSE(nested.keyExists(RootKey::CurrentUser, "Ident"));
}

TEST_F(RegistryTest, AnotherProcessesWritesAreSeenWithTheirTypes) {
    RegistryKey key = open(kProgramKey);
    // Each call starts one child that opens its own Registry and writes all three values. The
    // child may open the key without creating it, because the parent has already done so.
    auto write = [&](std::int32_t syncNotes) {
        return spawn([&, syncNotes] {
            Registry registry(folder_ / "registry");
            RegistryKey theirs = *registry.openKey(RootKey::CurrentUser, kProgramKey, false);
            theirs.writeString("NotesPath", "\\Notes\\");
            theirs.writeInteger("SyncNotes", syncNotes);
            theirs.writeBinary("Blob", std::vector<std::uint8_t>{0xde, 0xad});
        });
    };
    ASSERT_TRUE(succeeded(write(0)));
    // The parent's handle was opened before the child wrote, so it must look at the file again and
    // cannot answer from what it loaded earlier.
    EXPECT_EQ(key.queryValue("NotesPath"), RegistryValue::fromString("\\Notes\\"));
    EXPECT_EQ(key.queryValue("SyncNotes"), RegistryValue::fromDWord(0));
    EXPECT_EQ(key.readBinary("Blob"), (std::vector<std::uint8_t>{0xde, 0xad}));

    // A rewrite that leaves the file's size as it was is seen too.
    ASSERT_TRUE(succeeded(write(1)));
    // The stored text changes from dword:00000000 to dword:00000001, with the same number of
    // characters, so comparing file sizes alone would miss the change.
    EXPECT_EQ(key.readInteger("SyncNotes"), 1);
}

// Two processes change the same file in an interleaved way. If a write were based on content read
// before the other process saved, it would drop that process's entries and the totals below would
// fall short.
TEST_F(RegistryTest, ConcurrentWritersLoseNothing) {
    constexpr int kWrites = 40;
    auto writer = [&](const std::string& who) {
        return spawn([&, who] {
            Registry registry(folder_ / "registry");
            RegistryKey shared = *registry.openKey(RootKey::CurrentUser, "Shared", true);
            for (int i = 0; i < kWrites; ++i) {
                // The shared handle stays open through the whole loop, while the next statement
                // opens a new key each time, so both ways of writing are exercised against the
                // other process.
                shared.writeInteger(who + std::to_string(i), i);
                registry.openKey(RootKey::CurrentUser, "Own\\" + who + std::to_string(i), true)
                    ->writeString("by", who);
            }
        });
    };
    // Both children are started before either is waited for; waiting in between would run them one
    // after the other.
    pid_t first = writer("first");
    pid_t second = writer("second");
    ASSERT_TRUE(succeeded(first));
    ASSERT_TRUE(succeeded(second));

    RegistryKey shared = *registry_.openKey(RootKey::CurrentUser, "Shared", false);
    // Two writers with 40 distinct names each must leave 80 values, and likewise 80 keys under
    // "Own".
    EXPECT_EQ(shared.valueNames().size(), 2u * kWrites);
    EXPECT_EQ(registry_.openKey(RootKey::CurrentUser, "Own", false)->subKeyNames().size(),
              2u * kWrites);
    for (const std::string who : {"first", "second"}) {
        for (int i = 0; i < kWrites; ++i) {
            EXPECT_EQ(shared.readInteger(who + std::to_string(i)), i);
            EXPECT_EQ(
                registry_.openKey(RootKey::CurrentUser, "Own\\" + who + std::to_string(i), false)
                    ->readString("by"),
                who);
        }
    }
}

TEST_F(RegistryTest, AHiveThatDoesNotParseIsReportedAndNeverOverwritten) {
    RegistryKey key = open(kProgramKey);
    key.writeString("NotesPath", "\\My documents\\");
    const std::string broken = "REGEDIT4\n\n[HKEY_CURRENT_USER\\Software]\n\"a\"=dword:xyz\n";
    // Replaces the file behind a registry and a handle that have already used it, so the uses
    // below must notice the new content before they act.
    common::writeFileAtomically(hiveFile(), broken);

    const std::string where = hiveFile().string() + ":4: ";
    // Covers reads as well as changes, because a change that treated an unparsable file as empty
    // would wipe out its content.
    const std::vector<std::pair<std::string, std::function<void()>>> uses{
        {"readString", [&] { key.readString("NotesPath"); }},
        {"keyExists", [&] { registry_.keyExists(RootKey::CurrentUser, "Software"); }},
        {"openKey", [&] { registry_.openKey(RootKey::CurrentUser, "Other", true); }},
        {"writeString", [&] { key.writeString("NotesPath", "x"); }},
        {"deleteValue", [&] { key.deleteValue("NotesPath"); }},
        {"deleteKey", [&] { registry_.deleteKey(RootKey::CurrentUser, "Software"); }},
    };
    for (const auto& [name, use] : uses) {
        try {
            use();
            ADD_FAILURE() << name << " accepted a broken hive";
        } catch (const RegistryError& error) {
            EXPECT_TRUE(std::string(error.what()).starts_with(where))
                << name << ": " << error.what();
        }
        // Compared after each use, so a failure names the operation that touched the file.
        EXPECT_EQ(fileText(), broken) << name;
    }
    // The other roots are unaffected.
    EXPECT_NO_THROW(
        registry_.openKey(RootKey::LocalMachine, "Ident", true)->writeString("Name", "x"));
}

TEST(RegistryDefaultFolder, FollowsTheEnvironment) {
    struct Case {
        const char* registry;
        const char* xdg;
        const char* home;
        const char* expected;
    };
    // The first variable is taken as it stands, while the other two get a path appended. An empty
    // variable counts as unset, and a relative XDG_CONFIG_HOME is passed over, so "relative" leads
    // to the folder below HOME.
    const std::vector<Case> cases{
        {"/srv/reg", "/xdg", "/home/u", "/srv/reg"},
        {"", "/xdg", "/home/u", "/xdg/deskbridge/registry"},
        {nullptr, "/xdg", "/home/u", "/xdg/deskbridge/registry"},
        {nullptr, nullptr, "/home/u", "/home/u/.config/deskbridge/registry"},
        {nullptr, "", "/home/u", "/home/u/.config/deskbridge/registry"},
        {nullptr, "relative", "/home/u", "/home/u/.config/deskbridge/registry"},
    };
    const char* names[] = {"DESKBRIDGE_REGISTRY", "XDG_CONFIG_HOME", "HOME"};
    // Holds copies, since the pointer from getenv may become invalid once the variable is set
    // again. The optional tells an unset variable from an empty one.
    std::vector<std::optional<std::string>> saved;
    for (const char* name : names) {
        const char* value = std::getenv(name);
        saved.push_back(value ? std::optional<std::string>(value) : std::nullopt);
    }
    auto set = [](const char* name, const char* value) {
        // A null value removes the variable, which is a different state from setting it to "".
        value ? ::setenv(name, value, 1) : ::unsetenv(name);
    };
    for (const Case& c : cases) {
        set(names[0], c.registry);
        set(names[1], c.xdg);
        set(names[2], c.home);
        // A mismatch here is not fatal, so the loop goes on and the restoring code below is still
        // reached.
        EXPECT_EQ(Registry::defaultFolder(), fs::path(c.expected));
    }
    // The environment belongs to the whole process, so tests that run later in it would otherwise
    // see the values of the last case.
    for (std::size_t i = 0; i < saved.size(); ++i) {
        set(names[i], saved[i] ? saved[i]->c_str() : nullptr);
    }
}

}  // namespace
