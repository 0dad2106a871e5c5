// The --json document: its exact shape, each escape, and that a real parser reads hostile
// titles back as they were.

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "cli/JsonString.h"
#include "cli/PlanJson.h"

namespace {

// The expected texts include the outer quotes, because jsonString returns the complete JSON string
// and not just its escaped contents.
TEST(JsonString, EscapesWhatJsonRequiresAndReplacesBrokenUtf8) {
    // U+FFFD, the replacement character, as its three UTF-8 bytes.
    const std::string fffd = "\xEF\xBF\xBD";
    const struct {
        std::string text;
        std::string json;
    } cases[] = {
        {"", R"("")"},
        {"plain text", R"("plain text")"},
        {"a\"b\\c/d", R"("a\"b\\c/d")"},
        {"\n\r\t", R"("\n\r\t")"},
        {std::string("\x00\x01\x08\x0c\x1b\x1f", 6), R"("\u0000\u0001\u0008\u000c\u001b\u001f")"},
        // DEL, C1 controls, U+2028 and characters beyond the BMP are valid JSON as they are.
        {"\x7f\xC2\x85\xE2\x80\xA8\xF0\x9F\x98\x80 caf\xC3\xA9",
         "\"\x7f\xC2\x85\xE2\x80\xA8\xF0\x9F\x98\x80 caf\xC3\xA9\""},
        // Each byte that starts no well-formed character becomes U+FFFD.
        {"\xffok", "\"" + fffd + "ok\""},
        {"\x80", "\"" + fffd + "\""},
        {"end\xC3", "\"end" + fffd + "\""},
        {"\xE2\x82x", "\"" + fffd + fffd + "x\""},
        {"\xC0\xAF", "\"" + fffd + fffd + "\""},                        // overlong "/"
        {"\xED\xA0\x80", "\"" + fffd + fffd + fffd + "\""},             // a surrogate
        {"\xF4\x90\x80\x80", "\"" + fffd + fffd + fffd + fffd + "\""},  // above U+10FFFF
    };
    for (const auto& c : cases) {
        EXPECT_EQ(cli::jsonString(c.text), c.json) << c.json;
    }
}

// Builds one plan entry by position; the defaults let a case leave out the field changes and the
// reason.
PlannedAction action(RecordKind kind, ActionType type, ActionSide to, std::int32_t id,
                     std::int32_t oid, std::string title, std::vector<FieldChange> fields = {},
                     std::string reason = {}) {
    return {kind, type, to, id, oid, std::move(title), std::move(fields), std::move(reason)};
}

// Collects the stream output in one string, so that spacing and line breaks are compared too.
std::string document(const DryRunCounts& counts, const RunPlan& plan) {
    std::ostringstream out;
    cli::writePlanJson(out, counts, plan);
    return out.str();
}

TEST(PlanJson, TheDocumentHasCountsPerKindAndOneObjectPerAction) {
    DryRunCounts counts;
    // Six different numbers make a swapped counter visible: 1 to 3 must appear under the quillery
    // keys and 4 to 6 under the handheld keys.
    counts[RecordKind::Tasks] = StageCounts{1, 2, 3, 4, 5, 6};
    // A kind with an entry is written even when all its counts are zero. Calendar and contacts
    // have no entry and stay out of "counts", although the plan below holds actions for them.
    counts[RecordKind::Notes] = StageCounts{};
    RunPlan plan;
    // An identifier of 0 is written as null: the appointment has no oid and the contact no
    // organizer id. Appointments appear under the word "calendar".
    plan.actions = {
        action(RecordKind::Tasks, ActionType::Replace, ActionSide::Organizer, 12, 7, "Pay rent",
               {{"Due date", "2026-12-01", "2026-12-03"}, {"Priority", "2", "1"}}),
        action(RecordKind::Appointments, ActionType::Add, ActionSide::Handheld, 40, 0, "Dentist"),
        action(RecordKind::Contacts, ActionType::Leave, ActionSide::Organizer, 0, 9, "Ann", {},
               "why"),
    };
    // Notes come first: the kinds are in the order of a run.
    EXPECT_EQ(document(counts, plan),
              R"({
  "counts": {
    "notes": {"added_to_quillery": 0, "replaced_in_quillery": 0, "deleted_from_quillery": 0, "added_to_handheld": 0, "replaced_on_handheld": 0, "deleted_from_handheld": 0},
    "tasks": {"added_to_quillery": 1, "replaced_in_quillery": 2, "deleted_from_quillery": 3, "added_to_handheld": 4, "replaced_on_handheld": 5, "deleted_from_handheld": 6}
  },
  "actions": [
    {"kind": "tasks", "action": "replace", "to": "quillery", "organizer_id": 12, "handheld_oid": 7, "title": "Pay rent", "fields": [{"name": "Due date", "before": "2026-12-01", "after": "2026-12-03"}, {"name": "Priority", "before": "2", "after": "1"}], "reason": ""},
    {"kind": "calendar", "action": "add", "to": "handheld", "organizer_id": 40, "handheld_oid": null, "title": "Dentist", "fields": [], "reason": ""},
    {"kind": "contacts", "action": "leave", "to": "quillery", "organizer_id": null, "handheld_oid": 9, "title": "Ann", "fields": [], "reason": "why"}
  ]
}
)");
    // With nothing to report both keys are still there, and the empty object and array close on
    // the line they open on.
    EXPECT_EQ(document({}, {}), "{\n  \"counts\": {},\n  \"actions\": []\n}\n");
}

// Writes two lower-case digits per byte, high half first, which is the form Python's bytes.hex()
// prints: the byte 0xC3 becomes "c3".
std::string hex(std::string_view text) {
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string out;
    // Read as unsigned because plain char may be signed; 0xC3 would then be negative, and its
    // shifted value would index before the digits.
    for (unsigned char byte : text) {
        out += kDigits[byte >> 4];
        out += kDigits[byte & 0x0F];
    }
    return out;
}

// Python's own reader, strict about UTF-8 and about raw control characters in strings; it
// prints each action's keys and texts as UTF-8 in hex.
constexpr const char* kPython = "/usr/bin/python3";
// The script is passed to the shell between single quotes, so it must not contain one itself. It
// takes the document's path as its first argument.
constexpr const char* kReadBack = R"(
import json, sys
d = json.load(open(sys.argv[1], encoding="utf-8", errors="strict"))
print(",".join(d.keys()))
for a in d["actions"]:
    print(",".join(a.keys()), a["organizer_id"], a["handheld_oid"])
    for t in [a["title"], a["reason"]] + [v for f in a["fields"] for v in (f["name"], f["before"], f["after"])]:
        print(t.encode("utf-8").hex())
)";

TEST(PlanJson, AParserReadsHostileTextsBackAsTheyWere) {
    // A machine without the interpreter skips the test instead of failing it.
    if (!std::filesystem::exists(kPython)) {
        GTEST_SKIP() << "no " << kPython << " to parse the document with";
    }
    const std::string fffd = "\xEF\xBF\xBD";
    const std::string hostile[][2] = {
        // {text in the plan, text the parser reads}
        {"say \"hi\" \\ \"now\\\"", "say \"hi\" \\ \"now\\\""},
        {std::string("nul\x00, bell\x07, esc\x1b[2J", 19),
         std::string("nul\x00, bell\x07, esc\x1b[2J", 19)},
        {"two\r\nlines\tand a tab", "two\r\nlines\tand a tab"},
        {"caf\xC3\xA9 \xF0\x9F\x98\x80 \xE2\x80\xA8", "caf\xC3\xA9 \xF0\x9F\x98\x80 \xE2\x80\xA8"},
        {"bad \xff\xC3 bytes \xED\xA0\x80", "bad " + fffd + fffd + " bytes " + fffd + fffd + fffd},
        {std::string(5000, 'L'), std::string(5000, 'L')},  // whole, not shortened
    };
    RunPlan plan;
    // The script first prints the top-level keys, in the order they stand in the document.
    std::string expected = "counts,actions\n";
    for (const auto& [text, read] : hostile) {
        // The same text goes into the title, the reason and all three parts of one field change,
        // so each place that writes a free text is tried with it.
        plan.actions.push_back(action(RecordKind::Notes, ActionType::Replace, ActionSide::Handheld,
                                      3, 0, text, {{text, text, text}}, text));
        // The organizer id 3 comes back as a number, and the oid 0, written as null, is printed by
        // Python as None.
        expected += "kind,action,to,organizer_id,handheld_oid,title,fields,reason 3 None\n";
        // Five lines per action: title, reason, then the field's name, before and after.
        for (int copy = 0; copy < 5; ++copy) {
            expected += hex(read) + "\n";
        }
    }
    DryRunCounts counts;
    counts[RecordKind::Notes] = StageCounts{};

    const std::filesystem::path file =
        std::filesystem::path(testing::TempDir()) / "deskbridge-plan.json";
    // The unnamed stream is destroyed at the end of this statement, which flushes and closes the
    // file before the parser opens it.
    std::ofstream(file, std::ios::binary) << document(counts, plan);
    // Standard error is joined to the output, so that a Python traceback shows in the failure
    // message.
    const std::string command =
        std::string(kPython) + " -c '" + kReadBack + "' '" + file.string() + "' 2>&1";
    FILE* pipe = ::popen(command.c_str(), "r");
    // Stops the test here, since reading from a null stream would be undefined.
    ASSERT_NE(pipe, nullptr);
    std::string printed;
    char buffer[4096];
    // Reads in pieces until the end: the text of 5000 letters alone gives a line of 10000 hex
    // digits, more than the buffer holds.
    for (std::size_t got; (got = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) {
        printed.append(buffer, got);
    }
    // pclose waits for the child and returns its status; an uncaught Python exception would make
    // it nonzero.
    EXPECT_EQ(::pclose(pipe), 0) << printed;
    EXPECT_EQ(printed, expected);
    std::filesystem::remove(file);
}

}  // namespace
