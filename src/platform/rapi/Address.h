#pragma once
// The remote-call address: where the handheld's host listens and the desktop connects.
// Written "unix:PATH" or "tcp:HOST:PORT" ("tcp:[::1]:PORT" for an IPv6 host). Only a
// loopback host is accepted for TCP: the service has no login, so it must not be reachable
// from other machines.

#include <sys/socket.h>

#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "platform/rapi/FileDescriptor.h"

namespace rapi {

class AddressError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

struct Address {
    enum class Kind { Unix, Tcp };
    Kind kind = Kind::Unix;
    std::string path;  // Unix
    std::string host;  // TCP
    std::string port;  // TCP

    std::string toString() const;
};

// Throws AddressError for a malformed address or a TCP host that is not loopback.
Address parseAddress(std::string_view text);
// $DESKBRIDGE_DEVICE when set, else unix:$XDG_RUNTIME_DIR/deskbridge/device.sock, else
// unix:/tmp/deskbridge-UID/device.sock.
Address defaultAddress();

// One socket address that `address` stands for, as connect() and bind() take it.
struct Endpoint {
    int family = AF_UNIX;
    sockaddr_storage storage{};
    socklen_t length = 0;
};
// The endpoints of an address (a TCP host may resolve to several, all of them loopback).
std::vector<Endpoint> resolve(const Address& address);

// A listening socket. For a Unix address the folder is created with mode 0700 when missing
// (it must belong to this user when it exists), and the socket file gets mode 0600; a stale
// socket file left by a host that died is replaced, a live one is refused.
FileDescriptor listenOn(const Address& address);

}  // namespace rapi
