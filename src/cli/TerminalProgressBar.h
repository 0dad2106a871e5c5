#pragma once
// The progress bar of the command line: the percentage redrawn in place on a terminal, so
// that a long load shows that it moves. Nothing is drawn when the stream is no terminal.

#include <iosfwd>

#include "platform/win/Reporting.h"

class TerminalProgressBar final : public win::ProgressBar {
public:
    // `descriptor` is the one `out` writes to, asked whether it is a terminal.
    TerminalProgressBar(std::ostream& out, int descriptor);
    ~TerminalProgressBar() override;

    void setPosition(int percent) override;

private:
    std::ostream& out_;
    bool drawing_ = false;
    bool shown_ = false;
};
