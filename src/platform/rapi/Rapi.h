#pragma once
// The desktop's side of the remote-call service: connect to the handheld, invoke an export
// of a library on it, read its registry. The calls have the shape of the handheld vendor's
// remote API, so that the device link reads as it would on the original platform; they
// reach the host at the remote-call address (see Address.h) over the protocol of
// Protocol.h. One connection per process, used by one call at a time.
//
// Statuses: CeRapiInvoke answers an HRESULT, the registry calls a Win32 error code.
//  - a call before CeRapiInitEx has connected: E_FAIL (registry: ERROR_NOT_READY);
//  - the connection lost before or during a call: HRESULT_FROM_WIN32(
//    RPC_S_SERVER_UNAVAILABLE) (registry: RPC_S_SERVER_UNAVAILABLE), at once; the connection
//    then stays down until CeRapiUninit and a new CeRapiInitEx;
//  - no answer within the call's time limit ($DESKBRIDGE_DEVICE_TIMEOUT seconds, default
//    60): HRESULT_FROM_WIN32(ERROR_TIMEOUT) (registry: ERROR_TIMEOUT); the connection is then
//    dropped as when it is lost;
//  - the library missing or not installed on the handheld: HRESULT_FROM_WIN32(126); a
//    function the library does not declare callable: HRESULT_FROM_WIN32(127).
//
// A host on TCP serves only a desktop that greets it with its secret (Secret.h); a refused
// desktop's connect ends with HRESULT_FROM_WIN32(ERROR_ACCESS_DENIED).

#include <cstdint>

#include "common/Status.h"

namespace rapi {

using common::HRESULT;
using DWORD = std::uint32_t;
using LONG = std::int32_t;
using BYTE = std::uint8_t;
// An event the caller can wait on: a file descriptor that turns readable when signalled.
using HANDLE = int;
// A registry key on the handheld: one of the predefined roots or a key that CeRegOpenKeyEx
// opened.
using HKEY = std::uint32_t;

inline constexpr HKEY HKEY_CURRENT_USER = 0x80000001u;
inline constexpr HKEY HKEY_LOCAL_MACHINE = 0x80000002u;

inline constexpr DWORD REG_SZ = 1;
inline constexpr DWORD REG_BINARY = 3;
inline constexpr DWORD REG_DWORD = 4;

// The registry calls answer with a LONG; these are the codes they give, in that type.
inline constexpr LONG ERROR_SUCCESS = common::ERROR_SUCCESS;
inline constexpr LONG ERROR_INVALID_HANDLE = common::ERROR_INVALID_HANDLE;
inline constexpr LONG ERROR_NOT_READY = common::ERROR_NOT_READY;
inline constexpr LONG ERROR_MORE_DATA = common::ERROR_MORE_DATA;
inline constexpr LONG ERROR_REGISTRY_CORRUPT = common::ERROR_REGISTRY_CORRUPT;
inline constexpr LONG RPC_S_SERVER_UNAVAILABLE = common::RPC_S_SERVER_UNAVAILABLE;

inline constexpr DWORD WAIT_OBJECT_0 = 0;
inline constexpr DWORD WAIT_TIMEOUT = 258;
inline constexpr DWORD WAIT_FAILED = 0xFFFFFFFFu;

// cbSize must be sizeof(RAPIINIT), 12. CeRapiInitEx fills in the event; hrRapiInit is set
// before the event is signalled and may be read only after that.
struct RAPIINIT {
    DWORD cbSize;
    HANDLE heRapiInit;
    HRESULT hrRapiInit;
};
static_assert(sizeof(RAPIINIT) == 12);

// Starts connecting in the background to the address that defaultAddress() names and
// answers at once: S_OK when the attempt started, E_INVALIDARG for a bad record, E_FAIL
// when a connection exists already, the address is unusable or the attempt cannot start;
// the event is then not signalled.
// The event is signalled when the attempt ends; hrRapiInit is then S_OK, or the failure
// (the connect error as HRESULT_FROM_WIN32, E_FAIL when the host did not answer properly).
// The record must stay alive until the event is signalled or CeRapiUninit returns.
HRESULT CeRapiInitEx(RAPIINIT* init);
// Ends the connection or the attempt in progress and releases the event. Always S_OK.
HRESULT CeRapiUninit();

// WAIT_OBJECT_0 when the event is signalled within `milliseconds`, else WAIT_TIMEOUT.
DWORD WaitForSingleObject(HANDLE event, DWORD milliseconds);

// Calls `functionName` of the library at `dllPath` on the handheld. The input stays the
// caller's. On return *ppOutput is a buffer of *pcbOutput bytes that the caller releases
// with CeRapiFreeBuffer, or null when the reply is empty. The stream mode is not offered:
// `stream` must be null.
HRESULT CeRapiInvoke(const char16_t* dllPath, const char16_t* functionName, DWORD cbInput,
                     const BYTE* pInput, DWORD* pcbOutput, BYTE** ppOutput, void* stream,
                     DWORD reserved);
void CeRapiFreeBuffer(void* buffer);

LONG CeRegOpenKeyEx(HKEY hKey, const char16_t* subKey, DWORD options, DWORD samDesired,
                    HKEY* result);
// Strings arrive as UTF-16 with a terminator. When `data` is null the value's size is put in
// *cbData; when *cbData is smaller than the value, ERROR_MORE_DATA and *cbData is the size
// needed, the buffer untouched.
LONG CeRegQueryValueEx(HKEY hKey, const char16_t* valueName, DWORD* reserved, DWORD* type,
                       BYTE* data, DWORD* cbData);
LONG CeRegCloseKey(HKEY hKey);

}  // namespace rapi
