#include "platform/win/WindowMessages.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstddef>
#include <cstring>
#include <system_error>
#include <thread>

#include "common/PrivateFolder.h"

namespace win {
namespace {

// A datagram that is a window message: a tag, then the message, wParam and lParam, all
// little-endian. Anything else arriving at a window's socket is not a message.
constexpr std::array<std::uint8_t, 4> kTag = {'W', 'M', 'S', 'G'};
constexpr std::size_t kMessageBytes = 4 + 4 + 8 + 8;

// How long a new window waits for a lock that another process holds only to clear away a
// stale socket.
constexpr int kLockAttempts = 50;
constexpr auto kLockPause = std::chrono::milliseconds(10);

class Descriptor {
public:
    explicit Descriptor(int descriptor) : descriptor_(descriptor) {}
    ~Descriptor() {
        if (descriptor_ >= 0) {
            ::close(descriptor_);
        }
    }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;

    int get() const { return descriptor_; }
    int release() {
        int descriptor = descriptor_;
        descriptor_ = -1;
        return descriptor;
    }

private:
    int descriptor_;
};

void putNumber(std::uint8_t* out, std::uint64_t value, std::size_t bytes) {
    for (std::size_t i = 0; i < bytes; ++i) {
        out[i] = static_cast<std::uint8_t>(value >> (8 * i));
    }
}

std::uint64_t getNumber(const std::uint8_t* in, std::size_t bytes) {
    std::uint64_t value = 0;
    for (std::size_t i = 0; i < bytes; ++i) {
        value |= static_cast<std::uint64_t>(in[i]) << (8 * i);
    }
    return value;
}

std::array<std::uint8_t, kMessageBytes> encode(const WindowMessage& message) {
    std::array<std::uint8_t, kMessageBytes> bytes{};
    std::memcpy(bytes.data(), kTag.data(), kTag.size());
    putNumber(bytes.data() + 4, message.message, 4);
    putNumber(bytes.data() + 8, message.wParam, 8);
    putNumber(bytes.data() + 16, static_cast<std::uint64_t>(message.lParam), 8);
    return bytes;
}

// A title becomes a file name that stays inside the folder: letters, digits and a few
// harmless signs are kept, every other byte is written as %XX. A title too long for a
// socket address is named by a hash of it instead.
std::string fileStem(std::string_view title) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string stem = "window-";
    for (char c : title) {
        auto byte = static_cast<unsigned char>(c);
        bool kept = (byte >= 'a' && byte <= 'z') || (byte >= 'A' && byte <= 'Z') ||
                    (byte >= '0' && byte <= '9') || c == ' ' || c == '.' || c == '_' || c == '-' ||
                    c == '(' || c == ')';
        if (kept) {
            stem += c;
        } else {
            stem += '%';
            stem += kHex[byte >> 4];
            stem += kHex[byte & 0x0F];
        }
    }
    return stem;
}

std::string hashedStem(std::string_view title) {
    std::uint64_t hash = 14695981039346656037ull;  // FNV-1a
    for (char c : title) {
        hash = (hash ^ static_cast<unsigned char>(c)) * 1099511628211ull;
    }
    char text[17];
    for (int i = 15; i >= 0; --i) {
        text[i] = "0123456789abcdef"[hash & 0x0F];
        hash >>= 4;
    }
    text[16] = '\0';
    return std::string("window-#") + text;
}

std::filesystem::path pathFor(std::string_view title, std::string_view extension) {
    std::filesystem::path folder = common::runtimeFolder();
    std::string stem = fileStem(title);
    // Both files of a window use one stem, chosen by the longer socket name.
    if ((folder / (stem + ".sock")).native().size() >= sizeof(sockaddr_un::sun_path)) {
        stem = hashedStem(title);
    }
    return folder / (stem + std::string(extension));
}

std::filesystem::path lockPath(std::string_view title) {
    return pathFor(title, ".lock");
}

// The folder must be private before anything in it is trusted; a missing one holds no
// windows.
bool runtimeFolderReady() {
    std::error_code error;
    if (!std::filesystem::exists(common::runtimeFolder(), error)) {
        return false;
    }
    common::preparePrivateFolder(common::runtimeFolder());
    return true;
}

// False when the path does not fit a socket address (a run-time folder deep down).
bool socketAddress(const std::filesystem::path& path, sockaddr_un& address) {
    address = sockaddr_un{};
    address.sun_family = AF_UNIX;
    if (path.native().size() >= sizeof address.sun_path) {
        return false;
    }
    std::memcpy(address.sun_path, path.c_str(), path.native().size());
    return true;
}

// A datagram socket connected to the window's socket, or -1 with errno set.
int connectTo(const std::filesystem::path& path) {
    sockaddr_un address{};
    if (!socketAddress(path, address)) {
        errno = ENAMETOOLONG;
        return -1;
    }
    Descriptor probe(::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0));
    if (probe.get() < 0) {
        return -1;
    }
    if (::connect(probe.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        return -1;
    }
    return probe.release();
}

enum class Presence { Absent, Live, Stale };

Presence probe(const std::filesystem::path& path) {
    struct stat status {};
    if (::lstat(path.c_str(), &status) != 0 || !S_ISSOCK(status.st_mode)) {
        return Presence::Absent;
    }
    int connected = connectTo(path);
    if (connected >= 0) {
        ::close(connected);
        return Presence::Live;
    }
    return errno == ECONNREFUSED ? Presence::Stale : Presence::Absent;
}

int openLock(const std::filesystem::path& path) {
    int descriptor = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (descriptor < 0) {
        throw WindowError("cannot open the lock file " + path.string() + ": " +
                          std::generic_category().message(errno));
    }
    return descriptor;
}

// Removes the socket of a window that died. Its lock is free then; a window that is alive,
// or being made, holds it, so its new socket can never be the one removed.
void removeStaleSocket(std::string_view title) {
    Descriptor lock(openLock(lockPath(title)));
    if (::flock(lock.get(), LOCK_EX | LOCK_NB) != 0) {
        return;
    }
    std::filesystem::path socket = windowSocketPath(title);
    if (probe(socket) == Presence::Stale) {
        ::unlink(socket.c_str());
    }
}

}  // namespace

std::filesystem::path windowSocketPath(std::string_view title) {
    return pathFor(title, ".sock");
}

MessageWindow::MessageWindow(std::string_view title)
    : title_(title), socketPath_(windowSocketPath(title)) {
    common::preparePrivateFolder(common::runtimeFolder());
    Descriptor lock(openLock(lockPath(title)));
    for (int attempt = 0;; ++attempt) {
        if (::flock(lock.get(), LOCK_EX | LOCK_NB) == 0) {
            break;
        }
        if (errno != EWOULDBLOCK) {
            throw WindowError("cannot lock the window title '" + title_ +
                              "': " + std::generic_category().message(errno));
        }
        if (probe(socketPath_) == Presence::Live || attempt + 1 >= kLockAttempts) {
            throw WindowError("a window titled '" + title_ + "' exists already");
        }
        std::this_thread::sleep_for(kLockPause);
    }

    // Holding the lock, whatever socket file is left is stale.
    struct stat status {};
    if (::lstat(socketPath_.c_str(), &status) == 0) {
        if (!S_ISSOCK(status.st_mode)) {
            throw WindowError(socketPath_.string() + " exists and is not a socket");
        }
        ::unlink(socketPath_.c_str());
    }
    Descriptor socket(::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0));
    if (socket.get() < 0) {
        throw WindowError("cannot create a socket: " + std::generic_category().message(errno));
    }
    sockaddr_un address{};
    if (!socketAddress(socketPath_, address)) {
        throw WindowError("the run-time folder " + common::runtimeFolder().string() +
                          " is too deep for a socket address");
    }
    // The socket file is born private, not made private after others could have reached it.
    mode_t previous = ::umask(0177);
    int bound = ::bind(socket.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address);
    int bindError = errno;
    ::umask(previous);
    if (bound != 0) {
        throw WindowError("cannot create the window '" + title_ +
                          "': " + std::generic_category().message(bindError));
    }
    lock_ = lock.release();
    socket_ = socket.release();
}

MessageWindow::~MessageWindow() {
    // The socket goes while the lock is still held, so that no newer window's socket can be
    // removed in its place.
    ::unlink(socketPath_.c_str());
    ::close(socket_);
    ::close(lock_);
}

std::optional<WindowMessage> MessageWindow::receive(
    std::optional<std::chrono::milliseconds> timeout) {
    using Clock = std::chrono::steady_clock;
    const auto deadline = timeout ? Clock::now() + *timeout : Clock::time_point::max();
    for (;;) {
        int waitMs = -1;
        if (timeout) {
            auto left =
                std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
            waitMs = static_cast<int>(std::max<std::int64_t>(0, left.count()));
        }
        pollfd watched{socket_, POLLIN, 0};
        int ready = ::poll(&watched, 1, waitMs);
        if (ready < 0 && errno != EINTR) {
            throw WindowError("cannot wait for window messages: " +
                              std::generic_category().message(errno));
        }
        if (ready > 0) {
            std::array<std::uint8_t, kMessageBytes + 1> bytes{};
            ssize_t got = ::recv(socket_, bytes.data(), bytes.size(), MSG_DONTWAIT);
            if (got == static_cast<ssize_t>(kMessageBytes) &&
                std::memcmp(bytes.data(), kTag.data(), kTag.size()) == 0) {
                WindowMessage message;
                message.message = static_cast<std::uint32_t>(getNumber(bytes.data() + 4, 4));
                message.wParam = getNumber(bytes.data() + 8, 8);
                message.lParam = static_cast<std::int64_t>(getNumber(bytes.data() + 16, 8));
                return message;
            }
            continue;  // not a message, or taken meanwhile: look again
        }
        if (timeout && Clock::now() >= deadline) {
            return std::nullopt;
        }
    }
}

bool FindWindow(std::string_view title) {
    if (!runtimeFolderReady()) {
        return false;
    }
    switch (probe(windowSocketPath(title))) {
        case Presence::Live:
            return true;
        case Presence::Stale:
            removeStaleSocket(title);
            return false;
        case Presence::Absent:
            break;
    }
    return false;
}

bool PostMessage(std::string_view title, std::uint32_t message, std::uint64_t wParam,
                 std::int64_t lParam) {
    if (!runtimeFolderReady()) {
        return false;
    }
    std::filesystem::path path = windowSocketPath(title);
    struct stat status {};
    if (::lstat(path.c_str(), &status) != 0 || !S_ISSOCK(status.st_mode)) {
        return false;
    }
    Descriptor connected(connectTo(path));
    if (connected.get() < 0) {
        if (errno == ECONNREFUSED) {
            removeStaleSocket(title);
        }
        return false;
    }
    auto bytes = encode({message, wParam, lParam});
    ssize_t sent = ::send(connected.get(), bytes.data(), bytes.size(), MSG_DONTWAIT | MSG_NOSIGNAL);
    return sent == static_cast<ssize_t>(bytes.size());
}

}  // namespace win
