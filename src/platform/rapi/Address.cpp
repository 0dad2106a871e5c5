/*
 * Turns address text into socket addresses and listening sockets, and keeps TCP to this machine.
 * parseAddress splits and checks the text, then runs it through unixEndpoint or resolve, so a bad
 * path or host fails there and not at first use. listenOn resolves again, since Address carries
 * only text, and for a Unix path readies the folder and clears a dead socket file before it binds.
 * Failures detected here are thrown as AddressError.
 */
#include "platform/rapi/Address.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "common/PrivateFolder.h"

namespace rapi {
namespace {

std::string errorText(int code) {
    return std::system_category().message(code);
}

bool isLoopback(const sockaddr* address) {
    if (address->sa_family == AF_INET) {
        auto* ipv4 = reinterpret_cast<const sockaddr_in*>(address);
        return (ntohl(ipv4->sin_addr.s_addr) >> 24) == 127;
    }
    if (address->sa_family == AF_INET6) {
        auto* ipv6 = reinterpret_cast<const sockaddr_in6*>(address);
        return IN6_IS_ADDR_LOOPBACK(&ipv6->sin6_addr);
    }
    return false;
}

Endpoint unixEndpoint(const std::string& path) {
    Endpoint endpoint;
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // A path as long as sun_path is refused too, because one byte must remain for the terminating
    // zero, which the zeroed structure supplies.
    if (path.empty() || path.size() >= sizeof address.sun_path) {
        throw AddressError("the socket path '" + path + "' is empty or longer than " +
                           std::to_string(sizeof address.sun_path - 1) + " bytes");
    }
    std::memcpy(address.sun_path, path.data(), path.size());
    std::memcpy(&endpoint.storage, &address, sizeof address);
    endpoint.family = AF_UNIX;
    // Counts the bytes before sun_path, the path and its zero, not the whole structure.
    endpoint.length = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + path.size() + 1);
    return endpoint;
}

// The socket's folder: made private when we create it; one that exists must be ours and
// closed to others, or anyone could put a socket of their own in its place.
void preparePrivateFolder(const std::filesystem::path& folder) {
    try {
        common::preparePrivateFolder(folder);
    } catch (const common::PrivateFolderError& error) {
        throw AddressError(error.what());
    }
}

// A socket file at `path` that no host answers on is removed; a live one is refused.
void removeStaleSocket(const Endpoint& endpoint, const std::string& path) {
    struct stat status {};
    // lstat does not follow links, so a symbolic link at the path is refused below as not a
    // socket, even if it points to one.
    if (::lstat(path.c_str(), &status) != 0) {
        return;
    }
    if (!S_ISSOCK(status.st_mode)) {
        throw AddressError(path + " exists and is not a socket");
    }
    FileDescriptor probe(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
    if (probe.valid() &&
        ::connect(probe.get(), reinterpret_cast<const sockaddr*>(&endpoint.storage),
                  endpoint.length) == 0) {
        throw AddressError("another host already listens on unix:" + path);
    }
    ::unlink(path.c_str());
}

}  // namespace

std::string Address::toString() const {
    if (kind == Kind::Unix) {
        return "unix:" + path;
    }
    // The host is stored without brackets, so a colon in it marks IPv6. Host ::1 with port 5000
    // gives tcp:[::1]:5000, which parseAddress can read back.
    bool ipv6 = host.find(':') != std::string::npos;
    return "tcp:" + (ipv6 ? "[" + host + "]" : host) + ":" + port;
}

Address parseAddress(std::string_view text) {
    Address address;
    if (text.starts_with("unix:")) {
        address.path = std::string(text.substr(5));
        if (address.path.empty() || address.path.front() != '/') {
            throw AddressError("the address '" + std::string(text) +
                               "' needs an absolute socket path");
        }
        // Called only for its length check; the endpoint is dropped.
        unixEndpoint(address.path);
        return address;
    }
    if (!text.starts_with("tcp:")) {
        throw AddressError("the address '" + std::string(text) +
                           "' is neither unix:PATH nor tcp:HOST:PORT");
    }
    std::string_view rest = text.substr(4);
    std::size_t colon = std::string_view::npos;
    if (rest.starts_with("[")) {
        std::size_t close = rest.find(']');
        // For [::1]:80 the bracket closes at index 4, so the host is the 3 characters from index 1
        // and colon becomes 5. If no port follows the bracket, colon stays npos and the text is
        // refused below.
        if (close != std::string_view::npos && close + 1 < rest.size() && rest[close + 1] == ':') {
            address.host = std::string(rest.substr(1, close - 1));
            colon = close + 1;
        }
    } else {
        colon = rest.rfind(':');
        if (colon != std::string_view::npos) {
            address.host = std::string(rest.substr(0, colon));
        }
    }
    if (colon == std::string_view::npos || address.host.empty()) {
        throw AddressError("the address '" + std::string(text) + "' is not tcp:HOST:PORT");
    }
    address.port = std::string(rest.substr(colon + 1));
    char* end = nullptr;
    long port = std::strtol(address.port.c_str(), &end, 10);
    // strtol stops at the first character it cannot use, so 80x leaves end on the x. A number too
    // large for long comes back as LONG_MAX and fails the range test.
    if (address.port.empty() || *end != '\0' || port < 1 || port > 65535) {
        throw AddressError("the address '" + std::string(text) + "' has no valid port");
    }
    address.kind = Address::Kind::Tcp;
    // Rewritten from the number, so 080 is stored as 80.
    address.port = std::to_string(port);
    // Called for its loopback check, with the result dropped. Kind and port must be set first,
    // because resolve reads both.
    resolve(address);
    return address;
}

Address defaultAddress() {
    // A variable that is set but empty counts as unset.
    if (const char* configured = std::getenv("DESKBRIDGE_DEVICE"); configured && *configured) {
        return parseAddress(configured);
    }
    Address address;
    address.path = (common::runtimeFolder() / "device.sock").string();
    return address;
}

std::vector<Endpoint> resolve(const Address& address) {
    if (address.kind == Address::Kind::Unix) {
        return {unixEndpoint(address.path)};
    }
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    // The port is always digits here, so no service name lookup is needed.
    hints.ai_flags = AI_NUMERICSERV;
    addrinfo* found = nullptr;
    if (int error = ::getaddrinfo(address.host.c_str(), address.port.c_str(), &hints, &found);
        error != 0) {
        throw AddressError("cannot resolve the host '" + address.host +
                           "': " + ::gai_strerror(error));
    }
    std::vector<Endpoint> endpoints;
    // One foreign address refuses the whole host, even beside loopback ones. The loop only notes
    // it, so that the list is freed before the throw.
    bool foreign = false;
    for (addrinfo* entry = found; entry != nullptr; entry = entry->ai_next) {
        if (!isLoopback(entry->ai_addr)) {
            foreign = true;
            continue;
        }
        Endpoint endpoint;
        endpoint.family = entry->ai_family;
        std::memcpy(&endpoint.storage, entry->ai_addr, entry->ai_addrlen);
        endpoint.length = entry->ai_addrlen;
        endpoints.push_back(endpoint);
    }
    ::freeaddrinfo(found);
    if (foreign || endpoints.empty()) {
        throw AddressError("the host '" + address.host +
                           "' is not a loopback address; the remote-call service only "
                           "accepts connections from this machine");
    }
    return endpoints;
}

FileDescriptor listenOn(const Address& address) {
    // resolve throws rather than return an empty list, so front() is valid. When a host has
    // several endpoints, only the first is listened on.
    Endpoint endpoint = resolve(address).front();
    if (address.kind == Address::Kind::Unix) {
        preparePrivateFolder(std::filesystem::path(address.path).parent_path());
        removeStaleSocket(endpoint, address.path);
    }
    FileDescriptor socket(::socket(endpoint.family, SOCK_STREAM | SOCK_CLOEXEC, 0));
    if (!socket.valid()) {
        throw AddressError("cannot create a socket: " + errorText(errno));
    }
    if (address.kind == Address::Kind::Tcp) {
        // Lets a restarted host bind its port while old connections linger in TIME_WAIT.
        int on = 1;
        ::setsockopt(socket.get(), SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    }
    // The socket file is born private, not made private after others could have reached it.
    mode_t previous = ::umask(0177);
    int bound =
        ::bind(socket.get(), reinterpret_cast<const sockaddr*>(&endpoint.storage), endpoint.length);
    // Saved at once, so that no later call can change the reason reported.
    int bindError = errno;
    ::umask(previous);
    if (bound != 0) {
        throw AddressError("cannot listen on " + address.toString() + ": " + errorText(bindError));
    }
    if (::listen(socket.get(), 4) != 0) {
        throw AddressError("cannot listen on " + address.toString() + ": " + errorText(errno));
    }
    return socket;
}

}  // namespace rapi
