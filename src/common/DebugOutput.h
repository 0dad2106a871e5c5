#pragma once
// The debugging output: diagnostics meant for a person with a debugger, not for the user.
// By default it goes to standard error; tests and hosts install a sink of their own.

#include <functional>
#include <string_view>

namespace common {

using DebugSink = std::function<void(std::string_view text)>;

// Writes `text` as it stands (no line end is added) to the current sink.
void OutputDebugString(std::string_view text);

// Installs `sink` (an empty one restores standard error) and returns the previous sink.
DebugSink setDebugSink(DebugSink sink);

}  // namespace common
