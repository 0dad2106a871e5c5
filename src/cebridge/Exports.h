#pragma once
// The seventeen functions that the desktop calls on the handheld through the remote-call
// service. Each has the shape the host calls:
//     HRESULT Export(DWORD cbInput, BYTE* pInput, DWORD* pcbOutput, BYTE** ppOutput,
//                    void* pStream);
// The input is the desktop's UTF-16 text with its terminating zero, counted in cbInput, and
// stays the host's. A reply is allocated from the handheld's local heap, zero-filled and
// exactly as long as the reply; the host sends and releases it. The stream is ignored.

#include <cstdint>

#include "common/Status.h"

#define CEBRIDGE_EXPORT extern "C" __attribute__((visibility("default")))

namespace cebridge {
using DWORD = std::uint32_t;
using BYTE = std::uint8_t;
}  // namespace cebridge

#define CEBRIDGE_FUNCTION(name)                                                                 \
    CEBRIDGE_EXPORT common::HRESULT name(cebridge::DWORD cbInput, cebridge::BYTE* pInput,       \
                                         cebridge::DWORD* pcbOutput, cebridge::BYTE** ppOutput, \
                                         void* pStream)

CEBRIDGE_FUNCTION(ReadContactOidsList);
CEBRIDGE_FUNCTION(ReadContactByOid);
CEBRIDGE_FUNCTION(WriteContact);
CEBRIDGE_FUNCTION(DeleteContactByOid);

CEBRIDGE_FUNCTION(ReadTaskOidsList);
CEBRIDGE_FUNCTION(ReadTaskByOid);
CEBRIDGE_FUNCTION(WriteTask);
CEBRIDGE_FUNCTION(DeleteTaskByOid);

CEBRIDGE_FUNCTION(ReadAppOidsList);
CEBRIDGE_FUNCTION(ReadAppByOid);
CEBRIDGE_FUNCTION(WriteApp);
CEBRIDGE_FUNCTION(DeleteAppByOid);

CEBRIDGE_FUNCTION(SetNotesPath);
CEBRIDGE_FUNCTION(ReadNotesOidList);
CEBRIDGE_FUNCTION(ReadNoteByOid);
CEBRIDGE_FUNCTION(WriteNote);
CEBRIDGE_FUNCTION(DeleteNoteByOid);
