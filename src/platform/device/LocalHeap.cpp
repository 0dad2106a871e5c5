#include "platform/device/LocalHeap.h"

#include <algorithm>
#include <cstdlib>

namespace device {

void* LocalAlloc(std::size_t bytes) {
    // calloc may answer null for 0 bytes, which callers would take for exhaustion.
    return std::calloc(std::max<std::size_t>(bytes, 1), 1);
}

void LocalFree(void* block) {
    std::free(block);
}

}  // namespace device
