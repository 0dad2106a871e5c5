#pragma once
// The lines of `sync --dry-run --list`: one line per planned action, after the count lines.
//
//     KIND ACTION SIDE[ id N][ oid N] "TITLE"[: FIELD "BEFORE" -> "AFTER"[; ...]][ (REASON)]
//
//     Tasks replace quillery id 12 oid 7 "Pay rent": Priority "2" -> "1"; Status "0" -> "2"
//     Contacts add handheld id 40 "Ann Lee"
//     Notes leave handheld oid 9 "Minutes" (the note is larger than the handheld takes)
//
// The kind is the label of the count lines, the action and the side are actionWord and
// sideWord. An identifier that is 0 (a row or item not yet written) is left out. The title
// and each value are quoted, cut to their first kShownCharacters characters with "..." after,
// and shown on one line: a backslash, a tab and line breaks escaped as \\ \t \n \r, other
// control characters and stray bytes as \xNN (see common/OneLine.h), a quote as \". Field
// names and the reason are shown on one line the same way, whole and unquoted.

#include <cstddef>
#include <ostream>
#include <string>
#include <string_view>

#include "sync/RunPlan.h"

namespace cli {

constexpr std::size_t kShownCharacters = 60;

// The first `characters` characters of `text` and "..." when it has more; a byte that is not
// part of a well-formed UTF-8 character counts as one character, and no character is cut.
//     shortened("abcdef", 3) == "abc..."     shortened("abc", 3) == "abc"
std::string shortened(std::string_view text, std::size_t characters = kShownCharacters);

// One action's line, without its line end.
std::string planLine(const PlannedAction& action);

// Every action's line, in the plan's order, each ended by "\n".
void writePlanLines(std::ostream& out, const RunPlan& plan);

}  // namespace cli
