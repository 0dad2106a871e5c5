#pragma once
// Calls the remotely callable functions of the libraries installed on the handheld, as the
// remote-call host does for the desktop. A library is loaded on its first call and stays
// loaded while the loader lives; what it may be asked to run is the table it declares
// itself (platform/device/RemoteExports.h), read once when it is loaded.
//
// The input stays the loader's; the reply buffer comes from device::LocalAlloc and the
// loader releases it with device::LocalFree once it has copied it.

#include <cstdint>
#include <map>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "common/Status.h"
#include "platform/device/RemoteExports.h"

namespace device::host {

struct Invocation {
    common::HRESULT status = common::S_OK;
    std::vector<std::uint8_t> reply;
};

class LibraryLoader {
public:
    // Largest reply passed on; a longer one is dropped and the call answers E_OUTOFMEMORY.
    explicit LibraryLoader(std::size_t maxReplyBytes);
    ~LibraryLoader();
    LibraryLoader(const LibraryLoader&) = delete;
    LibraryLoader& operator=(const LibraryLoader&) = delete;

    // HRESULT_FROM_WIN32(ERROR_MOD_NOT_FOUND) for a library that is not installed, is gone
    // or does not load; HRESULT_FROM_WIN32(ERROR_PROC_NOT_FOUND) for a name that is not in
    // the library's table (any name, for a library without one); E_FAIL when the function
    // throws; otherwise the function's status and reply.
    Invocation invoke(std::u16string_view devicePath, const std::string& function,
                      std::span<const std::uint8_t> input);

private:
    struct Library {
        void* handle = nullptr;
        std::map<std::string, RemoteFunction, std::less<>> functions;
    };
    const Library* load(std::u16string_view devicePath);

    std::size_t maxReplyBytes_;
    std::map<std::string, Library> loaded_;  // by host file
};

}  // namespace device::host
