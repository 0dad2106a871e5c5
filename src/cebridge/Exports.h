#pragma once
// The functions that the desktop calls on the handheld through the remote-call service: the
// seventeen that every handheld's library has, the four batch reads that answer many
// items of a kind in one call, and the three batch writes that store many records of a kind
// in one call and one store transaction (a desktop falls back to the single calls on a
// handheld whose library does not have them). Each has the shape the host calls:
//     HRESULT Export(DWORD cbInput, BYTE* pInput, DWORD* pcbOutput, BYTE** ppOutput,
//                    void* pStream);
// The input is the desktop's UTF-16 text with its terminating zero, counted in cbInput, and
// stays the host's. A reply is allocated from the handheld's local heap, zero-filled and
// exactly as long as the reply; the host sends and releases it. The stream is ignored.

#include <cstdint>

#include "common/ExportNames.h"
#include "common/Status.h"

#define CEBRIDGE_EXPORT extern "C" __attribute__((visibility("default")))

namespace cebridge {
using DWORD = std::uint32_t;
using BYTE = std::uint8_t;
}  // namespace cebridge

#define CEBRIDGE_SIGNATURE(name)                                                           \
    common::HRESULT name(cebridge::DWORD cbInput, cebridge::BYTE* pInput,                   \
                         cebridge::DWORD* pcbOutput, cebridge::BYTE** ppOutput, void* pStream)

namespace cebridge {
using ExportBody = common::HRESULT (*)(DWORD cbInput, BYTE* pInput, DWORD* pcbOutput,
                                       BYTE** ppOutput, void* pStream);
// Runs an export's body so that nothing it throws leaves the library: a body that throws
// answers E_FAIL with no reply (what it had allocated is released), and the host's process
// is never ended by a fault of one call.
common::HRESULT guardExport(const char* name, ExportBody body, DWORD cbInput, BYTE* pInput,
                            DWORD* pcbOutput, BYTE** ppOutput, void* pStream) noexcept;
}  // namespace cebridge

// Defines an export: the body that follows runs inside guardExport.
#define CEBRIDGE_FUNCTION(name)                                                               \
    static CEBRIDGE_SIGNATURE(name##Body);                                                    \
    CEBRIDGE_EXPORT CEBRIDGE_SIGNATURE(name) {                                                \
        return cebridge::guardExport(#name, &name##Body, cbInput, pInput, pcbOutput, ppOutput, \
                                     pStream);                                                \
    }                                                                                         \
    static CEBRIDGE_SIGNATURE(name##Body)

// Every export, from the one list the desktop calls them by (common/ExportNames.h).
#define CEBRIDGE_DECLARE(name) CEBRIDGE_EXPORT CEBRIDGE_SIGNATURE(name);
CEBRIDGE_EXPORT_NAMES(CEBRIDGE_DECLARE)
#undef CEBRIDGE_DECLARE
