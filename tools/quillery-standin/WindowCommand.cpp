// `quillery-standin run`, and the stand-in started without arguments as the synchronizer
// starts the organizer: it stays open as the organizer's main window until it is asked to
// close with the window message the synchronizer posts, or is stopped by a signal.

#include <poll.h>
#include <signal.h>
#include <sys/signalfd.h>
#include <unistd.h>

#include <cerrno>
#include <optional>
#include <ostream>
#include <string>
#include <system_error>

#include "Commands.h"
#include "Values.h"
#include "platform/win/WindowMessages.h"

namespace standin {
namespace {

constexpr const char* kMainWindowTitle = "PopupMenuControlsFrm (Quillery Pro)";
// The request to close that the synchronizer posts to the organizer's main window.
constexpr std::uint32_t kCloseRequest = 8044;

class SignalWatch {
public:
    SignalWatch() {
        sigemptyset(&signals_);
        sigaddset(&signals_, SIGINT);
        sigaddset(&signals_, SIGTERM);
        ::sigprocmask(SIG_BLOCK, &signals_, &previous_);
        descriptor_ = ::signalfd(-1, &signals_, SFD_CLOEXEC);
        if (descriptor_ < 0) {
            int error = errno;
            ::sigprocmask(SIG_SETMASK, &previous_, nullptr);
            throw CommandError("cannot watch for stop signals: " +
                               std::generic_category().message(error));
        }
    }
    ~SignalWatch() {
        ::close(descriptor_);
        ::sigprocmask(SIG_SETMASK, &previous_, nullptr);
    }
    SignalWatch(const SignalWatch&) = delete;
    SignalWatch& operator=(const SignalWatch&) = delete;

    int descriptor() const { return descriptor_; }

private:
    sigset_t signals_{};
    sigset_t previous_{};
    int descriptor_ = -1;
};

}  // namespace

int runWindow(const Arguments& arguments, Console& console) {
    if (!arguments.empty()) {
        throw UsageError("run: unknown argument '" + arguments.front() + "'");
    }
    // Signals are blocked before the window exists, so that a stop never leaves its socket.
    SignalWatch stop;
    std::optional<win::MessageWindow> window;
    try {
        window.emplace(kMainWindowTitle);
    } catch (const win::WindowError&) {
        if (win::FindWindow(kMainWindowTitle)) {
            console.out << "Quillery is running already\n" << std::flush;
            return 0;
        }
        throw;
    }
    console.out << "Quillery is running as the window \"" << kMainWindowTitle
                << "\"; window message " << kCloseRequest << " closes it\n"
                << std::flush;
    for (;;) {
        pollfd watched[2] = {{window->descriptor(), POLLIN, 0}, {stop.descriptor(), POLLIN, 0}};
        if (::poll(watched, 2, -1) < 0) {
            if (errno == EINTR) {
                continue;
            }
            throw CommandError("cannot wait for window messages: " +
                               std::generic_category().message(errno));
        }
        if (watched[1].revents != 0) {
            // Taken, so that the signal does not end the process once it is unblocked.
            signalfd_siginfo taken{};
            [[maybe_unused]] ssize_t ignored = ::read(stop.descriptor(), &taken, sizeof taken);
            console.out << "Quillery was stopped\n" << std::flush;
            return 0;
        }
        std::optional<win::WindowMessage> message = window->receive(std::chrono::milliseconds(0));
        if (message && message->message == kCloseRequest) {
            console.out << "Quillery closes, as asked\n" << std::flush;
            return 0;
        }
    }
}

}  // namespace standin
