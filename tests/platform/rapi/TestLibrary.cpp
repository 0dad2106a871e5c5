// A device library for the remote-call tests: exports with the device library's shape
// whose behaviour the tests can predict.

#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <stdexcept>

#include "common/Status.h"
#include "platform/device/LocalHeap.h"
#include "platform/device/RemoteExports.h"

#define EXPORT extern "C" __attribute__((visibility("default")))

using common::HRESULT;

// Replies with the input, byte for byte.
EXPORT HRESULT Echo(std::uint32_t cbInput, std::uint8_t* pInput, std::uint32_t* pcbOutput,
                    std::uint8_t** ppOutput, void* /*pStream*/) {
    *pcbOutput = 0;
    *ppOutput = nullptr;
    if (cbInput == 0) {
        return common::S_FALSE;
    }
    auto* reply = static_cast<std::uint8_t*>(device::LocalAlloc(cbInput));
    if (reply == nullptr) {
        return common::E_OUTOFMEMORY;
    }
    std::memcpy(reply, pInput, cbInput);
    *ppOutput = reply;
    *pcbOutput = cbInput;
    return common::S_OK;
}

// Replies with the identifier -5 as a write function does.
EXPORT HRESULT WriteOid(std::uint32_t, std::uint8_t*, std::uint32_t* pcbOutput,
                        std::uint8_t** ppOutput, void*) {
    static const std::uint8_t oid[4] = {0xFB, 0xFF, 0xFF, 0xFF};
    *ppOutput = static_cast<std::uint8_t*>(device::LocalAlloc(sizeof oid));
    std::memcpy(*ppOutput, oid, sizeof oid);
    *pcbOutput = sizeof oid;
    return common::S_OK;
}

// Sleeps for the number of milliseconds in its four input bytes, then replies nothing. With
// RAPI_TEST_SLEEP_MARK set, it first writes that file.
EXPORT HRESULT Sleep(std::uint32_t cbInput, std::uint8_t* pInput, std::uint32_t* pcbOutput,
                     std::uint8_t** ppOutput, void*) {
    std::uint32_t milliseconds = 0;
    if (cbInput == sizeof milliseconds) {
        std::memcpy(&milliseconds, pInput, sizeof milliseconds);
    }
    // A test that must act while a call is under way waits for this mark, not for a while.
    if (const char* mark = std::getenv("RAPI_TEST_SLEEP_MARK")) {
        std::ofstream(mark) << milliseconds;
    }
    ::usleep(milliseconds * 1000);
    *pcbOutput = 0;
    *ppOutput = nullptr;
    return common::HRESULT_FROM_WIN32(common::ERROR_PATH_NOT_FOUND);
}

// Throws, as a library with a fault would: the host answers E_FAIL and stays up.
EXPORT HRESULT Throw(std::uint32_t, std::uint8_t*, std::uint32_t* pcbOutput,
                     std::uint8_t** ppOutput, void*) {
    *pcbOutput = 0;
    *ppOutput = nullptr;
    throw std::runtime_error("a fault in the library");
}

// Visible to a symbol lookup but not in the table: the host must not call them.
EXPORT HRESULT Unlisted(std::uint32_t, std::uint8_t*, std::uint32_t*, std::uint8_t**, void*) {
    return common::S_OK;
}
EXPORT const char NotAFunction[] = "data, not code";

CE_REMOTE_EXPORTS(CE_REMOTE_EXPORT(Echo) CE_REMOTE_EXPORT(WriteOid) CE_REMOTE_EXPORT(Sleep)
                      CE_REMOTE_EXPORT(Throw))
