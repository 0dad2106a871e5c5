#pragma once
// A run of deskbridge-cli that the test holds at one line of its log, to act there as the
// person at the keyboard would: the program stops itself after writing the line (the
// DESKBRIDGE_STOP_AT_LINE seam of deskbridge-cli), `during` edits the organizer or the
// handheld, and the program is continued. Also a run whose files may grow only so far, as
// on a disk that fills up. Its output goes to files, so that nothing blocks while it is held.

#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <functional>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "ChildProcess.h"
#include "SyncWorld.h"
#include "TempFolder.h"

namespace e2e {

struct HeldRunOptions {
    // The log line to hold the run at, and what to do there (the first time it is written).
    std::string stopAt;
    std::function<void()> during;
    // When set, no file the program writes may grow past this many bytes (the system then
    // answers its writes as a full disk would).
    std::optional<std::size_t> fileSizeLimit;

    static HeldRunOptions at(std::string line, std::function<void()> action) {
        HeldRunOptions options;
        options.stopAt = std::move(line);
        options.during = std::move(action);
        return options;
    }
    static HeldRunOptions filesUpTo(std::size_t bytes) {
        HeldRunOptions options;
        options.fileSizeLimit = bytes;
        return options;
    }
};

struct HeldRunResult {
    ChildResult result;
    bool held = false;  // whether the run reached the line and `during` ran
};

// `deskbridge-cli sync` with `options` in `world`.
inline HeldRunResult syncHeld(SyncWorld& world, std::vector<std::string> options,
                              const HeldRunOptions& held) {
    world.closeOrganizer();
    TempFolder outputs("deskbridge-held");
    const std::string out = (outputs / "out.txt").string();
    const std::string err = (outputs / "err.txt").string();
    options.insert(options.begin(), "sync");
    options.insert(options.begin(), DESKBRIDGE_CLI);
    std::vector<std::string> environment = world.environment();
    if (!held.stopAt.empty()) {
        environment.push_back("DESKBRIDGE_STOP_AT_LINE=" + held.stopAt);
    }
    std::vector<char*> argv = pointersTo(options);
    std::vector<char*> envp = pointersTo(environment);

    const pid_t pid = ::fork();
    if (pid < 0) {
        throw std::runtime_error("cannot start deskbridge-cli");
    }
    if (pid == 0) {
        ::setsid();
        ::dup2(::open("/dev/null", O_RDONLY), STDIN_FILENO);
        ::dup2(::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600), STDOUT_FILENO);
        ::dup2(::open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600), STDERR_FILENO);
        if (held.fileSizeLimit) {
            // Ignored, the signal turns a write past the limit into an error of the write.
            ::signal(SIGXFSZ, SIG_IGN);
            const rlimit limit{*held.fileSizeLimit, *held.fileSizeLimit};
            ::setrlimit(RLIMIT_FSIZE, &limit);
        }
        ::execve(argv[0], argv.data(), envp.data());
        ::_exit(127);
    }

    HeldRunResult run;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
    int status = 0;
    for (;;) {
        const pid_t ended = ::waitpid(pid, &status, WUNTRACED | WNOHANG);
        if (ended == pid && WIFSTOPPED(status)) {
            if (!run.held && held.during) {
                run.held = true;
                held.during();
                world.closeOrganizer();
            }
            ::kill(pid, SIGCONT);
            continue;
        }
        if (ended == pid) {
            break;
        }
        if (std::chrono::steady_clock::now() > deadline) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, &status, 0);
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    run.result.exitStatus = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    const auto contents = [](const std::string& path) {
        std::ifstream file(path, std::ios::binary);
        std::ostringstream text;
        text << file.rdbuf();
        return text.str();
    };
    run.result.out = contents(out);
    run.result.err = contents(err);
    return run;
}

}  // namespace e2e
