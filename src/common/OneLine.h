#pragma once
// Texts from outside (a note's subject, a contact's name, a reply) shown on a console. A
// terminal acts on control characters: an escape sequence in a subject could move the
// cursor, recolour or retitle the window, or hide the lines before it. So every control
// character (C0, DEL and C1) and every byte that is not part of a UTF-8 character is shown
// as \xNN; printable characters of any script are kept as they are.

#include <string>
#include <string_view>

namespace common {

// One value per line, for the command-line tools: a backslash, a tab and line breaks are
// escaped as \\ \t \n \r, so that a text never spills onto the next line.
//     oneLine("a\tb\x1b[2J") == "a\\tb\\x1b[2J"
std::string oneLine(std::string_view text);

// A message box's text on one console line: each line break (CR LF, CR or LF) becomes one
// space, a backslash stays as it is.
//     boxLine("Sync\r\nfailed\x07") == "Sync failed\\x07"
std::string boxLine(std::string_view text);

}  // namespace common
