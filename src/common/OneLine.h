#pragma once
// Texts shown by the command-line tools, one value per line: a backslash, a tab and line
// breaks are escaped, so that a text never spills onto the next line.

#include <string>
#include <string_view>

namespace common {

std::string oneLine(std::string_view text);

}  // namespace common
