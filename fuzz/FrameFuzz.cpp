// Feeds arbitrary bytes to the remote-call service's frame reader and message decoders as
// they arrive on a connection. The first byte chooses the side: even, the handheld's host,
// which decodes requests; odd, the desktop, which decodes replies. The rest is the stream
// the peer sent, read frame by frame from one end of a socket pair until it ends. A frame
// or a message may be refused with ProtocolError; anything else is a fault, and so is a
// message that decodes but whose encoding does not decode back to itself: what one side
// accepts, the other side must be able to say. (A decoded message may encode shorter than
// the body it came from, as when an optional field arrives empty.)

#include <sys/socket.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <vector>

#include "platform/rapi/Protocol.h"

namespace {

namespace protocol = rapi::protocol;

// The whole stream is written before it is read, so it must fit the socket's buffer.
constexpr std::size_t kMaxStream = 64 * 1024;

std::vector<std::uint8_t> encodeDecoded(bool host, std::span<const std::uint8_t> body) {
    return host ? protocol::encodeRequest(protocol::decodeRequest(body))
                : protocol::encodeReply(protocol::decodeReply(body));
}

// What the encoder wrote must decode, and to the same message.
bool decodesToItself(bool host, const std::vector<std::uint8_t>& encoded) {
    try {
        return encodeDecoded(host, encoded) == encoded;
    } catch (const protocol::ProtocolError&) {
        return false;
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0 || size > kMaxStream) {
        return -1;
    }
    const bool host = data[0] % 2 == 0;
    int ends[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM, 0, ends) != 0) {
        std::abort();
    }
    const int buffer = static_cast<int>(kMaxStream) * 2;
    ::setsockopt(ends[1], SOL_SOCKET, SO_SNDBUF, &buffer, sizeof buffer);
    ::setsockopt(ends[0], SOL_SOCKET, SO_RCVBUF, &buffer, sizeof buffer);
    if (size > 1 && ::send(ends[1], data + 1, size - 1, MSG_NOSIGNAL) !=
                        static_cast<ssize_t>(size - 1)) {
        std::abort();
    }
    ::shutdown(ends[1], SHUT_WR);

    std::vector<std::uint8_t> body;
    try {
        while (protocol::readFrame(ends[0], body)) {
            std::vector<std::uint8_t> encoded;
            try {
                encoded = encodeDecoded(host, body);
            } catch (const protocol::ProtocolError&) {
                // A malformed message: the connection goes on to the next frame here, so that
                // one input reaches several decodes.
                continue;
            }
            if (encoded.size() > body.size() || !decodesToItself(host, encoded)) {
                std::abort();
            }
        }
    } catch (const protocol::ProtocolError&) {
        // A frame over the limit or cut short ends the connection.
    }
    ::close(ends[0]);
    ::close(ends[1]);
    return 0;
}
