#pragma once
// What a library installed on the handheld offers the remote-call host: the table of the
// functions the desktop may call, by name. The host calls nothing else.
//
// A symbol lookup by name is not enough to decide what may be called: it also finds the
// library's dependencies (the C library, the C++ runtime, the database engine) and the
// library's own data objects, and the host would call whatever it found with an export's
// arguments. So a library names its callable functions itself, in one table answered by
// the one function CeRemoteExports, and the host looks up nothing else:
//
//     CE_REMOTE_EXPORTS(CE_REMOTE_EXPORT(ReadTaskOidsList) CE_REMOTE_EXPORT(WriteTask))
//
// A library without the table loads, but none of its functions can be called.

#include <cstddef>
#include <cstdint>

#include "common/Status.h"

namespace device {

// The shape of every remotely callable function. The input stays the host's; a reply is
// allocated with device::LocalAlloc and released by the host after it has sent it.
using RemoteFunction = common::HRESULT (*)(std::uint32_t cbInput, std::uint8_t* pInput,
                                           std::uint32_t* pcbOutput, std::uint8_t** ppOutput,
                                           void* pStream);

struct RemoteExport {
    const char* name;
    RemoteFunction function;
};

// The table ends with an entry whose name is null.
using RemoteExportsFunction = const RemoteExport* (*)();
inline constexpr const char* kRemoteExportsSymbol = "CeRemoteExports";

// The largest reply the host can pass on to the desktop (a reply frame's limit less its
// own fields). A library refuses to store what it could not send back within it.
inline constexpr std::size_t kMaxRemoteReplyBytes = (64u << 20) - 12;

}  // namespace device

#define CE_REMOTE_EXPORT(function) ::device::RemoteExport{#function, &function},

#define CE_REMOTE_EXPORTS(...)                                                              \
    extern "C" __attribute__((visibility("default"))) const ::device::RemoteExport*          \
    CeRemoteExports() {                                                                     \
        static const ::device::RemoteExport table[] = {__VA_ARGS__{nullptr, nullptr}};   \
        return table;                                                                       \
    }
