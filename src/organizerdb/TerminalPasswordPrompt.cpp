#include "organizerdb/TerminalPasswordPrompt.h"

#include <errno.h>
#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

#include <iostream>
#include <istream>

namespace {

// Switches echo off on a terminal for as long as it lives and puts the settings back however
// the reading ends.
class EchoOff {
public:
    explicit EchoOff(int fd) : fd_(fd) {
        if (::tcgetattr(fd_, &saved_) != 0)
            return;  // not a terminal: nothing to hide
        termios quiet = saved_;
        quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHOE | ECHOK | ECHONL);
        active_ = ::tcsetattr(fd_, TCSAFLUSH, &quiet) == 0;
    }
    ~EchoOff() {
        if (active_)
            ::tcsetattr(fd_, TCSAFLUSH, &saved_);
    }
    EchoOff(const EchoOff&) = delete;
    EchoOff& operator=(const EchoOff&) = delete;

    bool active() const { return active_; }

private:
    int fd_;
    termios saved_{};
    bool active_ = false;
};

// One line from `fd` without its end of line (a trailing carriage return goes too); the
// empty text at end of input or on a read error.
std::string readLine(int fd) {
    std::string line;
    for (;;) {
        char c = 0;
        const ssize_t got = ::read(fd, &c, 1);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            return {};
        if (c == '\n')
            break;
        line += c;
    }
    if (!line.empty() && line.back() == '\r')
        line.pop_back();
    return line;
}

// The controlling terminal for as long as it lives, or standard input when there is none.
class TerminalInput {
public:
    TerminalInput() : owned_(::open("/dev/tty", O_RDWR | O_CLOEXEC | O_NOCTTY)) {}
    ~TerminalInput() {
        if (owned_ >= 0)
            ::close(owned_);
    }
    TerminalInput(const TerminalInput&) = delete;
    TerminalInput& operator=(const TerminalInput&) = delete;

    int fd() const { return owned_ >= 0 ? owned_ : STDIN_FILENO; }

private:
    int owned_;
};

void announce(std::ostream& messages, bool retry) {
    if (retry)
        messages << "The password is incorrect. Access denied.\n";
    messages << "Database is password protected.\nEnter password: " << std::flush;
}

std::string askOn(int fd, std::ostream& messages, bool retry) {
    announce(messages, retry);
    std::string password;
    {
        EchoOff echoOff(fd);
        password = readLine(fd);
        // The Enter key was not echoed either; end the prompt's line for it.
        if (echoOff.active())
            messages << '\n' << std::flush;
    }
    return password;
}

}  // namespace

TerminalPasswordPrompt::TerminalPasswordPrompt()
    : source_(Source::ControllingTerminal), messages_(std::cerr) {}

TerminalPasswordPrompt::TerminalPasswordPrompt(int input, std::ostream& messages)
    : source_(Source::Descriptor), input_(input), messages_(messages) {}

TerminalPasswordPrompt::TerminalPasswordPrompt(std::istream& source)
    : TerminalPasswordPrompt(source, std::cerr) {}

TerminalPasswordPrompt::TerminalPasswordPrompt(std::istream& source, std::ostream& messages)
    : source_(Source::GivenOnce), messages_(messages), given_(std::string()) {
    std::string line;
    if (std::getline(source, line)) {
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        given_ = std::move(line);
    }
}

std::string TerminalPasswordPrompt::AskPassword(bool retry) {
    switch (source_) {
        case Source::ControllingTerminal: {
            TerminalInput terminal;
            return askOn(terminal.fd(), messages_, retry);
        }
        case Source::Descriptor:
            return askOn(input_, messages_, retry);
        case Source::GivenOnce:
            break;
    }
    // A password given once is not asked for again: a wrong one cancels, so that a script
    // does not loop.
    if (retry)
        messages_ << "The password is incorrect. Access denied.\n" << std::flush;
    std::string answer = given_.value_or(std::string());
    given_.reset();
    return answer;
}
