/*
 * Tests the wire format at two levels: request and reply bodies, encoded and decoded in memory,
 * and frames, which put a four-byte little-endian length before a body. The frame tests send from
 * the far end of a local socket pair and read at the near end, so they can cut, stall or close the
 * stream at a chosen byte. A stream that ends between frames is an ordinary false, while broken
 * data, a passed deadline and a requested stop each have their own exception.
 */
#include <gtest/gtest.h>
#include <sys/socket.h>

#include <chrono>
#include <thread>

#include "platform/rapi/FileDescriptor.h"
#include "platform/rapi/Protocol.h"

namespace {

using namespace rapi::protocol;

// Two connected stream sockets in one process, each closed by its owner. Resetting one end plays a
// peer that hangs up; what it sent before stays readable at the other end.
struct SocketPair {
    SocketPair() {
        int ends[2];
        EXPECT_EQ(::socketpair(AF_UNIX, SOCK_STREAM, 0, ends), 0);
        near.reset(ends[0]);
        far.reset(ends[1]);
    }
    rapi::FileDescriptor near;
    rapi::FileDescriptor far;
};

// Builds only the length, lowest byte first, so a test can claim a size without sending that much:
// 60 MiB is 0x03C00000 and becomes 00 00 C0 03.
std::vector<std::uint8_t> header(std::uint32_t size) {
    return {static_cast<std::uint8_t>(size), static_cast<std::uint8_t>(size >> 8),
            static_cast<std::uint8_t>(size >> 16), static_cast<std::uint8_t>(size >> 24)};
}

// Expects a single send to take all the bytes, so it suits short pieces only. It returns void
// because the ASSERT macros require that.
void sendRaw(int socket, const std::vector<std::uint8_t>& bytes) {
    ASSERT_EQ(::send(socket, bytes.data(), bytes.size(), MSG_NOSIGNAL),
              static_cast<ssize_t>(bytes.size()));
}

TEST(Protocol, RequestsSurviveTheRoundTrip) {
    std::vector<Request> requests = {
        Hello{7, {}},
        Hello{1, {'k', 'e', 'y'}},
        Invoke{u"\\SDMMC\\cebridge.dll", "ReadNoteByOid", {0x31, 0x00, 0x00, 0x00}},
        Invoke{u"", "", {}},
        RegOpenKey{0x80000002u, u"Ident"},
        RegQueryValue{42, u"Name"},
        RegCloseKey{42},
    };
    for (const Request& request : requests) {
        Request decoded = decodeRequest(encodeRequest(request));
        // Equal encodings show that decoding lost nothing that was encoded, but a field the
        // encoder left out would go unnoticed. That is why fields of two requests are also
        // compared directly below.
        EXPECT_EQ(encodeRequest(decoded), encodeRequest(request));
        EXPECT_EQ(decoded.index(), request.index());
    }
    EXPECT_EQ(std::get<Hello>(decodeRequest(encodeRequest(requests[1]))).secret,
              (std::vector<std::uint8_t>{'k', 'e', 'y'}));
    auto invoke = std::get<Invoke>(decodeRequest(encodeRequest(requests[2])));
    EXPECT_EQ(invoke.library, u"\\SDMMC\\cebridge.dll");
    EXPECT_EQ(invoke.function, "ReadNoteByOid");
    EXPECT_EQ(invoke.input, (std::vector<std::uint8_t>{0x31, 0x00, 0x00, 0x00}));
}

TEST(Protocol, ReplySurvivesTheRoundTrip) {
    // The code has its top bit set, so as a signed status it is negative, -2147024770, and must
    // come back with that sign.
    Reply reply{static_cast<std::int32_t>(0x8007007Eu), 3, {1, 2, 3}};
    Reply decoded = decodeReply(encodeReply(reply));
    EXPECT_EQ(decoded.status, reply.status);
    EXPECT_EQ(decoded.word, 3u);
    EXPECT_EQ(decoded.data, reply.data);
}

TEST(Protocol, MalformedBodiesAreRefused) {
    std::vector<std::uint8_t> invoke =
        encodeRequest(Invoke{u"\\SDMMC\\cebridge.dll", "Echo", {1, 2, 3}});
    // Every cut-short body, so that no field is read past its message.
    for (std::size_t length = 0; length < invoke.size(); ++length) {
        std::span<const std::uint8_t> prefix(invoke.data(), length);
        EXPECT_THROW(decodeRequest(prefix), ProtocolError) << "length " << length;
    }
    // Left-over bytes are an error too: a body has to be used up exactly.
    std::vector<std::uint8_t> trailing = invoke;
    trailing.push_back(0);
    EXPECT_THROW(decodeRequest(trailing), ProtocolError);

    std::vector<std::uint8_t> unknown = {0x7F, 0, 0, 0, 0};
    EXPECT_THROW(decodeRequest(unknown), ProtocolError);

    // A field claiming far more bytes than the body holds.
    std::vector<std::uint8_t> liar = {0x03, 1, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF, 'A', 0};
    EXPECT_THROW(decodeRequest(liar), ProtocolError);

    // The length of 3 matches the bytes that follow, so only the odd count is wrong: UTF-16 takes
    // two bytes a unit, and 'B' is half of one.
    std::vector<std::uint8_t> oddText = {0x03, 1, 0, 0, 0, 3, 0, 0, 0, 'A', 0, 'B'};
    EXPECT_THROW(decodeRequest(oddText), ProtocolError);

    std::vector<std::uint8_t> reply = encodeReply(Reply{0, 0, {9, 9}});
    reply.pop_back();
    EXPECT_THROW(decodeReply(reply), ProtocolError);
}

TEST(Protocol, FramesArriveWholeThroughPartialReads) {
    SocketPair pair;
    std::vector<std::uint8_t> body(3 * 1024 * 1024 + 17);
    for (std::size_t index = 0; index < body.size(); ++index) {
        body[index] = static_cast<std::uint8_t>(index * 31);
    }
    // The header alone first, then the body in odd pieces, so that the reader meets pauses
    // mid-frame.
    sendRaw(pair.far.get(), header(static_cast<std::uint32_t>(body.size())));
    // The body is larger than the socket's buffers, so sending it needs a thread of its own:
    // without a reader at work, send would block for good. Pieces of at most 4099 bytes keep the
    // joins off round block boundaries.
    std::thread bodyWriter([&] {
        std::size_t sent = 0;
        while (sent < body.size()) {
            ssize_t done = ::send(pair.far.get(), body.data() + sent,
                                  std::min<std::size_t>(4099, body.size() - sent), MSG_NOSIGNAL);
            ASSERT_GT(done, 0);
            sent += static_cast<std::size_t>(done);
        }
    });
    std::vector<std::uint8_t> received;
    ASSERT_TRUE(readFrame(pair.near.get(), received));
    bodyWriter.join();
    EXPECT_EQ(received, body);
}

TEST(Protocol, EndOfStreamBetweenFramesIsNoError) {
    SocketPair pair;
    ASSERT_TRUE(writeFrame(pair.far.get(), std::vector<std::uint8_t>{5, 6}));
    // Closing does not discard the frame already sent, so the first read still succeeds and only
    // the second meets the end.
    pair.far.reset();
    std::vector<std::uint8_t> received;
    ASSERT_TRUE(readFrame(pair.near.get(), received));
    EXPECT_EQ(received, (std::vector<std::uint8_t>{5, 6}));
    EXPECT_FALSE(readFrame(pair.near.get(), received));
}

TEST(Protocol, BrokenFramesAreRefused) {
    struct Case {
        const char* what;
        std::vector<std::uint8_t> bytes;
    };
    // Three bytes follow a claim of 60 MiB. A reader that reserved the claimed size at once would
    // hold 62914560 bytes and break the capacity bound of 1048576 below.
    std::vector<std::uint8_t> claimsSixtyMiB = header(60u << 20);
    claimsSixtyMiB.insert(claimsSixtyMiB.end(), {1, 2, 3});
    std::vector<Case> cases = {
        {"over the limit", header(kMaxFrameBytes + 1)},
        {"largest claim", header(0xFFFFFFFFu)},
        {"cut inside the header", {4, 0}},
        {"cut inside a large body", claimsSixtyMiB},
    };
    for (const Case& broken : cases) {
        SocketPair pair;
        sendRaw(pair.far.get(), broken.bytes);
        // Without this close, the reader of a cut frame would wait for the rest and not meet the
        // end of the stream.
        pair.far.reset();
        std::vector<std::uint8_t> received;
        EXPECT_THROW(readFrame(pair.near.get(), received), ProtocolError) << broken.what;
        // Only what arrived was ever held, never the claimed size.
        EXPECT_LT(received.capacity(), 1u << 20) << broken.what;
    }
}

TEST(Protocol, WritingAnOversizedFrameIsRefusedAndAVanishedPeerIsReported) {
    SocketPair pair;
    std::vector<std::uint8_t> huge(kMaxFrameBytes + 1);
    // A body over the limit is the caller's mistake and throws, while a peer that has gone is a
    // normal event and returns false.
    EXPECT_THROW(writeFrame(pair.far.get(), huge), ProtocolError);
    pair.near.reset();
    // No SIGPIPE: the test process would die of it.
    EXPECT_FALSE(writeFrame(pair.far.get(), std::vector<std::uint8_t>(1000)));
}

TEST(Protocol, StalledFramesEndAtTheDeadlineOrTheStop) {
    using namespace std::chrono_literals;
    // Half a frame, then nothing: the reader gives up at its deadline, not before.
    {
        SocketPair pair;
        // The header promises 8 bytes and 2 arrive. The far end stays open, so the reader cannot
        // take this for the end of the stream.
        sendRaw(pair.far.get(), {8, 0, 0, 0, 1, 2});
        std::vector<std::uint8_t> received;
        auto started = std::chrono::steady_clock::now();
        EXPECT_THROW(readFrame(pair.near.get(), received, Wait::within(200ms)), TimedOut);
        EXPECT_GE(std::chrono::steady_clock::now() - started, 200ms);
    }
    // A peer that never reads: the writer gives up when the socket's buffers are full.
    {
        SocketPair pair;
        // 8 MiB is meant to exceed what the socket's buffers take in while nobody reads, so the
        // write has to stall partway.
        std::vector<std::uint8_t> large(8u << 20);
        EXPECT_THROW(writeFrame(pair.far.get(), large, Wait::within(200ms)), TimedOut);
    }
    // The stop descriptor ends either wait at once, with no deadline at all.
    {
        SocketPair pair;
        SocketPair stop;
        // One byte makes the stop descriptor readable. Both waits below end on this same byte, so
        // neither may consume it.
        sendRaw(stop.far.get(), {1});
        sendRaw(pair.far.get(), {8, 0});
        std::vector<std::uint8_t> received;
        EXPECT_THROW(readFrame(pair.near.get(), received, Wait{stop.near.get()}), Stopped);
        std::vector<std::uint8_t> large(8u << 20);
        EXPECT_THROW(writeFrame(pair.far.get(), large, Wait{stop.near.get()}), Stopped);
    }
}

}  // namespace
