#pragma once
// A program the build made, run in a process of its own with a few environment variables
// set, its standard output and error in one pipe. Killed and reaped when the object goes.

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <utility>
#include <vector>

using Environment = std::vector<std::pair<std::string, std::string>>;

class ChildProgram {
public:
    ChildProgram(std::string program, std::vector<std::string> arguments,
                 const Environment& environment = {}) {
        int ends[2];
        if (::pipe2(ends, O_CLOEXEC) != 0) {
            throw std::runtime_error("no pipe");
        }
        arguments.insert(arguments.begin(), std::move(program));
        pid_ = ::fork();
        if (pid_ == 0) {
            ::dup2(ends[1], STDOUT_FILENO);
            ::dup2(ends[1], STDERR_FILENO);
            for (const auto& [name, value] : environment) {
                ::setenv(name.c_str(), value.c_str(), 1);
            }
            std::vector<char*> argv;
            for (std::string& argument : arguments) {
                argv.push_back(argument.data());
            }
            argv.push_back(nullptr);
            ::execv(argv[0], argv.data());
            ::_exit(127);
        }
        ::close(ends[1]);
        output_ = ends[0];
    }
    ~ChildProgram() {
        if (pid_ > 0) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
        }
        ::close(output_);
    }
    ChildProgram(const ChildProgram&) = delete;
    ChildProgram& operator=(const ChildProgram&) = delete;

    // The exit status once the process has ended within `limit` (-1 when a signal ended it);
    // none while it runs.
    std::optional<int> exitStatus(std::chrono::milliseconds limit) {
        auto deadline = std::chrono::steady_clock::now() + limit;
        for (;;) {
            int status = 0;
            if (::waitpid(pid_, &status, WNOHANG) == pid_) {
                pid_ = -1;
                return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
            }
            if (std::chrono::steady_clock::now() >= deadline) {
                return std::nullopt;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    }

    // What the process has written so far, without waiting.
    std::string output() { return read(std::chrono::milliseconds(0), false); }

    // Everything the process writes until it ends (at most `limit`), and its exit status;
    // a process still running then is killed (status -1).
    std::pair<int, std::string> finish(std::chrono::seconds limit = std::chrono::seconds(120)) {
        std::string text = read(limit, true);
        std::optional<int> status = exitStatus(std::chrono::seconds(5));
        return {status ? *status : -1, text};
    }

    void signal(int number) { ::kill(pid_, number); }

private:
    std::string read(std::chrono::milliseconds limit, bool untilEnd) {
        std::string text;
        char buffer[4096];
        auto deadline = std::chrono::steady_clock::now() + limit;
        for (;;) {
            auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                deadline - std::chrono::steady_clock::now());
            pollfd watched{output_, POLLIN, 0};
            if (::poll(&watched, 1, static_cast<int>(std::max<long>(0, left.count()))) <= 0) {
                return text;
            }
            ssize_t got = ::read(output_, buffer, sizeof buffer);
            if (got <= 0) {
                return text;
            }
            text.append(buffer, static_cast<std::size_t>(got));
            if (!untilEnd && ::poll(&watched, 1, 0) <= 0) {
                return text;
            }
        }
    }

    pid_t pid_ = -1;
    int output_ = -1;
};
