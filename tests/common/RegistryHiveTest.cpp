/*
 * Checks a text form of registry keys from three sides: parseHive reads it into a Hive, the Hive
 * is changed and queried through its methods, and formatHive writes it out again. Several tests
 * send values through writer and reader in turn, so a change to one that the other does not follow
 * shows up here. Key paths are given relative to the hive's root. Names and texts that are refused
 * raise HiveError, and for a text the message begins with the source and the line.
 */
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "common/RegistryHive.h"

namespace {

using common::Hive;
using common::HiveError;
using common::RegistryType;
using common::RegistryValue;

// Sections in the text must begin with this name; lookups in the hive leave it out.
constexpr const char* kRoot = "HKEY_CURRENT_USER";
// Expected at the start of each parse error. The text itself comes from memory.
constexpr const char* kSource = "/reg/HKEY_CURRENT_USER.reg";

Hive parse(std::string_view text) {
    return common::parseHive(text, kRoot, kSource);
}

// A missing value becomes a visible text, so that a failed lookup shows as a mismatch instead of a
// null pointer being read. The data is taken byte for byte, so the comparisons below also show
// that a string value is held without a closing zero.
std::string textOf(const RegistryValue* value) {
    return value == nullptr ? "<missing>" : std::string(value->data.begin(), value->data.end());
}

// A hive in the form the writer produces, with every kind of value it knows.
constexpr std::string_view kCanonical = R"(REGEDIT4

[HKEY_CURRENT_USER]
"AtRoot"="yes"

[HKEY_CURRENT_USER\Software\Brackenfold\QY PocketPC Sync]
"SyncCalendar"=dword:00000001
"NotesPath"="\\My documents\\"
@="the default (unnamed) value"
"Quote \"q\""="say \"hi\""
"Empty"=""
"Unicode"="Grüße ✓"
"ReminderTime"=hex:00,00,00,00,55,55,d5,3f
"NoBytes"=hex:
"Negative"=dword:fffffffe

[HKEY_CURRENT_USER\Software\Brackenfold\Empty Key]

[HKEY_CURRENT_USER\Software\Raw]
"Expand"=hex(2):25,00
"Multi"=hex(7):61,00,62,00,00
"Qword"=hex(b):01,02,03,04,05,06,07,08
"None"=hex(0):
"ShortDWord"=hex(4):01,02
"Lines"=hex(1):6c,69,6e,65,0d,0a,00

)";

TEST(RegistryHive, CanonicalTextRoundTripsAndDecodes) {
    Hive hive = parse(kCanonical);
    // The match is exact, so the order of keys and values, the empty key and the blank lines must
    // all survive. A change to the written form has to be made in the constant too.
    EXPECT_EQ(common::formatHive(hive), kCanonical);

    const std::string sync = "Software\\Brackenfold\\QY PocketPC Sync";
    EXPECT_EQ(*hive.findValue(sync, "SyncCalendar"), RegistryValue::fromDWord(1));
    // fffffffe is kept as its 32 bits, which is the pattern of -2 in two's complement.
    EXPECT_EQ(*hive.findValue(sync, "Negative"), RegistryValue::fromDWord(0xFFFFFFFEu));
    EXPECT_EQ(textOf(hive.findValue(sync, "NotesPath")), "\\My documents\\");
    // The value written as @ in the text is found under the empty name.
    EXPECT_EQ(textOf(hive.findValue(sync, "")), "the default (unnamed) value");
    EXPECT_EQ(textOf(hive.findValue(sync, "Quote \"q\"")), "say \"hi\"");
    EXPECT_EQ(textOf(hive.findValue(sync, "Unicode")), "Grüße ✓");
    EXPECT_EQ(hive.findValue(sync, "Empty")->type, RegistryType::String);
    const std::vector<std::uint8_t> time{0, 0, 0, 0, 0x55, 0x55, 0xd5, 0x3f};
    EXPECT_EQ(*hive.findValue(sync, "ReminderTime"), RegistryValue::fromBinary(time));
    EXPECT_EQ(*hive.findValue(sync, "NoBytes"), RegistryValue::fromBinary({}));
    // The empty path stands for the root key itself.
    EXPECT_EQ(textOf(hive.findValue("", "AtRoot")), "yes");

    // A section with no values under it must still leave a key behind, or writing the hive again
    // would lose it.
    EXPECT_TRUE(hive.keyExists("Software\\Brackenfold\\Empty Key"));
    EXPECT_TRUE(hive.valueNames("Software\\Brackenfold\\Empty Key").empty());

    // The number in parentheses is the type in hexadecimal, so hex(7) is type 7 and hex(b) is type
    // 11. The bytes are kept as they are, with the zeros between and after the letters.
    const std::vector<std::uint8_t> multi{'a', 0, 'b', 0, 0};
    EXPECT_EQ(*hive.findValue("Software\\Raw", "Multi"),
              (RegistryValue{static_cast<RegistryType>(7), multi}));
    EXPECT_EQ(hive.findValue("Software\\Raw", "Qword")->type, static_cast<RegistryType>(11));
    // Two bytes are too few for a dword, but the value is kept with just those two, neither padded
    // nor refused.
    EXPECT_EQ(hive.findValue("Software\\Raw", "ShortDWord")->data.size(), 2u);
    // hex(1) holds a string: its last 00 is the terminator and is dropped, which leaves the six
    // characters up to the line feed.
    EXPECT_EQ(*hive.findValue("Software\\Raw", "Lines"), RegistryValue::fromString("line\r\n"));

    // Names come back in the order of the text, with the unnamed value as an empty string in its
    // own place.
    EXPECT_EQ(hive.valueNames(sync),
              (std::vector<std::string>{"SyncCalendar", "NotesPath", "", "Quote \"q\"", "Empty",
                                        "Unicode", "ReminderTime", "NoBytes", "Negative"}));
}

TEST(RegistryHive, TextsThatCannotStandOnOneLineTravelAsHex) {
    // None of these can go between quotes on one line: they hold line breaks, a zero byte, a tab,
    // DEL or bytes that are not UTF-8. The one with the zero byte needs its length given.
    const std::vector<std::string> texts{
        "two\nlines", "cr\r",    std::string("nul\0inside", 10),
        "tab\there",  "del\x7f", "bad utf-8 \xff\xfe",
    };
    Hive hive(kRoot);
    for (std::size_t i = 0; i < texts.size(); ++i) {
        hive.setValue("Texts", "v" + std::to_string(i), RegistryValue::fromString(texts[i]));
    }
    std::string text = common::formatHive(hive);
    // "two", the line break as 0a, "lines", then the terminating 00 that the writer adds to a
    // string in hex form.
    EXPECT_NE(text.find("\"v0\"=hex(1):74,77,6f,0a,6c,69,6e,65,73,00\n"), std::string::npos)
        << text;
    Hive back = parse(text);
    for (std::size_t i = 0; i < texts.size(); ++i) {
        EXPECT_EQ(*back.findValue("Texts", "v" + std::to_string(i)),
                  RegistryValue::fromString(texts[i]))
            << i;
    }
}

TEST(RegistryHive, LongBinaryWrapsWithinEightyColumnsAndReadsBack) {
    std::vector<std::uint8_t> bytes(300);
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        // The cast keeps the low eight bits, so the values run 0, 7, 14 up to 252 and go on with
        // 3. Neighbours differ, which makes a lost or doubled byte at a line break visible.
        bytes[i] = static_cast<std::uint8_t>(i * 7);
    }
    Hive hive(kRoot);
    // The name shares the first line with the data, so fewer bytes fit there than on the lines
    // that follow.
    hive.setValue("Blobs", "A rather long value name to push the first line",
                  RegistryValue::fromBinary(bytes));
    // The same bytes under a type that needs two hexadecimal digits; 0x20 must be written as
    // hex(20) and not in decimal.
    hive.setValue("Blobs", "Raw", RegistryValue{static_cast<RegistryType>(0x20), bytes});
    std::string text = common::formatHive(hive);

    std::istringstream lines(text);
    std::string line;
    int continued = 0;
    while (std::getline(lines, line)) {
        EXPECT_LE(line.size(), 80u) << line;
        // A comma and a backslash at the end mark a value that goes on in the next line.
        continued += line.ends_with(",\\") ? 1 : 0;
    }
    // 300 bytes at three characters each need at least 12 lines of 80 for each of the two values.
    // Ten is a loose lower bound that still proves wrapping took place.
    EXPECT_GE(continued, 10);
    EXPECT_NE(text.find("\"Raw\"=hex(20):00,07,0e,"), std::string::npos);

    Hive back = parse(text);
    EXPECT_EQ(back.findValue("Blobs", "A rather long value name to push the first line")->data,
              bytes);
    EXPECT_EQ(back.findValue("Blobs", "Raw")->data, bytes);
}

TEST(RegistryHive, ReadsHandWrittenVariants) {
    // A byte-order mark, CRLF line ends, comments, loose spacing, upper-case hex, a root
    // spelt in lower case, short dwords, wrapping without a comma before the backslash, a
    // section given twice, and repeated backslashes.
    Hive hive = parse(
        "\xEF\xBB\xBF\r\nREGEDIT4\r\n; a comment\r\n\r\n"
        "[hkey_current_user\\\\Software\\\\App\\]\r\n"
        "  \"Count\" = DWORD:1F\r\n"
        "\"Data\"=hex:01,AB,\\\r\n    02 \\\r\n  03\r\n"
        "\"Typed\"=hex(3):ff\r\n"
        "\"Word\"=hex(4):2a,00,00,00\r\n"
        "\"Text\"=hex(1):41,42\r\n"
        "[HKEY_CURRENT_USER\\Other]\r\n"
        "[HKEY_CURRENT_USER\\Software\\App]\r\n"
        "\"Count\"=dword:2\r\n");
    // The later section wins: 1F, which is 31, is replaced by 2. The lookup in lower case finds
    // the name spelt "Count".
    EXPECT_EQ(*hive.findValue("Software\\App", "count"), RegistryValue::fromDWord(2));
    // Three lines are joined here, the first ending in a comma and a backslash, the second in a
    // backslash alone.
    EXPECT_EQ(*hive.findValue("Software\\App", "Data"),
              RegistryValue::fromBinary(std::vector<std::uint8_t>{1, 0xab, 2, 3}));
    // hex(3) gives the same value as plain hex.
    EXPECT_EQ(*hive.findValue("Software\\App", "Typed"),
              RegistryValue::fromBinary(std::vector<std::uint8_t>{0xff}));
    // The four bytes have the lowest first, so 2a,00,00,00 is 42 and equals what dword:2a would
    // give.
    EXPECT_EQ(*hive.findValue("Software\\App", "Word"), RegistryValue::fromDWord(42));
    // There is no closing 00 in this text, so both bytes belong to the string and none is dropped.
    EXPECT_EQ(*hive.findValue("Software\\App", "Text"), RegistryValue::fromString("AB"));
    // The repeated section adds no second key, and App keeps its place before Other.
    ASSERT_EQ(hive.keys().size(), 2u);
    EXPECT_EQ(hive.keys()[0].path, "Software\\App");
    EXPECT_EQ(hive.keys()[1].path, "Other");
}

TEST(RegistryHive, NamesMatchWithoutCaseAndKeepTheirFirstSpelling) {
    Hive hive(kRoot);
    hive.setValue("Software\\Brackenfold", "Sound", RegistryValue::fromDWord(1));
    hive.setValue("SOFTWARE\\brackenfold\\QuilleryPro", "File", RegistryValue::fromString("a"));
    // The same key and value in another spelling: the data changes from 1 to 0, but no new key or
    // name appears.
    hive.setValue("software\\BRACKENFOLD", "SOUND", RegistryValue::fromDWord(0));
    // Leading, doubled and trailing backslashes are dropped, so this lands in the first key too.
    hive.setValue("\\Software\\\\Brackenfold\\", "Next", RegistryValue::fromDWord(2));

    ASSERT_EQ(hive.keys().size(), 2u);
    EXPECT_EQ(hive.keys()[0].path, "Software\\Brackenfold");
    EXPECT_EQ(hive.keys()[1].path, "Software\\Brackenfold\\QuilleryPro");
    EXPECT_EQ(hive.valueNames("software\\brackenfold"),
              (std::vector<std::string>{"Sound", "Next"}));
    EXPECT_EQ(*hive.findValue("Software\\Brackenfold", "sOuNd"), RegistryValue::fromDWord(0));

    // Only ASCII letters fold; other bytes must match exactly.
    hive.setValue("Ä", "x", RegistryValue::fromDWord(1));
    EXPECT_FALSE(hive.keyExists("ä"));
}

TEST(RegistryHive, ParentsExistImplicitlyAndSubtreesDeleteTogether) {
    Hive hive(kRoot);
    hive.setValue("Software\\A\\Deep\\Key", "v", RegistryValue::fromDWord(1));
    hive.createKey("Software\\AB");
    hive.createKey("Software\\a\\Other");
    hive.createKey("Software\\C");

    // No call created these keys by themselves; they exist because a longer path runs through
    // them. Only whole parts of a path count, so "De" is not found although "Deep" is.
    EXPECT_TRUE(hive.keyExists("Software"));
    EXPECT_TRUE(hive.keyExists("Software\\A\\Deep"));
    EXPECT_TRUE(hive.keyExists(""));
    EXPECT_FALSE(hive.keyExists("Software\\A\\De"));
    // A is listed once although two keys lie below it, and the later "a" does not change its
    // spelling.
    EXPECT_EQ(hive.subKeyNames("Software"), (std::vector<std::string>{"A", "AB", "C"}));
    EXPECT_EQ(hive.subKeyNames(""), (std::vector<std::string>{"Software"}));
    EXPECT_EQ(hive.subKeyNames("Software\\A"), (std::vector<std::string>{"Deep", "Other"}));
    // False says that the key was there already, found without regard to case.
    EXPECT_FALSE(hive.createKey("software\\ab"));

    // A key whose name only begins with the deleted one's stays.
    EXPECT_TRUE(hive.deleteKey("software\\a"));
    // The deletion takes both keys below A with it. A itself was there only through them, so it is
    // gone as well.
    EXPECT_FALSE(hive.keyExists("Software\\A\\Deep\\Key"));
    EXPECT_FALSE(hive.keyExists("Software\\A"));
    EXPECT_TRUE(hive.keyExists("Software\\AB"));
    // Deleting a missing key just returns false, while trying to delete the root is an error.
    EXPECT_FALSE(hive.deleteKey("Software\\A"));
    EXPECT_THROW(hive.deleteKey("\\"), HiveError);

    hive.setValue("Software\\C", "x", RegistryValue::fromDWord(1));
    EXPECT_TRUE(hive.deleteValue("Software\\C", "X"));
    // The call above has removed the value, so this one finds nothing. Losing its last value does
    // not remove the key.
    EXPECT_FALSE(hive.deleteValue("Software\\C", "x"));
    EXPECT_TRUE(hive.keyExists("Software\\C"));
}

TEST(RegistryHive, RefusesNamesThatCannotBeWritten) {
    Hive hive(kRoot);
    EXPECT_THROW(hive.createKey("Software\\two\nlines"), HiveError);
    EXPECT_THROW(hive.setValue("Software", "cr\r", RegistryValue::fromDWord(1)), HiveError);
    EXPECT_THROW(hive.setValue("Software", "\xff", RegistryValue::fromDWord(1)), HiveError);
    // The refused setValue calls must not leave an empty "Software" key behind, so the value name
    // has to be checked before the key is added.
    EXPECT_TRUE(hive.keys().empty());
}

TEST(RegistryHive, MalformedTextsNameTheSourceAndLine) {
    const std::string header = "REGEDIT4\n[HKEY_CURRENT_USER\\Key]\n";
    struct Case {
        std::string text;
        int line;
        std::string fragment;
    };
    const std::vector<Case> cases{
        {"", 1, "REGEDIT4"},
        {"\n\n  \n", 1, "REGEDIT4"},
        {"REGEDIT5\n[HKEY_CURRENT_USER\\Key]\n", 1, "REGEDIT4"},
        {"; comment\nREGEDIT4\n", 1, "REGEDIT4"},
        {"REGEDIT4\n\"a\"=\"b\"\n", 2, "before any key"},
        {"REGEDIT4\n\n[HKEY_LOCAL_MACHINE\\Key]\n", 3, "HKEY_LOCAL_MACHINE\\Key"},
        {"REGEDIT4\n[HKEY_CURRENT_USERS\\Key]\n", 2, "does not belong"},
        {"REGEDIT4\n[HKEY_CURRENT_USER\\Key\n", 2, "']'"},
        {"REGEDIT4\n[-HKEY_CURRENT_USER\\Key]\n", 2, "deletions"},
        {header + "\"a\"=-\n", 3, "deletions"},
        {header + "\"a\"=dword:123456789\n", 3, "dword"},
        {header + "\"a\"=dword:12x4\n", 3, "dword"},
        {header + "\"a\"=dword:\n", 3, "dword"},
        {header + "\"a\"=\"abc\n", 3, "closing quote"},
        {header + "\"abc=\"x\"\n", 3, "'='"},
        {header + "\"a\"=\"x\\ty\"\n", 3, "escape"},
        {header + "\"a\"=\"x\" y\n", 3, "after a string"},
        {header + "a=\"x\"\n", 3, "value name"},
        {header + "\"a\"\"x\"\n", 3, "'='"},
        {header + "\"a\"=text\n", 3, "unknown value data"},
        {header + "\"a\"=hex:01,zz\n", 3, "'zz'"},
        {header + "\"a\"=hex:01,,02\n", 3, "hex byte"},
        {header + "\"a\"=hex:01,\n", 3, "hex byte"},
        {header + "\"a\"=hex:100\n", 3, "'100'"},
        {header + "\"a\"=hex:01,\\\n  02,\\\n  0g\n", 5, "'0g'"},
        {header + "\"a\"=hex:01,\\\n", 3, "end of the file"},
        {header + "\"a\"=hex(zz):01\n", 3, "hex(N)"},
        {header + "\"a\"=hex(2:01\n", 3, "hex(N)"},
        {header + "\"tab\there\"=dword:1\n", 3, "invalid value name"},
        {"REGEDIT4\n[HKEY_CURRENT_USER\\Bad\x01Key]\n", 2, "invalid key name"},
    };
    for (const Case& c : cases) {
        try {
            parse(c.text);
            // Reached when parse returned, which would otherwise let a malformed text pass
            // unnoticed.
            ADD_FAILURE() << "parsed: " << c.text;
        } catch (const HiveError& error) {
            std::string message = error.what();
            std::string prefix = std::string(kSource) + ":" + std::to_string(c.line) + ": ";
            EXPECT_TRUE(message.starts_with(prefix)) << message << "\nfor: " << c.text;
            // The fragment may stand anywhere in the message, so the wording around it can change
            // without breaking the test.
            EXPECT_NE(message.find(c.fragment), std::string::npos) << message;
        }
    }
}

}  // namespace
