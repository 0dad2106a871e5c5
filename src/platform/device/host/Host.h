#pragma once
// The handheld's remote-call host: answers the desktop's calls (invoke an export of an
// installed library, read the registry) over the protocol of platform/rapi/Protocol.h.

namespace device::host {

// Serves connections accepted on `listener`, one at a time and one call at a time, until the
// descriptor `stop` turns readable; a call under way is finished first. A peer that sends
// garbage or goes away loses its connection, never the host. The handheld must be
// initialised.
void serve(int listener, int stop);

}  // namespace device::host
