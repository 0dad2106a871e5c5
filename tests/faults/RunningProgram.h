#pragma once
// A program started in the background, for the fault suite: its standard output and error go
// to files, so that nothing blocks whatever happens to it, and the suite can kill it at the
// moment it chooses and still read what it printed.

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "ChildProcess.h"

namespace faults {

class RunningProgram {
public:
    RunningProgram(const std::filesystem::path& program, std::vector<std::string> arguments,
                   std::vector<std::string> environment, const std::filesystem::path& outputs)
        : out_(outputs / "out.txt"), err_(outputs / "err.txt") {
        arguments.insert(arguments.begin(), program.string());
        std::vector<char*> argv = e2e::pointersTo(arguments);
        std::vector<char*> envp = e2e::pointersTo(environment);
        pid_ = ::fork();
        if (pid_ < 0) {
            throw std::runtime_error("cannot start " + program.string());
        }
        if (pid_ == 0) {
            ::setsid();
            int in = ::open("/dev/null", O_RDONLY);
            int out = ::open(out_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            int err = ::open(err_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            ::dup2(in, STDIN_FILENO);
            ::dup2(out, STDOUT_FILENO);
            ::dup2(err, STDERR_FILENO);
            ::execve(argv[0], argv.data(), envp.data());
            ::_exit(127);
        }
    }
    ~RunningProgram() {
        if (!status_) {
            kill();
        }
    }
    RunningProgram(const RunningProgram&) = delete;
    RunningProgram& operator=(const RunningProgram&) = delete;

    // True once the program has ended; its status is then known.
    bool ended() {
        if (status_) {
            return true;
        }
        int status = 0;
        if (::waitpid(pid_, &status, WNOHANG) == pid_) {
            status_ = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        }
        return status_.has_value();
    }
    void kill() {
        if (!status_) {
            ::kill(pid_, SIGKILL);
            int status = 0;
            ::waitpid(pid_, &status, 0);
            status_ = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        }
    }
    // The exit status, -1 when a signal ended the program.
    int exitStatus() const { return status_.value_or(-1); }

    e2e::ChildResult result() const {
        return {exitStatus(), contents(out_), contents(err_)};
    }

private:
    static std::string contents(const std::filesystem::path& file) {
        std::ostringstream text;
        text << std::ifstream(file).rdbuf();
        return text.str();
    }

    std::filesystem::path out_;
    std::filesystem::path err_;
    pid_t pid_ = -1;
    std::optional<int> status_;
};

}  // namespace faults
