#pragma once
// The password prompt of the command line. It asks on the terminal with echo off, so that the
// password is never shown, or takes a password given once through a stream (a pipe), which
// then answers the first question and cancels every later one.

#include <iosfwd>
#include <optional>
#include <string>

#include "organizerdb/PasswordPrompt.h"

class TerminalPasswordPrompt final : public PasswordPrompt {
public:
    // Asks on the controlling terminal, or on standard input when there is none; messages go
    // to standard error.
    TerminalPasswordPrompt();
    // Asks on the open descriptor `input`, which stays the caller's; messages go to
    // `messages`. Echo is switched off only when `input` is a terminal.
    TerminalPasswordPrompt(int input, std::ostream& messages);
    // Takes the first line of `source` now (end of input gives no password) and answers it the
    // first time it is asked; messages go to standard error, or to `messages`.
    explicit TerminalPasswordPrompt(std::istream& source);
    TerminalPasswordPrompt(std::istream& source, std::ostream& messages);

    // The line typed, or the empty text to cancel: end of input or an empty line.
    std::string AskPassword(bool retry) override;

private:
    enum class Source { ControllingTerminal, Descriptor, GivenOnce };

    Source source_;
    int input_ = -1;
    std::ostream& messages_;
    std::optional<std::string> given_;
};
