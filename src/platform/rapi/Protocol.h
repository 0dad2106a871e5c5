#pragma once
// The wire protocol between the desktop's remote-call client and the handheld's host.
//
// Every message is one frame: a 4-byte little-endian body length, then the body. The
// first byte of a request body names the operation; a reply body has no operation byte.
// Integers are little-endian; "bytes" is a 4-byte length followed by that many bytes.
//
//   Hello          0x01  version:u32 [secret:bytes]
//   Invoke         0x02  library:bytes (UTF-16, terminator optional) function:bytes (UTF-8)
//                        input:bytes
//   RegOpenKey     0x03  key:u32 subKey:bytes (UTF-16)
//   RegQueryValue  0x04  key:u32 name:bytes (UTF-16)
//   RegCloseKey    0x05  key:u32
//
//   Reply                status:i32 word:u32 data:bytes
//
// What a reply's fields carry depends on the request: Hello answers the host's version in
// `word` (a host that refuses the caller answers E_ACCESSDENIED and closes the connection); Invoke the export's HRESULT and reply bytes; the registry calls a Win32 error code
// in `status`, the opened key in `word` (RegOpenKey) or the value's type in `word` and its
// data in `data` (RegQueryValue).
//
// Frames come from outside: a body over kMaxFrameBytes, a frame cut short, a field that runs
// past its body or an unknown operation is a ProtocolError. Reading never allocates more than
// the bytes that have actually arrived.
//
// Frame I/O can be bounded: a Wait gives a deadline for the whole frame and a descriptor
// that ends the wait early when it turns readable (a stop signal, a cancelled connect).

#include <chrono>
#include <cstdint>
#include <span>
#include <stdexcept>
#include <string>
#include <variant>
#include <vector>

namespace rapi::protocol {

inline constexpr std::uint32_t kVersion = 1;
inline constexpr std::uint32_t kMaxFrameBytes = 64u << 20;

class ProtocolError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};
// The frame did not pass before the Wait's deadline.
class TimedOut : public ProtocolError {
public:
    using ProtocolError::ProtocolError;
};
// The Wait's stop descriptor turned readable first.
class Stopped : public ProtocolError {
public:
    using ProtocolError::ProtocolError;
};

struct Wait {
    int stop = -1;  // none
    std::chrono::steady_clock::time_point deadline = std::chrono::steady_clock::time_point::max();

    static Wait within(std::chrono::milliseconds limit, int stop = -1) {
        return Wait{stop, std::chrono::steady_clock::now() + limit};
    }
};

// The secret, when there is one, proves that the caller may use a host that listens on TCP,
// where the peer's account cannot be told (see Secret.h).
struct Hello {
    std::uint32_t version = kVersion;
    std::vector<std::uint8_t> secret;
};
struct Invoke {
    std::u16string library;
    std::string function;
    std::vector<std::uint8_t> input;
};
struct RegOpenKey {
    std::uint32_t key = 0;
    std::u16string subKey;
};
struct RegQueryValue {
    std::uint32_t key = 0;
    std::u16string name;
};
struct RegCloseKey {
    std::uint32_t key = 0;
};
using Request = std::variant<Hello, Invoke, RegOpenKey, RegQueryValue, RegCloseKey>;

struct Reply {
    std::int32_t status = 0;
    std::uint32_t word = 0;
    std::vector<std::uint8_t> data;
};

// Bodies, without the length prefix.
std::vector<std::uint8_t> encodeRequest(const Request& request);
Request decodeRequest(std::span<const std::uint8_t> body);
std::vector<std::uint8_t> encodeReply(const Reply& reply);
Reply decodeReply(std::span<const std::uint8_t> body);

// Frame I/O on a connected stream socket. writeFrame answers false when the peer is gone
// (never raising SIGPIPE). readFrame answers false on a clean end of stream before the
// first byte of a frame; it throws ProtocolError for an oversized or cut-short frame, and
// std::system_error when the socket fails. Both throw TimedOut or Stopped as `wait` says;
// the frame is then incomplete and the connection unusable.
bool writeFrame(int socket, std::span<const std::uint8_t> body, const Wait& wait = {});
bool readFrame(int socket, std::vector<std::uint8_t>& body, const Wait& wait = {});

}  // namespace rapi::protocol
