#pragma once
// A seam for tests that need the person's hands in the middle of a run: with
// DESKBRIDGE_STOP_AT_LINE set to a line of the progress log, the program stops itself
// (SIGSTOP) each time it has written that line, and goes on when it is continued (SIGCONT).
// A test waits for the stop, edits the organizer or the handheld as a person would, and
// continues the program: what it edited is then certain to fall between the two moments of
// the run it names. Without the variable the log is written as always.

#include <memory>
#include <string>
#include <string_view>

#include "platform/win/Reporting.h"

class StopAtLine final : public win::ProgressLog {
public:
    StopAtLine(win::ProgressLog& log, std::string line) : log_(log), line_(std::move(line)) {}

    // The log to run with: `log` itself, or `log` wrapped when the variable is set (`kept`
    // then owns the wrapper).
    static win::ProgressLog& fromEnvironment(win::ProgressLog& log,
                                             std::unique_ptr<StopAtLine>& kept);

    void appendLine(std::string_view line) override;
    void clear() override { log_.clear(); }

private:
    win::ProgressLog& log_;
    std::string line_;
};
