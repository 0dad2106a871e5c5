/*
 * Converts requests and replies to byte bodies and back, and moves such bodies as length-prefixed
 * frames over a stream socket. The encode functions fill a Writer and hand over its buffer; the
 * decode functions walk a Reader over the body in the same field order and then insist that
 * nothing is left over. writeFrame and readFrame know nothing of a body's content. They run on
 * loops that call send and recv without blocking and turn to await when the socket is not ready,
 * which is where the Wait's deadline and stop descriptor take effect. Nothing is remembered
 * between calls, so each frame has to be finished before the next one starts on the same socket.
 */
#include "platform/rapi/Protocol.h"

#include <poll.h>
#include <sys/socket.h>

#include <algorithm>
#include <cerrno>
#include <system_error>

namespace rapi::protocol {
namespace {

// These numbers travel on the wire, so changing one breaks every peer built with the old value.
// The fixed underlying type lets decodeRequest cast an arbitrary byte to this enum and sort out
// unknown ones in its default case.
enum class Operation : std::uint8_t {
    Hello = 1,
    Invoke = 2,
    RegOpenKey = 3,
    RegQueryValue = 4,
    RegCloseKey = 5,
};

// Bytes are read into the body in pieces of this size, so that a frame whose header claims
// a large size costs memory only as its bytes arrive.
constexpr std::size_t kReadChunk = 64 * 1024;

// Collects one message body in field order. It serves a single message: take() moves the buffer
// out.
class Writer {
public:
    void byte(std::uint8_t value) { out_.push_back(value); }
    void u32(std::uint32_t value) {
        // Lowest byte first, whatever the machine's own byte order: 0x01020304 is written as 04 03
        // 02 01.
        for (int shift = 0; shift < 32; shift += 8) {
            out_.push_back(static_cast<std::uint8_t>(value >> shift));
        }
    }
    void bytes(std::span<const std::uint8_t> data) {
        // Checked before the cast below, which would cut a size beyond 32 bits down to a wrong
        // length prefix.
        if (data.size() > kMaxFrameBytes) {
            throw ProtocolError("a field of " + std::to_string(data.size()) +
                                " bytes does not fit in a frame");
        }
        u32(static_cast<std::uint32_t>(data.size()));
        out_.insert(out_.end(), data.begin(), data.end());
    }
    // The length prefix counts bytes, not UTF-16 units: u"AB" becomes 04 00 00 00, then 41 00 42
    // 00. No terminator is added.
    void text(std::u16string_view value) {
        std::vector<std::uint8_t> data;
        data.reserve(value.size() * 2);
        for (char16_t unit : value) {
            data.push_back(static_cast<std::uint8_t>(unit));
            data.push_back(static_cast<std::uint8_t>(unit >> 8));
        }
        bytes(data);
    }
    void text(std::string_view value) {
        bytes({reinterpret_cast<const std::uint8_t*>(value.data()), value.size()});
    }
    std::vector<std::uint8_t> take() {
        // bytes() limits each field alone, but their sum can still be too large: two fields of 40
        // MiB each pass there, and the 80 MiB body is refused here.
        if (out_.size() > kMaxFrameBytes) {
            throw ProtocolError("a message of " + std::to_string(out_.size()) +
                                " bytes is over the frame limit");
        }
        return std::move(out_);
    }

private:
    std::vector<std::uint8_t> out_;
};

// Walks a body from front to back. It only borrows the bytes, and so do the spans that bytes()
// returns, so the body must outlive both; the text methods return copies.
class Reader {
public:
    explicit Reader(std::span<const std::uint8_t> body) : body_(body) {}

    std::uint8_t byte() { return take(1)[0]; }
    std::uint32_t u32() {
        auto data = take(4);
        // Each byte is widened before its shift, because a plain uint8_t would be promoted to
        // signed int and a top byte of 0x80 or more would not fit after the shift by 24.
        return static_cast<std::uint32_t>(data[0]) | static_cast<std::uint32_t>(data[1]) << 8 |
               static_cast<std::uint32_t>(data[2]) << 16 |
               static_cast<std::uint32_t>(data[3]) << 24;
    }
    std::span<const std::uint8_t> bytes() { return take(u32()); }
    // Units are copied as they come: surrogate pairs are not checked, and a terminator that was
    // sent stays in the string.
    std::u16string wideText() {
        auto data = bytes();
        if (data.size() % 2 != 0) {
            throw ProtocolError("a UTF-16 field has an odd byte count");
        }
        std::u16string text;
        text.reserve(data.size() / 2);
        for (std::size_t index = 0; index < data.size(); index += 2) {
            text.push_back(static_cast<char16_t>(data[index] | data[index + 1] << 8));
        }
        return text;
    }
    std::string narrowText() {
        auto data = bytes();
        return {data.begin(), data.end()};
    }
    bool atEnd() const { return position_ == body_.size(); }
    // Called after the last field, so that a body with extra bytes is refused instead of having
    // its tail silently ignored.
    void finish() const {
        if (position_ != body_.size()) {
            throw ProtocolError("a message has " + std::to_string(body_.size() - position_) +
                                " bytes after its last field");
        }
    }

private:
    std::span<const std::uint8_t> take(std::size_t count) {
        // position_ never passes the body's size, so this subtraction cannot wrap, whereas
        // position_ + count could where size_t has 32 bits. It also stops a false length prefix: a
        // field claiming 100 bytes with 10 left throws.
        if (count > body_.size() - position_) {
            throw ProtocolError("a message ends inside one of its fields");
        }
        auto part = body_.subspan(position_, count);
        position_ += count;
        return part;
    }

    std::span<const std::uint8_t> body_;
    std::size_t position_ = 0;
};

// Blocks until `socket` is ready for `events`, within what `wait` allows.
void await(int socket, short events, const Wait& wait) {
    while (true) {
        int timeout = -1;
        if (wait.deadline != std::chrono::steady_clock::time_point::max()) {
            // Rounded up, so that a remainder of 0.3 ms waits 1 ms instead of counting as expired.
            auto left = std::chrono::ceil<std::chrono::milliseconds>(
                wait.deadline - std::chrono::steady_clock::now());
            if (left.count() <= 0) {
                throw TimedOut("the peer did not complete a frame in time");
            }
            // The cap keeps the value within poll's int. It does not end the wait: after 60
            // seconds without an event the loop works out the time left again.
            timeout = static_cast<int>(std::min<long long>(left.count(), 60'000));
        }
        pollfd watched[2] = {{socket, events, 0}, {wait.stop, POLLIN, 0}};
        // Without a stop descriptor only the first entry is passed. An interrupted or timed-out
        // poll falls through the checks below and starts another round.
        int ready = ::poll(watched, wait.stop >= 0 ? 2 : 1, timeout);
        if (ready < 0 && errno != EINTR) {
            throw std::system_error(errno, std::generic_category(), "cannot wait for the peer");
        }
        // Looked at before the socket, so a stop wins when both are ready.
        if (ready > 0 && wait.stop >= 0 && watched[1].revents != 0) {
            throw Stopped("stopped while a frame was under way");
        }
        // Errors and hang-ups count as ready too; the caller's next recv or send then reports what
        // happened.
        if (ready > 0 && watched[0].revents != 0) {
            return;
        }
    }
}

// Reads exactly `count` bytes; answers how many arrived before the end of the stream.
std::size_t readFully(int socket, std::uint8_t* data, std::size_t count, const Wait& wait) {
    std::size_t done = 0;
    while (done < count) {
        // MSG_DONTWAIT keeps recv from blocking even on a blocking socket, so waiting is left to
        // await. As count - done is above zero here, a result of 0 means the end of the stream.
        ssize_t got = ::recv(socket, data + done, count - done, MSG_DONTWAIT);
        if (got == 0) {
            break;
        }
        if (got < 0) {
            if (errno == EINTR) {
                continue;
            }
            if (errno == EAGAIN || errno == EWOULDBLOCK) {
                await(socket, POLLIN, wait);
                continue;
            }
            throw std::system_error(errno, std::generic_category(), "cannot read from the peer");
        }
        done += static_cast<std::size_t>(got);
    }
    return done;
}

bool writeFully(int socket, const std::uint8_t* data, std::size_t count, const Wait& wait) {
    std::size_t done = 0;
    while (done < count) {
        ssize_t sent = ::send(socket, data + done, count - done, MSG_NOSIGNAL | MSG_DONTWAIT);
        if (sent < 0) {
            if (errno == EINTR) {
                continue;
            }
            if (errno == EAGAIN || errno == EWOULDBLOCK) {
                await(socket, POLLOUT, wait);
                continue;
            }
            // Other send errors are reported as a lost peer, not thrown. MSG_NOSIGNAL turns a
            // closed connection into such an error instead of a SIGPIPE that could end the
            // process.
            return false;
        }
        done += static_cast<std::size_t>(sent);
    }
    return true;
}

}  // namespace

std::vector<std::uint8_t> encodeRequest(const Request& request) {
    Writer writer;
    std::visit(
        [&writer](const auto& call) {
            using Call = std::decay_t<decltype(call)>;
            if constexpr (std::is_same_v<Call, Hello>) {
                writer.byte(static_cast<std::uint8_t>(Operation::Hello));
                writer.u32(call.version);
                // An empty secret is left out together with its length, giving a body of 5 bytes;
                // a 3-byte secret makes it 5 + 4 + 3 = 12.
                if (!call.secret.empty()) {
                    writer.bytes(call.secret);
                }
            } else if constexpr (std::is_same_v<Call, Invoke>) {
                writer.byte(static_cast<std::uint8_t>(Operation::Invoke));
                writer.text(std::u16string_view(call.library));
                writer.text(std::string_view(call.function));
                writer.bytes(call.input);
            } else if constexpr (std::is_same_v<Call, RegOpenKey>) {
                writer.byte(static_cast<std::uint8_t>(Operation::RegOpenKey));
                writer.u32(call.key);
                writer.text(std::u16string_view(call.subKey));
            } else if constexpr (std::is_same_v<Call, RegQueryValue>) {
                writer.byte(static_cast<std::uint8_t>(Operation::RegQueryValue));
                writer.u32(call.key);
                writer.text(std::u16string_view(call.name));
            } else {
                // Any alternative without a branch of its own lands here. A new Request type that
                // happens to have a `key` would compile and be sent as RegCloseKey, so give it a
                // branch above.
                writer.byte(static_cast<std::uint8_t>(Operation::RegCloseKey));
                writer.u32(call.key);
            }
        },
        request);
    return writer.take();
}

Request decodeRequest(std::span<const std::uint8_t> body) {
    Reader reader(body);
    Request request;
    // An empty body throws in byte(). The cases must read their fields in the order in which
    // encodeRequest writes them.
    switch (static_cast<Operation>(reader.byte())) {
        case Operation::Hello: {
            Hello hello{reader.u32(), {}};
            // The secret is optional and has no flag; leftover bytes after the version are what
            // announce it.
            if (!reader.atEnd()) {
                auto secret = reader.bytes();
                hello.secret.assign(secret.begin(), secret.end());
            }
            request = std::move(hello);
            break;
        }
        case Operation::Invoke: {
            Invoke call;
            call.library = reader.wideText();
            call.function = reader.narrowText();
            auto input = reader.bytes();
            call.input.assign(input.begin(), input.end());
            request = std::move(call);
            break;
        }
        case Operation::RegOpenKey: {
            RegOpenKey call;
            call.key = reader.u32();
            call.subKey = reader.wideText();
            request = std::move(call);
            break;
        }
        case Operation::RegQueryValue: {
            RegQueryValue call;
            call.key = reader.u32();
            call.name = reader.wideText();
            request = std::move(call);
            break;
        }
        case Operation::RegCloseKey:
            request = RegCloseKey{reader.u32()};
            break;
        default:
            throw ProtocolError("unknown operation " + std::to_string(body[0]));
    }
    reader.finish();
    return request;
}

std::vector<std::uint8_t> encodeReply(const Reply& reply) {
    Writer writer;
    // The signed status crosses as its 32-bit pattern and decodeReply casts it back, so -1 travels
    // as FF FF FF FF. A reply without data takes 12 bytes: status, word and a zero length.
    writer.u32(static_cast<std::uint32_t>(reply.status));
    writer.u32(reply.word);
    writer.bytes(reply.data);
    return writer.take();
}

Reply decodeReply(std::span<const std::uint8_t> body) {
    Reader reader(body);
    Reply reply;
    reply.status = static_cast<std::int32_t>(reader.u32());
    reply.word = reader.u32();
    auto data = reader.bytes();
    reply.data.assign(data.begin(), data.end());
    reader.finish();
    return reply;
}

bool writeFrame(int socket, std::span<const std::uint8_t> body, const Wait& wait) {
    if (body.size() > kMaxFrameBytes) {
        throw ProtocolError("a message of " + std::to_string(body.size()) +
                            " bytes is over the frame limit");
    }
    auto size = static_cast<std::uint32_t>(body.size());
    std::uint8_t header[4] = {static_cast<std::uint8_t>(size), static_cast<std::uint8_t>(size >> 8),
                              static_cast<std::uint8_t>(size >> 16),
                              static_cast<std::uint8_t>(size >> 24)};
    // Both parts share one deadline. An empty body sends just the header and still succeeds.
    return writeFully(socket, header, sizeof header, wait) &&
           writeFully(socket, body.data(), body.size(), wait);
}

bool readFrame(int socket, std::vector<std::uint8_t>& body, const Wait& wait) {
    std::uint8_t header[4];
    std::size_t got = readFully(socket, header, sizeof header, wait);
    // Ending between frames is a normal close, and `body` is left as it was. One to three header
    // bytes mean that a frame was cut off.
    if (got == 0) {
        return false;
    }
    if (got < sizeof header) {
        throw ProtocolError("the peer closed the connection inside a frame header");
    }
    std::uint32_t size =
        static_cast<std::uint32_t>(header[0]) | static_cast<std::uint32_t>(header[1]) << 8 |
        static_cast<std::uint32_t>(header[2]) << 16 | static_cast<std::uint32_t>(header[3]) << 24;
    // Refused before any of the body is read or stored.
    if (size > kMaxFrameBytes) {
        throw ProtocolError("a frame of " + std::to_string(size) + " bytes is over the limit of " +
                            std::to_string(kMaxFrameBytes));
    }
    body.clear();
    while (body.size() < size) {
        // A frame of 150000 bytes arrives in pieces of 65536, 65536 and 18928. A size of zero
        // skips the loop and gives an empty body.
        std::size_t piece = std::min<std::size_t>(kReadChunk, size - body.size());
        std::size_t start = body.size();
        body.resize(start + piece);
        std::size_t arrived = readFully(socket, body.data() + start, piece, wait);
        if (arrived < piece) {
            body.clear();
            throw ProtocolError("the peer closed the connection inside a frame");
        }
    }
    return true;
}

}  // namespace rapi::protocol
