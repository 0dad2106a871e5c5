#pragma once
// Top-level windows found by their title and sent window messages, as one program asks
// another to come to the front or to close. A window that takes messages listens on a
// datagram socket named after its title in the user's private run-time folder, and holds a
// lock file beside it for as long as it lives; posting is one small datagram to that
// socket, sent without waiting for the window to handle it.
//
// A socket file whose window died without cleaning up is stale: nothing listens on it and
// its lock is free. It is removed when it is met, never taken for a window.

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

namespace win {

// A window that cannot be made: the title is taken by a live window, or the socket cannot
// be created.
class WindowError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

struct WindowMessage {
    std::uint32_t message = 0;
    std::uint64_t wParam = 0;
    std::int64_t lParam = 0;

    bool operator==(const WindowMessage&) const = default;
};

// A top-level window that takes messages, from its creation to its destruction.
class MessageWindow {
public:
    // Throws WindowError when a live window has this title, and common::PrivateFolderError
    // when the run-time folder is not private.
    explicit MessageWindow(std::string_view title);
    ~MessageWindow();
    MessageWindow(const MessageWindow&) = delete;
    MessageWindow& operator=(const MessageWindow&) = delete;

    const std::string& title() const { return title_; }
    // Readable when a message may be waiting, for a caller that waits on several things.
    int descriptor() const { return socket_; }

    // The next message posted to the window, waiting at most `timeout` for it (for ever when
    // none is given); nothing when none came in time. Datagrams that are not messages are
    // dropped.
    std::optional<WindowMessage> receive(
        std::optional<std::chrono::milliseconds> timeout = std::nullopt);

private:
    std::string title_;
    std::filesystem::path socketPath_;
    int lock_ = -1;
    int socket_ = -1;
};

// True while a live window has this title. Throws common::PrivateFolderError when the
// run-time folder exists and is not private.
bool FindWindow(std::string_view title);

// Puts one message into the queue of the window with this title and returns at once; false
// when there is no such window or its queue is full. Throws as FindWindow.
bool PostMessage(std::string_view title, std::uint32_t message, std::uint64_t wParam,
                 std::int64_t lParam);

// The socket of the window with this title; always a file directly in the run-time folder,
// whatever characters the title holds.
std::filesystem::path windowSocketPath(std::string_view title);

}  // namespace win
