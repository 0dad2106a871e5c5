#pragma once
// A `cedevice` process for tests (the including target defines CEDEVICE_PROGRAM, the path of
// the built program), and the desktop's side of the remote-call service as the
// desktop program uses it: connect with at most 5000 ms of waiting, invoke, collect the reply.

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "common/Status.h"
#include "common/Wire.h"
#include "platform/rapi/FileDescriptor.h"
#include "platform/rapi/Rapi.h"

namespace handheld_process {

using namespace rapi;

struct Finished {
    int exitStatus = -1;
    std::string output;
};

// Reads what `descriptor` gives until it ends or `deadline` passes.
inline std::string drain(int descriptor, std::chrono::steady_clock::time_point deadline) {
    std::string text;
    char buffer[4096];
    while (std::chrono::steady_clock::now() < deadline) {
        pollfd watched{descriptor, POLLIN, 0};
        if (::poll(&watched, 1, 100) <= 0) {
            continue;
        }
        ssize_t got = ::read(descriptor, buffer, sizeof buffer);
        if (got <= 0) {
            break;
        }
        text.append(buffer, static_cast<std::size_t>(got));
    }
    return text;
}

// A `cedevice` process (the program the build made) with its standard output in a pipe;
// killed and reaped when it goes.
class Cedevice {
public:
    explicit Cedevice(std::vector<std::string> arguments) {
        int pipeEnds[2];
        if (::pipe2(pipeEnds, O_CLOEXEC) != 0) {
            throw std::runtime_error("no pipe");
        }
        arguments.insert(arguments.begin(), CEDEVICE_PROGRAM);
        pid_ = ::fork();
        if (pid_ == 0) {
            ::dup2(pipeEnds[1], STDOUT_FILENO);
            std::vector<char*> argv;
            for (std::string& argument : arguments) {
                argv.push_back(argument.data());
            }
            argv.push_back(nullptr);
            ::execv(argv[0], argv.data());
            ::_exit(127);
        }
        ::close(pipeEnds[1]);
        output_.reset(pipeEnds[0]);
    }
    ~Cedevice() { kill(SIGKILL); }

    // The first line of output, or "" when none comes within 10 s.
    std::string firstLine() {
        std::string line;
        auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        char letter = 0;
        while (std::chrono::steady_clock::now() < deadline) {
            pollfd watched{output_.get(), POLLIN, 0};
            if (::poll(&watched, 1, 100) <= 0) {
                continue;
            }
            if (::read(output_.get(), &letter, 1) != 1 || letter == '\n') {
                break;
            }
            line.push_back(letter);
        }
        return line;
    }

    // Waits at most 10 s for the end, then kills; answers the exit status (-1 when killed).
    Finished finish() {
        Finished done;
        done.output =
            drain(output_.get(), std::chrono::steady_clock::now() + std::chrono::seconds(10));
        done.exitStatus = reap(std::chrono::seconds(10));
        return done;
    }

    pid_t pid() const { return pid_; }

    // Sends `signal` and reaps the process; its exit status, or -1 when a signal ended it.
    int kill(int signal) {
        if (pid_ <= 0) {
            return -1;
        }
        ::kill(pid_, signal);
        return reap(std::chrono::seconds(10));
    }

private:
    int reap(std::chrono::seconds limit) {
        if (pid_ <= 0) {
            return -1;
        }
        auto deadline = std::chrono::steady_clock::now() + limit;
        int status = 0;
        while (::waitpid(pid_, &status, WNOHANG) == 0) {
            if (std::chrono::steady_clock::now() > deadline) {
                ::kill(pid_, SIGKILL);
                ::waitpid(pid_, &status, 0);
                break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        pid_ = -1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

    pid_t pid_ = -1;
    FileDescriptor output_;
};

inline Finished run(const std::vector<std::string>& arguments) {
    return Cedevice(arguments).finish();
}

inline std::vector<std::uint8_t> wire(std::u16string_view text) {
    return common::encodeWireText(text);
}

struct Call {
    HRESULT status = common::E_FAIL;
    std::vector<std::uint8_t> reply;
};

inline Call invoke(const char16_t* library, const char16_t* function,
                   const std::vector<std::uint8_t>& input) {
    Call call;
    DWORD size = 0;
    BYTE* output = nullptr;
    call.status = CeRapiInvoke(library, function, static_cast<DWORD>(input.size()),
                               input.empty() ? nullptr : input.data(), &size, &output, nullptr, 0);
    if (output != nullptr) {
        call.reply.assign(output, output + size);
    }
    CeRapiFreeBuffer(output);
    return call;
}

// Connects as the desktop does: the record, then at most 5000 ms for the event.
inline common::HRESULT connectDevice() {
    RAPIINIT init{sizeof(RAPIINIT), -1, common::E_FAIL};
    if (CeRapiInitEx(&init) != common::S_OK) {
        return common::E_FAIL;
    }
    if (WaitForSingleObject(init.heRapiInit, 5000) != WAIT_OBJECT_0) {
        return common::HRESULT_FROM_WIN32(common::ERROR_TIMEOUT);
    }
    return init.hrRapiInit;
}

}  // namespace handheld_process
