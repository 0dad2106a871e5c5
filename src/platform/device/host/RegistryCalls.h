#pragma once
// The handheld's registry as the desktop reads it through the remote-call service: keys
// opened by one connection, named by small numbers, and values sent as the platform gives
// them (strings as UTF-16 with a terminator). Answers are Win32 error codes.
//
// What a connection can make the host hold is bounded: a key path is kept in its normal
// form (components joined by one backslash) and within the platform's limits (a name of at
// most 255 characters, at most 512 levels), else ERROR_INVALID_PARAMETER; at most 64 keys
// are open at once, else ERROR_TOO_MANY_OPEN_FILES.

#include <cstdint>
#include <map>
#include <string>

#include "platform/rapi/Protocol.h"
#include "platform/win/Registry.h"

namespace device::host {

class RegistryCalls {
public:
    rapi::protocol::Reply openKey(const rapi::protocol::RegOpenKey& call);
    rapi::protocol::Reply queryValue(const rapi::protocol::RegQueryValue& call);
    rapi::protocol::Reply closeKey(const rapi::protocol::RegCloseKey& call);

private:
    struct OpenKey {
        win::RootKey root;
        std::string path;
    };
    const OpenKey* find(std::uint32_t key) const;

    static constexpr std::size_t kMaxOpenKeys = 64;

    std::map<std::uint32_t, OpenKey> keys_;
    std::uint32_t nextKey_ = 1;
};

}  // namespace device::host
