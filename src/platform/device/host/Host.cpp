/*
 * Accepts one desktop at a time and answers its framed requests until a stop descriptor becomes
 * readable. For each connection, control cycles through waiting for a frame, reading and decoding
 * it, checking admission, dispatching it to the library loader or the registry, and writing the
 * reply. The loader is shared by successive connections, while admission and registry state belong
 * to a single one. A false result from the connection's serve means stop and ends the outer loop
 * too; true only moves on to the next desktop.
 */
#include "platform/device/host/Host.h"

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <exception>
#include <optional>
#include <string>
#include <type_traits>
#include <vector>

#include "common/DebugOutput.h"
#include "common/OneLine.h"
#include "platform/device/RemoteExports.h"
#include "platform/device/host/LibraryLoader.h"
#include "platform/device/host/RegistryCalls.h"
#include "platform/rapi/FileDescriptor.h"
#include "platform/rapi/Protocol.h"
#include "platform/rapi/Secret.h"

namespace device::host {
namespace {

namespace protocol = rapi::protocol;
using Clock = std::chrono::steady_clock;

// A reply frame carries 12 bytes besides the data.
constexpr std::size_t kMaxReplyData = protocol::kMaxFrameBytes - 12;
// The loader is given kMaxReplyData as its limit, so changing the frame size or
// kMaxRemoteReplyBytes alone breaks the build here.
static_assert(kMaxReplyData == kMaxRemoteReplyBytes);

constexpr common::HRESULT kAccessDenied = common::HRESULT_FROM_WIN32(common::ERROR_ACCESS_DENIED);

// The zero timeout makes this a check that does not block; a failed poll counts as not readable.
bool readable(int descriptor) {
    pollfd watched{descriptor, POLLIN, 0};
    return ::poll(&watched, 1, 0) > 0;
}

// What ended the wait for a desktop's next frame.
enum class Turn { Frame, Stop, Yield };

// Waits for the next frame of the connection on `socket`. While another desktop waits on
// `listener`, the idle connection has `idleYield` left before it must give way.
Turn awaitFrame(int socket, int listener, int stop, std::chrono::milliseconds idleYield) {
    // Empty until another desktop is seen waiting. Once set, the deadline is not moved within this
    // call, but the next call starts afresh, so a desktop that keeps sending requests is not
    // dropped as idle.
    std::optional<Clock::time_point> yieldAt;
    while (true) {
        if (!yieldAt && readable(listener)) {
            yieldAt = Clock::now() + idleYield;
        }
        int timeout = -1;
        if (yieldAt) {
            // Rounding up keeps a remainder of 0.4 ms from becoming a timeout of 0, which would
            // make the loop spin until the deadline passed. After an interrupted poll the time
            // left is worked out anew.
            auto left = std::chrono::ceil<std::chrono::milliseconds>(*yieldAt - Clock::now());
            if (left.count() <= 0) {
                return Turn::Yield;
            }
            timeout = static_cast<int>(left.count());
        }
        // The listener is watched only until someone waits on it, so that a waiting desktop
        // does not wake this loop again and again.
        pollfd watched[3] = {{stop, POLLIN, 0}, {socket, POLLIN, 0}, {listener, POLLIN, 0}};
        int ready = ::poll(watched, yieldAt ? 2 : 3, timeout);
        if (ready < 0 && errno != EINTR) {
            return Turn::Stop;
        }
        // Stop is tested before the socket, so it wins when both are ready.
        if (ready > 0 && watched[0].revents != 0) {
            return Turn::Stop;
        }
        // Any event counts, not just data, so a hang-up is also passed on for readFrame to deal
        // with.
        if (ready > 0 && watched[1].revents != 0) {
            return Turn::Frame;
        }
    }
}

// The account of the process at the other end of a Unix socket.
bool peerIsOwner(int socket) {
    // Without credentials the peer counts as a stranger; otherwise its user must equal this
    // process's effective user.
    ucred peer{};
    socklen_t length = sizeof peer;
    return ::getsockopt(socket, SOL_SOCKET, SO_PEERCRED, &peer, &length) == 0 &&
           peer.uid == ::geteuid();
}

// Holds one desktop's admission and registry calls. It borrows the socket, loader and limits,
// which must all outlive it; the caller closes the socket.
class Connection {
public:
    Connection(int socket, LibraryLoader& loader, const HostLimits& limits)
        : socket_(socket), loader_(loader), limits_(limits),
          admitted_(limits.secret.empty() && peerIsOwner(socket)) {}

    // False when the host is asked to stop; true when the connection is done with.
    bool serve(int listener, int stop) {
        // Without a secret, admission was settled in the constructor, and a stranger is dropped
        // before anything is read. With a secret the connection goes on unadmitted until answer
        // accepts a greeting.
        if (limits_.secret.empty() && !admitted_) {
            common::OutputDebugString("refusing a desktop of another account\n");
            return true;
        }
        std::vector<std::uint8_t> body;
        while (true) {
            switch (awaitFrame(socket_, listener, stop, limits_.idleYield)) {
                case Turn::Stop:
                    return false;
                case Turn::Yield:
                    common::OutputDebugString("an idle desktop gives way to a waiting one\n");
                    return true;
                case Turn::Frame:
                    break;
            }
            try {
                // The frame limit starts only now, when awaitFrame has seen activity, so idle time
                // between calls is not charged against it.
                if (!protocol::readFrame(socket_, body,
                                         protocol::Wait::within(limits_.frame, stop))) {
                    return true;
                }
                bool refused = false;
                protocol::Reply reply = answer(body, refused);
                // The reply is written before `refused` is looked at, so a desktop that is turned
                // away still receives the status that says so.
                if (!protocol::writeFrame(socket_, protocol::encodeReply(reply),
                                          protocol::Wait::within(limits_.frame, stop)) ||
                    refused) {
                    return true;
                }
            } catch (const protocol::Stopped&) {
                // A stop during a read or write must end the host, whereas the handler below drops
                // just this desktop.
                return false;
            } catch (const std::exception& error) {
                common::OutputDebugString("dropping the desktop: " + common::oneLine(error.what()) +
                                          "\n");
                return true;
            }
        }
    }

private:
    protocol::Reply answer(const std::vector<std::uint8_t>& body, bool& refused) {
        protocol::Request request;
        try {
            request = protocol::decodeRequest(body);
        } catch (const protocol::ProtocolError& error) {
            common::OutputDebugString(std::string("refusing a request: ") + error.what() + "\n");
            // An admitted desktop may go on after a malformed request; one that is not yet
            // admitted loses the connection.
            refused = !admitted_;
            return protocol::Reply{common::E_INVALIDARG, 0, {}};
        }
        if (!admitted_) {
            // Nothing but a greeting with the secret is answered before the desktop is in.
            const auto* hello = std::get_if<protocol::Hello>(&request);
            // Admission lasts for the rest of the connection. The accepted greeting then continues
            // to the visit below and is answered with the protocol version.
            admitted_ = hello != nullptr && rapi::sameSecret(limits_.secret, hello->secret);
            if (!admitted_) {
                common::OutputDebugString("refusing a desktop without the secret\n");
                refused = true;
                return protocol::Reply{kAccessDenied, 0, {}};
            }
        }
        // The last branch takes whichever alternative is left, so a new request type needs a
        // branch of its own before it.
        return std::visit(
            [this](const auto& call) -> protocol::Reply {
                using Call = std::decay_t<decltype(call)>;
                if constexpr (std::is_same_v<Call, protocol::Hello>) {
                    return {common::S_OK, protocol::kVersion, {}};
                } else if constexpr (std::is_same_v<Call, protocol::Invoke>) {
                    Invocation done = loader_.invoke(call.library, call.function, call.input);
                    return {done.status, 0, std::move(done.reply)};
                } else if constexpr (std::is_same_v<Call, protocol::RegOpenKey>) {
                    return registry_.openKey(call);
                } else if constexpr (std::is_same_v<Call, protocol::RegQueryValue>) {
                    return registry_.queryValue(call);
                } else {
                    return registry_.closeKey(call);
                }
            },
            request);
    }

    int socket_;
    LibraryLoader& loader_;
    const HostLimits& limits_;
    bool admitted_;
    RegistryCalls registry_;
};

}  // namespace

void serve(int listener, int stop, const HostLimits& limits) {
    LibraryLoader loader(kMaxReplyData);
    while (true) {
        pollfd watched[2] = {{stop, POLLIN, 0}, {listener, POLLIN, 0}};
        int ready = ::poll(watched, 2, -1);
        if (ready < 0 && errno == EINTR) {
            continue;
        }
        if (ready < 0 || watched[0].revents != 0) {
            return;
        }
        // SOCK_CLOEXEC keeps the connection from being inherited by a program this process might
        // execute. The descriptor closes at the end of each pass, after the Connection that
        // borrows it is gone.
        rapi::FileDescriptor socket(::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC));
        if (!socket.valid()) {
            continue;
        }
        Connection connection(socket.get(), loader, limits);
        if (!connection.serve(listener, stop)) {
            return;
        }
    }
}

}  // namespace device::host
