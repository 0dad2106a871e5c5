#include "platform/device/host/LibraryLoader.h"

#include <dlfcn.h>

#include <string>

#include "common/DebugOutput.h"
#include "platform/device/LocalHeap.h"
#include "platform/device/host/InstalledLibraries.h"

namespace device::host {
namespace {

using Export = common::HRESULT (*)(std::uint32_t cbInput, std::uint8_t* pInput,
                                   std::uint32_t* pcbOutput, std::uint8_t** ppOutput,
                                   void* pStream);

}  // namespace

LibraryLoader::LibraryLoader(std::size_t maxReplyBytes) : maxReplyBytes_(maxReplyBytes) {}

LibraryLoader::~LibraryLoader() {
    for (auto& [file, handle] : loaded_) {
        ::dlclose(handle);
    }
}

void* LibraryLoader::load(std::u16string_view devicePath) {
    std::optional<std::filesystem::path> file = installedLibraryFile(devicePath);
    if (!file) {
        return nullptr;
    }
    auto found = loaded_.find(file->string());
    if (found != loaded_.end()) {
        return found->second;
    }
    void* handle = ::dlopen(file->c_str(), RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr) {
        const char* why = ::dlerror();
        common::OutputDebugString("cannot load " + file->string() + ": " +
                                  (why != nullptr ? why : "unknown error") + "\n");
        return nullptr;
    }
    loaded_.emplace(file->string(), handle);
    return handle;
}

Invocation LibraryLoader::invoke(std::u16string_view devicePath, const std::string& function,
                                 std::span<const std::uint8_t> input) {
    void* library = load(devicePath);
    if (library == nullptr) {
        return {common::HRESULT_FROM_WIN32(common::ERROR_MOD_NOT_FOUND), {}};
    }
    ::dlerror();
    auto entry = reinterpret_cast<Export>(::dlsym(library, function.c_str()));
    if (entry == nullptr || function.find('\0') != std::string::npos) {
        return {common::HRESULT_FROM_WIN32(common::ERROR_PROC_NOT_FOUND), {}};
    }
    std::vector<std::uint8_t> inputCopy(input.begin(), input.end());
    std::uint32_t replyBytes = 0;
    std::uint8_t* reply = nullptr;
    Invocation result;
    result.status =
        entry(static_cast<std::uint32_t>(inputCopy.size()),
              inputCopy.empty() ? nullptr : inputCopy.data(), &replyBytes, &reply, nullptr);
    if (reply != nullptr && replyBytes > maxReplyBytes_) {
        common::OutputDebugString(function + " replied " + std::to_string(replyBytes) +
                                  " bytes, more than can be sent\n");
        result.status = common::E_OUTOFMEMORY;
    } else if (reply != nullptr) {
        result.reply.assign(reply, reply + replyBytes);
    }
    device::LocalFree(reply);
    return result;
}

}  // namespace device::host
