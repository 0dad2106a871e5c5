/*
 * Answers requests to open, query and close registry keys for a remote caller. An open key is only
 * a root and a normalized path stored under a number; no registry object is kept between calls, so
 * a query opens the key again by that path. The two predefined roots resolve without being opened
 * and take no slot in the table. Refusals are replies carrying an error code, and standard
 * exceptions thrown during registry access are turned into one too.
 */
#include "platform/device/host/RegistryCalls.h"

#include <algorithm>
#include <exception>
#include <optional>

#include "common/DebugOutput.h"
#include "common/Utf.h"
#include "common/Wire.h"
#include "platform/device/Device.h"
#include "platform/rapi/Rapi.h"

namespace device::host {
namespace {

using rapi::protocol::Reply;

// A reply with a code and nothing else; closeKey uses it for success as well.
Reply failure(rapi::LONG code) {
    return Reply{code, 0, {}};
}

// A broken hive must not end the host: the caller learns that the registry is unusable.
template <typename Action>
Reply guarded(Action action) {
    try {
        return action();
    } catch (const std::exception& error) {
        common::OutputDebugString(std::string("registry call failed: ") + error.what() + "\n");
        return failure(rapi::ERROR_REGISTRY_CORRUPT);
    }
}

constexpr std::size_t kMaxKeyName = 255;
constexpr std::size_t kMaxKeyDepth = 512;

// Texts end at their first zero character, as the platform reads them.
std::string keyText(const std::u16string& text) {
    return common::utf16ToUtf8(std::u16string_view(text.c_str()));
}

// `subKey` below `parent`, with empty components dropped (repeated backslashes count as
// one); none when a name or the depth is over the platform's limits.
std::optional<std::string> joinKeyPath(const std::string& parent, const std::u16string& subKey) {
    std::u16string_view rest(subKey.c_str());
    // Counting backslashes works because stored paths are already normalized: a parent of two
    // components has one backslash and depth 2, and a root, whose path is empty, has depth 0.
    std::size_t depth = parent.empty() ? 0 : 1 + std::count(parent.begin(), parent.end(), '\\');
    std::string path = parent;
    while (!rest.empty()) {
        std::size_t end = std::min(rest.find(u'\\'), rest.size());
        std::u16string_view name = rest.substr(0, end);
        // The last component has no backslash after it, so the step past the separator is capped
        // at what is left. With two backslashes between A and B, the rounds see "A", an empty name
        // that is skipped, and "B".
        rest.remove_prefix(std::min(end + 1, rest.size()));
        if (name.empty()) {
            continue;
        }
        // The length is counted in UTF-16 units, before conversion. The depth includes the
        // parent's levels, so a long path cannot be built up by opening keys step by step.
        if (name.size() > kMaxKeyName || ++depth > kMaxKeyDepth) {
            return std::nullopt;
        }
        path += path.empty() ? "" : "\\";
        path += common::utf16ToUtf8(name);
    }
    return path;
}

}  // namespace

const RegistryCalls::OpenKey* RegistryCalls::find(std::uint32_t key) const {
    // Static, so that callers get a pointer that stays valid, as they do for entries of the map.
    static const OpenKey localMachine{win::RootKey::LocalMachine, ""};
    static const OpenKey currentUser{win::RootKey::CurrentUser, ""};
    if (key == rapi::HKEY_LOCAL_MACHINE) {
        return &localMachine;
    }
    if (key == rapi::HKEY_CURRENT_USER) {
        return &currentUser;
    }
    auto found = keys_.find(key);
    return found != keys_.end() ? &found->second : nullptr;
}

Reply RegistryCalls::openKey(const rapi::protocol::RegOpenKey& call) {
    const OpenKey* parent = find(call.key);
    if (parent == nullptr) {
        return failure(rapi::ERROR_INVALID_HANDLE);
    }
    std::optional<std::string> path = joinKeyPath(parent->path, call.subKey);
    if (!path) {
        return failure(static_cast<rapi::LONG>(common::ERROR_INVALID_PARAMETER));
    }
    if (keys_.size() >= kMaxOpenKeys) {
        return failure(static_cast<rapi::LONG>(common::ERROR_TOO_MANY_OPEN_FILES));
    }
    // The root and full path are copied, so the new key stays usable after its parent is closed.
    OpenKey opened{parent->root, std::move(*path)};
    return guarded([&] {
        if (!device::registry().openKey(opened.root, opened.path, false)) {
            return failure(static_cast<rapi::LONG>(common::ERROR_FILE_NOT_FOUND));
        }
        // Number and slot are taken only once the key has been found, so failed attempts use up
        // neither. Closing a key does not give its number back.
        std::uint32_t handle = nextKey_++;
        keys_.emplace(handle, opened);
        return Reply{rapi::ERROR_SUCCESS, handle, {}};
    });
}

Reply RegistryCalls::queryValue(const rapi::protocol::RegQueryValue& call) {
    const OpenKey* key = find(call.key);
    if (key == nullptr) {
        return failure(rapi::ERROR_INVALID_HANDLE);
    }
    return guarded([&] {
        auto opened = device::registry().openKey(key->root, key->path, false);
        // The key may have gone since it was opened; that gives the same answer as a missing
        // value.
        auto value = opened ? opened->queryValue(keyText(call.name)) : std::nullopt;
        if (!value) {
            return failure(static_cast<rapi::LONG>(common::ERROR_FILE_NOT_FOUND));
        }
        Reply reply{rapi::ERROR_SUCCESS, static_cast<std::uint32_t>(value->type), {}};
        // String data is held as UTF-8 and must be converted for the wire; other types go out byte
        // for byte.
        if (value->type == win::RegistryType::String) {
            std::string text(value->data.begin(), value->data.end());
            reply.data = common::encodeWireText(common::utf8ToUtf16(text));
        } else {
            reply.data = value->data;
        }
        return reply;
    });
}

Reply RegistryCalls::closeKey(const rapi::protocol::RegCloseKey& call) {
    // Predefined roots have no entry to erase: closing one succeeds and leaves it usable.
    if (call.key == rapi::HKEY_LOCAL_MACHINE || call.key == rapi::HKEY_CURRENT_USER) {
        return failure(rapi::ERROR_SUCCESS);
    }
    // Closing the same number twice gives ERROR_INVALID_HANDLE the second time, as nothing is left
    // to erase.
    return failure(keys_.erase(call.key) == 1 ? rapi::ERROR_SUCCESS : rapi::ERROR_INVALID_HANDLE);
}

}  // namespace device::host
