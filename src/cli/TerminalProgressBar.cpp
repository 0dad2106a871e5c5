/*
 * Redraws a percentage over itself on a terminal and wipes it on destruction.
 */
#include "cli/TerminalProgressBar.h"

#include <unistd.h>

#include <ostream>

TerminalProgressBar::TerminalProgressBar(std::ostream& out, int descriptor)
    : out_(out), drawing_(::isatty(descriptor) == 1) {}

TerminalProgressBar::~TerminalProgressBar() {
    // Six blanks cover the full width of "100 % "; shorter numbers are padded to that same width.
    if (shown_) {
        out_ << "\r      \r" << std::flush;
    }
}

void TerminalProgressBar::setPosition(int percent) {
    if (!drawing_) {
        return;
    }
    out_ << '\r'
         << (percent < 10    ? "  "
             : percent < 100 ? " "
                             : "")
         << percent << " % " << std::flush;
    shown_ = true;
}
