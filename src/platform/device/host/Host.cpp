#include "platform/device/host/Host.h"

#include <poll.h>
#include <sys/socket.h>

#include <cerrno>
#include <exception>
#include <string>
#include <type_traits>
#include <vector>

#include "common/DebugOutput.h"
#include "platform/device/host/LibraryLoader.h"
#include "platform/device/host/RegistryCalls.h"
#include "platform/rapi/FileDescriptor.h"
#include "platform/rapi/Protocol.h"

namespace device::host {
namespace {

namespace protocol = rapi::protocol;

// A reply frame carries 12 bytes besides the data.
constexpr std::size_t kMaxReplyData = protocol::kMaxFrameBytes - 12;

// Which of the two descriptors turned readable first; false means `stop`.
bool waitFor(int descriptor, int stop) {
    pollfd watched[2] = {{descriptor, POLLIN, 0}, {stop, POLLIN, 0}};
    while (true) {
        int ready = ::poll(watched, 2, -1);
        if (ready > 0) {
            return watched[1].revents == 0;
        }
        if (errno != EINTR) {
            return false;
        }
    }
}

class Connection {
public:
    Connection(int socket, LibraryLoader& loader) : socket_(socket), loader_(loader) {}

    // False when the host is asked to stop; true when the peer is done with it.
    bool serve(int stop) {
        std::vector<std::uint8_t> body;
        while (true) {
            if (!waitFor(socket_, stop)) {
                return false;
            }
            try {
                if (!protocol::readFrame(socket_, body)) {
                    return true;
                }
            } catch (const std::exception& error) {
                common::OutputDebugString(std::string("dropping the desktop: ") + error.what() +
                                          "\n");
                return true;
            }
            protocol::Reply reply = answer(body);
            if (!protocol::writeFrame(socket_, protocol::encodeReply(reply))) {
                return true;
            }
        }
    }

private:
    protocol::Reply answer(const std::vector<std::uint8_t>& body) {
        protocol::Request request;
        try {
            request = protocol::decodeRequest(body);
        } catch (const protocol::ProtocolError& error) {
            common::OutputDebugString(std::string("refusing a request: ") + error.what() + "\n");
            return protocol::Reply{common::E_INVALIDARG, 0, {}};
        }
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
    RegistryCalls registry_;
};

}  // namespace

void serve(int listener, int stop) {
    LibraryLoader loader(kMaxReplyData);
    while (waitFor(listener, stop)) {
        rapi::FileDescriptor socket(::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC));
        if (!socket.valid()) {
            continue;
        }
        Connection connection(socket.get(), loader);
        if (!connection.serve(stop)) {
            return;
        }
    }
}

}  // namespace device::host
