// Windows found by title and their messages, between processes of one user.

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <limits>
#include <memory>
#include <optional>
#include <string>

#include "TempFolder.h"
#include "common/PrivateFolder.h"
#include "platform/win/WindowMessages.h"

namespace {

using namespace std::chrono_literals;
using win::MessageWindow;
using win::WindowMessage;

// The tests also look up the part before the space, which must not match: a title counts only as a
// whole.
constexpr const char* kTitle = "PopupMenuControlsFrm (Quillery Pro)";

// Every test gets a run-time folder of its own, so that no window of the session (or of a
// test running beside it) is seen.
class WindowMessagesTest : public ::testing::Test {
protected:
    // The old value is copied into a string before setenv, because the pointer from getenv may not
    // stay valid once the variable is overwritten.
    void SetUp() override {
        if (const char* old = std::getenv("XDG_RUNTIME_DIR")) {
            oldRuntime_ = old;
        }
        ::setenv("XDG_RUNTIME_DIR", runtime_.path().c_str(), 1);
    }
    // A variable that was not set before is removed again rather than left empty, since unset and
    // empty are different states for later code in this process.
    void TearDown() override {
        if (oldRuntime_) {
            ::setenv("XDG_RUNTIME_DIR", oldRuntime_->c_str(), 1);
        } else {
            ::unsetenv("XDG_RUNTIME_DIR");
        }
    }

    // A window made by a child process that then dies without cleaning up.
    static void leaveStaleWindow(const std::string& title) {
        pid_t child = ::fork();
        if (child == 0) {
            // Allocated and never deleted, so no destructor removes the socket file. _exit also
            // skips the exit handlers and the test framework's state copied by fork. The kernel
            // closes the child's descriptors, but the file stays: a name with nobody behind it.
            auto* window = new MessageWindow(title);
            (void)window;
            ::_exit(0);
        }
        int status = 0;
        // Waiting for the child makes sure its descriptors are closed before the caller goes on;
        // otherwise the window could still look alive. A failed ASSERT here leaves only this
        // helper, not the calling test.
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }

    // Sends bytes straight to a window's socket, bypassing PostMessage, so that a test can deliver
    // what PostMessage would not build. The path must fit sun_path with its terminating null, as
    // strcpy does not check the length.
    static void sendRaw(const std::filesystem::path& socketPath, const void* bytes,
                        std::size_t size) {
        int socket = ::socket(AF_UNIX, SOCK_DGRAM, 0);
        ASSERT_GE(socket, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::strcpy(address.sun_path, socketPath.c_str());
        // EXPECT rather than ASSERT, so that a failed send still reaches the close below.
        EXPECT_EQ(
            ::sendto(socket, bytes, size, 0, reinterpret_cast<sockaddr*>(&address), sizeof address),
            static_cast<ssize_t>(size));
        ::close(socket);
    }

    TempFolder runtime_{"windows"};
    std::optional<std::string> oldRuntime_;
};

TEST_F(WindowMessagesTest, AWindowIsFoundWhileItLivesAndItsSocketIsPrivate) {
    EXPECT_FALSE(win::FindWindow(kTitle));
    {
        MessageWindow window(kTitle);
        EXPECT_TRUE(win::FindWindow(kTitle));
        EXPECT_FALSE(win::FindWindow("PopupMenuControlsFrm"));

        struct stat status {};
        ASSERT_EQ(::lstat(win::windowSocketPath(kTitle).c_str(), &status), 0);
        EXPECT_TRUE(S_ISSOCK(status.st_mode));
        // The mask 0077 picks the group and other bits, so any access beyond the owner's fails.
        // The folder check below uses 07777 and compares the whole mode, including the set-id and
        // sticky bits.
        EXPECT_EQ(status.st_mode & 0077, 0u);
        ASSERT_EQ(::lstat(common::runtimeFolder().c_str(), &status), 0);
        EXPECT_EQ(status.st_mode & 07777, 0700u);
    }
    EXPECT_FALSE(win::FindWindow(kTitle));
    EXPECT_FALSE(std::filesystem::exists(win::windowSocketPath(kTitle)));
}

TEST_F(WindowMessagesTest, PostedMessagesArriveInOrderWithTheirParameters) {
    MessageWindow window(kTitle);
    const WindowMessage first{8044, 0, 0};
    // The extremes of both parameter types show that all 64 bits and the sign survive the trip; a
    // value narrowed to 32 bits would not compare equal.
    const WindowMessage second{8033, std::numeric_limits<std::uint64_t>::max(),
                               std::numeric_limits<std::int64_t>::min()};
    // Posting returns before anyone looks at the queue.
    ASSERT_TRUE(win::PostMessage(kTitle, first.message, first.wParam, first.lParam));
    ASSERT_TRUE(win::PostMessage(kTitle, second.message, second.wParam, second.lParam));

    EXPECT_EQ(window.receive(1s), first);
    EXPECT_EQ(window.receive(1s), second);
    // With both messages taken, a short wait must end empty, which shows that neither was
    // delivered twice.
    EXPECT_EQ(window.receive(20ms), std::nullopt);
}

TEST_F(WindowMessagesTest, PostingWithoutAWindowFails) {
    // Covers a title that never had a window; the second check covers one whose window has already
    // been destroyed.
    EXPECT_FALSE(win::PostMessage(kTitle, 8044, 0, 0));
    { MessageWindow window(kTitle); }
    EXPECT_FALSE(win::PostMessage(kTitle, 8044, 0, 0));
}

TEST_F(WindowMessagesTest, AMessageFromAnotherProcessArrives) {
    MessageWindow window(kTitle);
    // The child inherits a copy of the window object. It leaves by _exit so that the copy's
    // destructor does not run and take away the socket the parent still receives on. The result of
    // the post travels back as the exit status.
    pid_t child = ::fork();
    if (child == 0) {
        ::_exit(win::PostMessage(kTitle, 8044, 1, -1) ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    EXPECT_EQ(window.receive(1s), (WindowMessage{8044, 1, -1}));
}

TEST_F(WindowMessagesTest, TheSocketOfADeadWindowIsClearedAwayNotTakenForAWindow) {
    // Each of the three ways to meet a dead socket (finding, posting, creating) gets a stale
    // window of its own, because the step before has already removed the file.
    leaveStaleWindow(kTitle);
    ASSERT_TRUE(std::filesystem::exists(win::windowSocketPath(kTitle)));

    EXPECT_FALSE(win::FindWindow(kTitle));
    EXPECT_FALSE(std::filesystem::exists(win::windowSocketPath(kTitle)));

    leaveStaleWindow(kTitle);
    EXPECT_FALSE(win::PostMessage(kTitle, 8044, 0, 0));
    EXPECT_FALSE(std::filesystem::exists(win::windowSocketPath(kTitle)));

    leaveStaleWindow(kTitle);
    MessageWindow successor(kTitle);
    EXPECT_TRUE(win::FindWindow(kTitle));
    ASSERT_TRUE(win::PostMessage(kTitle, 8044, 0, 0));
    EXPECT_EQ(successor.receive(1s), (WindowMessage{8044, 0, 0}));
}

TEST_F(WindowMessagesTest, ASecondWindowWithALiveTitleIsRefused) {
    MessageWindow first(kTitle);
    EXPECT_THROW(MessageWindow second(kTitle), win::WindowError);
    // The refused constructor must leave the first window's socket in place, so the first window
    // is still found and still receives afterwards.
    EXPECT_TRUE(win::FindWindow(kTitle));
    ASSERT_TRUE(win::PostMessage(kTitle, 1, 2, 3));
    EXPECT_EQ(first.receive(1s), (WindowMessage{1, 2, 3}));
}

TEST_F(WindowMessagesTest, DatagramsThatAreNotMessagesAreDropped) {
    MessageWindow window(kTitle);
    // Three malformed datagrams: one too short, one of 24 bytes with a wrong tag and zeros after
    // it, and one of length 0, which is valid on a datagram socket and does not mean that the peer
    // has closed.
    sendRaw(win::windowSocketPath(kTitle), "hello", 5);
    const char wrongTag[24] = "XMSG";
    sendRaw(win::windowSocketPath(kTitle), wrongTag, sizeof wrongTag);
    sendRaw(win::windowSocketPath(kTitle), "", 0);
    // All three are queued before this call, so a single receive has to pass over them and still
    // report a timeout. The real message after it shows that the window keeps working.
    EXPECT_EQ(window.receive(20ms), std::nullopt);

    ASSERT_TRUE(win::PostMessage(kTitle, 8044, 0, 0));
    EXPECT_EQ(window.receive(1s), (WindowMessage{8044, 0, 0}));
}

TEST_F(WindowMessagesTest, AnyTitleNamesAFileInsideTheRunTimeFolder) {
    // Titles that would be trouble as plain file names: a separator, the parent folder, text that
    // looks like an escape, bytes outside ASCII, and 300 characters, more than the 255 bytes a
    // file name can usually have.
    for (std::string title : {std::string("a/b"), std::string(".."), std::string("%2F"),
                              std::string("Grüße ✓"), std::string(300, 'x')}) {
        SCOPED_TRACE(title);
        std::filesystem::path socket = win::windowSocketPath(title);
        EXPECT_EQ(socket.parent_path(), common::runtimeFolder());
        MessageWindow window(title);
        EXPECT_TRUE(win::FindWindow(title));
        ASSERT_TRUE(win::PostMessage(title, 7, 0, 0));
        EXPECT_EQ(window.receive(1s), (WindowMessage{7, 0, 0}));
    }
    // Titles that differ name different windows, also where the plain name would collide.
    MessageWindow slash("a/b");
    // "a%2Fb" is what "a/b" becomes if only the slash is percent-escaped, so an encoding that left
    // "%" as it is would give both titles one socket, and this lookup would find the live window.
    EXPECT_FALSE(win::FindWindow("a%2Fb"));
    EXPECT_FALSE(win::FindWindow(std::string(301, 'x')));
}

TEST_F(WindowMessagesTest, ARunTimeFolderOpenToOthersIsRefused) {
    { MessageWindow window(kTitle); }
    // The window made and destroyed above has created the folder, so there is something to change.
    // Mode 0755 lets others read and enter it, and all three entry points must then throw rather
    // than answer "no window".
    ASSERT_EQ(::chmod(common::runtimeFolder().c_str(), 0755), 0);
    EXPECT_THROW(win::FindWindow(kTitle), common::PrivateFolderError);
    EXPECT_THROW(win::PostMessage(kTitle, 8044, 0, 0), common::PrivateFolderError);
    EXPECT_THROW(MessageWindow window(kTitle), common::PrivateFolderError);
}

}  // namespace
