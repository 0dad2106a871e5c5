#pragma once
// The handheld's local heap, from which the device library allocates the reply buffers
// that the remote-call host sends and then releases.

#include <cstddef>

namespace device {

// A zero-filled block of `bytes` bytes (a block of 0 bytes is a valid, distinct block);
// null when memory is exhausted.
void* LocalAlloc(std::size_t bytes);
// Releases a block from LocalAlloc; null is ignored.
void LocalFree(void* block);

}  // namespace device
