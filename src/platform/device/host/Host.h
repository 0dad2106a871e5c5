#pragma once
// The handheld's remote-call host: answers the desktop's calls (invoke a function that an
// installed library declares callable, read the registry) over the protocol of
// platform/rapi/Protocol.h.

#include <chrono>
#include <cstdint>
#include <vector>

namespace device::host {

struct HostLimits {
    // A frame that has begun to arrive must be complete, and a reply must be taken by the
    // desktop, within this; a desktop that stalls longer is dropped.
    std::chrono::milliseconds frame{10'000};
    // A desktop that is idle between calls keeps the host for as long as it likes, unless
    // another desktop is waiting: then it is dropped after this long.
    std::chrono::milliseconds idleYield{2'000};
    // When not empty, a connection is served only after a greeting that carries this secret
    // (a host on TCP); when empty, only a peer of this process's own account is served (a
    // Unix socket).
    std::vector<std::uint8_t> secret;
};

// Serves connections accepted on `listener`, one at a time and one call at a time, until the
// descriptor `stop` turns readable; a call under way is finished first, and no desktop can
// delay the stop beyond that. A peer that sends garbage, stalls or goes away loses its
// connection, never the host. The handheld must be initialised.
void serve(int listener, int stop, const HostLimits& limits = {});

}  // namespace device::host
