#include "cli/StopAtLine.h"

#include <signal.h>

#include <cstdlib>
#include <iostream>

win::ProgressLog& StopAtLine::fromEnvironment(win::ProgressLog& log,
                                              std::unique_ptr<StopAtLine>& kept) {
    const char* line = std::getenv("DESKBRIDGE_STOP_AT_LINE");
    if (line == nullptr || *line == '\0') {
        return log;
    }
    kept = std::make_unique<StopAtLine>(log, line);
    return *kept;
}

void StopAtLine::appendLine(std::string_view line) {
    log_.appendLine(line);
    if (line == line_) {
        // What was written is out before the stop, so that the test sees the line.
        std::cout.flush();
        ::raise(SIGSTOP);
    }
}
