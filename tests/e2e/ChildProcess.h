#pragma once
// Runs a program as a child process the way a person's shell or a script would: with an
// environment of its own, its standard input fed from a text or from nothing, its standard
// output and error captured, and no controlling terminal (so that it can ask no one).

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <chrono>
#include <functional>
#include <map>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace e2e {

struct ChildResult {
    int exitStatus = -1;  // -1 when a signal ended it or it had to be killed
    std::string out;
    std::string err;

    // Standard output split into lines, without their line ends.
    std::vector<std::string> outLines() const {
        std::vector<std::string> lines;
        std::istringstream stream(out);
        for (std::string line; std::getline(stream, line);) {
            lines.push_back(line);
        }
        return lines;
    }
};

// The current environment with `overrides` put in (an empty value removes the variable).
inline std::vector<std::string> environmentWith(
    const std::map<std::string, std::string>& overrides) {
    std::vector<std::string> entries;
    for (char** entry = environ; *entry != nullptr; ++entry) {
        std::string text(*entry);
        std::string name = text.substr(0, text.find('='));
        if (!overrides.contains(name)) {
            entries.push_back(text);
        }
    }
    for (const auto& [name, value] : overrides) {
        if (!value.empty()) {
            entries.push_back(name + "=" + value);
        }
    }
    return entries;
}

// The null-terminated array of C strings that execve takes, pointing into `texts`.
inline std::vector<char*> pointersTo(std::vector<std::string>& texts) {
    std::vector<char*> pointers;
    for (std::string& text : texts) {
        pointers.push_back(text.data());
    }
    pointers.push_back(nullptr);
    return pointers;
}

// Appends what each of the two watched descriptors has ready to its text; a descriptor that
// has ended is marked closed.
inline void readWhatIsReady(const pollfd (&watched)[2], std::array<bool*, 2> open,
                            std::array<std::string*, 2> into) {
    char buffer[4096];
    for (int i = 0; i < 2; ++i) {
        if ((watched[i].revents & (POLLIN | POLLHUP | POLLERR)) == 0) {
            continue;
        }
        ssize_t got = ::read(watched[i].fd, buffer, sizeof buffer);
        if (got <= 0) {
            *open[i] = false;
            continue;
        }
        into[i]->append(buffer, static_cast<std::size_t>(got));
    }
}

// Runs `program` with `arguments` and `environment`. With `input` the child reads that text
// from a pipe, otherwise from /dev/null. A child still running after `limit` is killed.
inline ChildResult runChild(const std::string& program, std::vector<std::string> arguments,
                            std::vector<std::string> environment,
                            const std::optional<std::string>& input,
                            std::chrono::seconds limit = std::chrono::seconds(120)) {
    int inPipe[2] = {-1, -1};
    int outPipe[2];
    int errPipe[2];
    if ((input && ::pipe2(inPipe, O_CLOEXEC) != 0) || ::pipe2(outPipe, O_CLOEXEC) != 0 ||
        ::pipe2(errPipe, O_CLOEXEC) != 0) {
        throw std::runtime_error("cannot make the child's pipes");
    }
    arguments.insert(arguments.begin(), program);
    std::vector<char*> argv = pointersTo(arguments);
    std::vector<char*> envp = pointersTo(environment);

    const pid_t pid = ::fork();
    if (pid < 0) {
        throw std::runtime_error("cannot start " + program);
    }
    if (pid == 0) {
        ::setsid();  // no controlling terminal
        int in = input ? inPipe[0] : ::open("/dev/null", O_RDONLY);
        ::dup2(in, STDIN_FILENO);
        ::dup2(outPipe[1], STDOUT_FILENO);
        ::dup2(errPipe[1], STDERR_FILENO);
        ::execve(argv[0], argv.data(), envp.data());
        ::_exit(127);
    }
    ::close(outPipe[1]);
    ::close(errPipe[1]);
    if (input) {
        ::close(inPipe[0]);
        // Small texts only: a pipe takes them whole without the child reading first.
        [[maybe_unused]] ssize_t written = ::write(inPipe[1], input->data(), input->size());
        ::close(inPipe[1]);
    }

    ChildResult result;
    const auto deadline = std::chrono::steady_clock::now() + limit;
    bool outOpen = true;
    bool errOpen = true;
    bool killed = false;
    while (outOpen || errOpen) {
        if (std::chrono::steady_clock::now() > deadline) {
            ::kill(pid, SIGKILL);
            killed = true;
            break;
        }
        pollfd watched[2] = {{outOpen ? outPipe[0] : -1, POLLIN, 0},
                             {errOpen ? errPipe[0] : -1, POLLIN, 0}};
        if (::poll(watched, 2, 100) <= 0) {
            continue;
        }
        readWhatIsReady(watched, {&outOpen, &errOpen}, {&result.out, &result.err});
    }
    ::close(outPipe[0]);
    ::close(errPipe[0]);
    int status = 0;
    ::waitpid(pid, &status, 0);
    result.exitStatus = !killed && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return result;
}

// Runs `program` on a terminal of its own: a pseudo-terminal is its controlling terminal
// and its standard error, while its standard output goes to a pipe and its standard input
// reads nothing. Each time the terminal shows `prompt` once more, the next of `replies` is
// typed there, as a person would, after `beforeReply` has run (while the program waits at
// its prompt). `result.err` is what the terminal showed.
inline ChildResult runChildOnTerminal(const std::string& program,
                                      std::vector<std::string> arguments,
                                      std::vector<std::string> environment,
                                      const std::string& prompt,
                                      std::vector<std::string> replies = {},
                                      std::chrono::seconds limit = std::chrono::seconds(120),
                                      const std::function<void()>& beforeReply = {}) {
    int master = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (master < 0 || ::grantpt(master) != 0 || ::unlockpt(master) != 0) {
        throw std::runtime_error("no pseudo-terminal");
    }
    const std::string terminalName = ::ptsname(master);
    int outPipe[2];
    if (::pipe2(outPipe, O_CLOEXEC) != 0) {
        throw std::runtime_error("cannot make the child's pipe");
    }
    arguments.insert(arguments.begin(), program);
    std::vector<char*> argv = pointersTo(arguments);
    std::vector<char*> envp = pointersTo(environment);

    const pid_t pid = ::fork();
    if (pid < 0) {
        throw std::runtime_error("cannot start " + program);
    }
    if (pid == 0) {
        ::setsid();
        // The first terminal a session leader opens becomes its controlling terminal.
        int terminal = ::open(terminalName.c_str(), O_RDWR);
        ::dup2(::open("/dev/null", O_RDONLY), STDIN_FILENO);
        ::dup2(outPipe[1], STDOUT_FILENO);
        ::dup2(terminal, STDERR_FILENO);
        ::execve(argv[0], argv.data(), envp.data());
        ::_exit(127);
    }
    ::close(outPipe[1]);

    ChildResult result;
    const auto deadline = std::chrono::steady_clock::now() + limit;
    std::size_t answered = 0;
    bool outOpen = true;
    bool terminalOpen = true;
    bool killed = false;
    while (outOpen || terminalOpen) {
        if (std::chrono::steady_clock::now() > deadline) {
            ::kill(pid, SIGKILL);
            killed = true;
            break;
        }
        // Type the next answer once its prompt is shown and the program has switched the
        // echo off: what is typed earlier, the switch throws away.
        std::size_t shown = 0;
        for (std::size_t at = result.err.find(prompt); at != std::string::npos;
             at = result.err.find(prompt, at + prompt.size())) {
            ++shown;
        }
        termios mode{};
        if (answered < shown && answered < replies.size() && ::tcgetattr(master, &mode) == 0 &&
            (mode.c_lflag & ECHO) == 0) {
            if (beforeReply) {
                beforeReply();
            }
            std::string line = replies[answered++] + "\n";
            [[maybe_unused]] ssize_t written = ::write(master, line.data(), line.size());
        }
        pollfd watched[2] = {{outOpen ? outPipe[0] : -1, POLLIN, 0},
                             {terminalOpen ? master : -1, POLLIN, 0}};
        if (::poll(watched, 2, 20) <= 0) {
            // The terminal stays open for as long as the child lives: see whether it ended.
            int status = 0;
            if (!outOpen && ::waitpid(pid, &status, WNOHANG) == pid) {
                result.exitStatus = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
                ::close(outPipe[0]);
                ::close(master);
                return result;
            }
            continue;
        }
        readWhatIsReady(watched, {&outOpen, &terminalOpen}, {&result.out, &result.err});
    }
    ::close(outPipe[0]);
    ::close(master);
    int status = 0;
    ::waitpid(pid, &status, 0);
    result.exitStatus = !killed && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return result;
}

}  // namespace e2e
