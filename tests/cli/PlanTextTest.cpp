// The --list lines: one line per action, whatever the titles and values hold.

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "cli/PlanText.h"

namespace {

// Builds one plan entry by position; field changes and reason default to empty, and an empty one
// leaves its part out of the line.
PlannedAction action(RecordKind kind, ActionType type, ActionSide to, std::int32_t id,
                     std::int32_t oid, std::string title, std::vector<FieldChange> fields = {},
                     std::string reason = {}) {
    return {kind, type, to, id, oid, std::move(title), std::move(fields), std::move(reason)};
}

// Compares whole lines: kind, action, side, the identifiers that are not 0, the quoted title, then
// the changes after a colon or the reason in parentheses.
TEST(PlanText, EachActionIsOneLineInTheListFormat) {
    // Sixty characters is the most a value shows. With a "w" added it is printed as these sixty
    // and three dots. In the other long value the two-byte character is the sixtieth, so it is
    // kept whole and "yz" is cut.
    const std::string sixty(60, 'v');
    const struct {
        PlannedAction action;
        std::string line;
    } cases[] = {
        {action(RecordKind::Tasks, ActionType::Replace, ActionSide::Organizer, 12, 7, "Pay rent",
                {{"Due date", "2026-12-01", "2026-12-03"}, {"Priority", "2", "1"}}),
         R"(Tasks replace quillery id 12 oid 7 "Pay rent": Due date "2026-12-01" -> "2026-12-03"; Priority "2" -> "1")"},
        // An identifier not yet given is left out.
        {action(RecordKind::Contacts, ActionType::Add, ActionSide::Handheld, 40, 0, "Ann Lee"),
         R"(Contacts add handheld id 40 "Ann Lee")"},
        {action(RecordKind::Notes, ActionType::Add, ActionSide::Organizer, 0, 9, "Minutes"),
         R"(Notes add quillery oid 9 "Minutes")"},
        {action(RecordKind::Appointments, ActionType::Delete, ActionSide::Handheld, 0, 3, "Dentist",
                {}, "no counterpart in Quillery"),
         R"(Appointments delete handheld oid 3 "Dentist" (no counterpart in Quillery))"},
        {action(RecordKind::Tasks, ActionType::Pair, ActionSide::Organizer, 5, 6, "Same"),
         R"(Tasks pair quillery id 5 oid 6 "Same")"},
        {action(RecordKind::Tasks, ActionType::Prune, ActionSide::Handheld, 5, 0, "Gone"),
         R"(Tasks prune handheld id 5 "Gone")"},
        {action(RecordKind::Notes, ActionType::Leave, ActionSide::Handheld, 0, 0, "", {},
                "too large\nfor the handheld"),
         R"(Notes leave handheld "" (too large\nfor the handheld))"},
        // Hostile titles: quotes, backslashes, breaks, tabs, an escape sequence, a stray byte.
        {action(RecordKind::Tasks, ActionType::Add, ActionSide::Handheld, 1, 0,
                "say \"hi\" \\ \"now\\\""),
         R"(Tasks add handheld id 1 "say \"hi\" \\ \"now\\\"")"},
        {action(RecordKind::Tasks, ActionType::Add, ActionSide::Handheld, 1, 0,
                "a\r\nb\tc\x1b[2J\x7f d\xff caf\xC3\xA9"),
         "Tasks add handheld id 1 \"a\\r\\nb\\tc\\x1b[2J\\x7f d\\xff caf\xC3\xA9\""},
        // Values are cut to sixty characters; a multi-byte character is never split.
        {action(RecordKind::Tasks, ActionType::Replace, ActionSide::Handheld, 2, 3, sixty,
                {{"Notes", sixty + "w", std::string(59, 'x') + "\xC3\xA9" + "yz"},
                 {"Line\nbreak", "", "a\nb"}}),
         "Tasks replace handheld id 2 oid 3 \"" + sixty + "\": Notes \"" + sixty + "...\" -> \"" +
             std::string(59, 'x') + "\xC3\xA9...\"; Line\\nbreak \"\" -> \"a\\nb\""},
    };
    for (const auto& c : cases) {
        const std::string line = cli::planLine(c.action);
        EXPECT_EQ(line, c.line);
        // The bytes are read as unsigned: as signed values, those of a multi-byte character would
        // be negative and would count as below 0x20.
        for (unsigned char byte : line) {
            EXPECT_FALSE(byte < 0x20 || byte == 0x7f) << "control byte in " << line;
        }
    }
}

// The three dots come on top of the limit and appear only when something was cut: "abcdef" at 3
// gives "abc...", while "abc" at 3 stays as it is. Two accented letters kept out of three are four
// bytes, so a limit in bytes would fail here.
TEST(PlanText, ShortenedCountsCharactersNotBytes) {
    const struct {
        std::string text;
        // The most characters kept, not counting the dots.
        std::size_t characters;
        std::string shown;
    } cases[] = {
        {"abcdef", 3, "abc..."},
        {"abc", 3, "abc"},
        {"", 0, ""},
        {"ab", 0, "..."},
        {"\xC3\xA9\xC3\xA9\xC3\xA9", 2, "\xC3\xA9\xC3\xA9..."},
        {"\xF0\x9F\x98\x80z", 1, "\xF0\x9F\x98\x80..."},
        // A byte that starts no character counts as one.
        {"\xff\xfe\xfd", 2, "\xff\xfe..."},
        {"\xC3x", 1, "\xC3..."},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(cli::shortened(c.text, c.characters), c.shown) << c.text;
    }
}

// Tasks stands before Notes in this plan, and the lines must keep that order; the list is not
// sorted by kind.
TEST(PlanText, TheListHasOneLinePerActionInThePlansOrder) {
    RunPlan plan;
    // The second title holds a line break, which must come out as a backslash and an n, or the
    // list would have three lines for two actions.
    plan.actions = {action(RecordKind::Tasks, ActionType::Add, ActionSide::Handheld, 1, 0, "A"),
                    action(RecordKind::Notes, ActionType::Leave, ActionSide::Organizer, 0, 2,
                           "two\nlines", {}, "why")};
    std::ostringstream out;
    cli::writePlanLines(out, plan);
    EXPECT_EQ(out.str(),
              "Tasks add handheld id 1 \"A\"\n"
              "Notes leave quillery oid 2 \"two\\nlines\" (why)\n");

    // An empty plan writes nothing at all, neither a heading nor a line break.
    std::ostringstream none;
    cli::writePlanLines(none, RunPlan{});
    EXPECT_EQ(none.str(), "");
}

}  // namespace
