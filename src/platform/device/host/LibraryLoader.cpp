/*
 * Turns a device path, a function name and input bytes into one call inside a loaded library. The
 * path is resolved to an installed host file on every call, so a library already in memory is
 * refused once its file is no longer the one installed. The loader then takes the cached library
 * or loads it and reads its table once, and looks the name up in that table, not with dlsym. A
 * missing library, an unknown name and a throwing function all come back as a status. Handles stay
 * open until the destructor, since the tables hold pointers into the mapped libraries.
 */
#include "platform/device/host/LibraryLoader.h"

#include <dlfcn.h>
#include <link.h>

#include <cstring>
#include <exception>
#include <string>

#include "common/DebugOutput.h"
#include "common/OneLine.h"
#include "platform/device/LocalHeap.h"
#include "platform/device/host/InstalledLibraries.h"

namespace device::host {
namespace {

// Longer names are no export of ours; refusing them keeps a table's garbage out of the map.
constexpr std::size_t kMaxFunctionName = 255;

// Whether `address` lies in the library that `handle` loaded, rather than in one of its
// dependencies, which a lookup through the handle searches as well.
bool belongsTo(void* handle, const void* address) {
    link_map* own = nullptr;
    if (address == nullptr || ::dlinfo(handle, RTLD_DI_LINKMAP, &own) != 0) {
        return false;
    }
    Dl_info info{};
    link_map* found = nullptr;
    // Both lookups yield the dynamic linker's own record of a loaded object, so comparing the two
    // pointers is enough.
    return ::dladdr1(address, &info, reinterpret_cast<void**>(&found), RTLD_DL_LINKMAP) != 0 &&
           found == own;
}

// The library's own table of callable functions; empty when it declares none.
std::map<std::string, RemoteFunction, std::less<>> readTable(void* handle,
                                                             const std::string& file) {
    std::map<std::string, RemoteFunction, std::less<>> functions;
    void* symbol = ::dlsym(handle, kRemoteExportsSymbol);
    // A null symbol fails this test too. So does a table found in a dependency: without the check,
    // a library that declares none would offer the functions of one it links to.
    if (!belongsTo(handle, symbol)) {
        common::OutputDebugString(file + " declares no remotely callable functions\n");
        return functions;
    }
    const RemoteExport* entry = reinterpret_cast<RemoteExportsFunction>(symbol)();
    for (; entry != nullptr && entry->name != nullptr; ++entry) {
        // At most 256 bytes are read, so an unterminated name is not followed further. A name of
        // 300 characters gives a string of 256 and is skipped; one of 255 is kept.
        std::string name(entry->name, ::strnlen(entry->name, kMaxFunctionName + 1));
        if (name.size() <= kMaxFunctionName &&
            belongsTo(handle, reinterpret_cast<const void*>(entry->function))) {
            // For a name listed twice the first entry stays, as emplace does not overwrite.
            functions.emplace(std::move(name), entry->function);
        }
    }
    return functions;
}

}  // namespace

LibraryLoader::LibraryLoader(std::size_t maxReplyBytes) : maxReplyBytes_(maxReplyBytes) {}

LibraryLoader::~LibraryLoader() {
    for (auto& [file, library] : loaded_) {
        ::dlclose(library.handle);
    }
}

const LibraryLoader::Library* LibraryLoader::load(std::u16string_view devicePath) {
    std::optional<std::filesystem::path> file = installedLibraryFile(devicePath);
    if (!file) {
        return nullptr;
    }
    auto found = loaded_.find(file->string());
    if (found != loaded_.end()) {
        return &found->second;
    }
    // RTLD_NOW makes an unresolved symbol fail here rather than in the middle of a later call;
    // RTLD_LOCAL keeps the library's symbols from resolving those of libraries loaded after it.
    void* handle = ::dlopen(file->c_str(), RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr) {
        const char* why = ::dlerror();
        common::OutputDebugString("cannot load " + file->string() + ": " +
                                  (why != nullptr ? why : "unknown error") + "\n");
        return nullptr;
    }
    Library library{handle, readTable(handle, file->string())};
    // Map nodes do not move, so the returned pointer stays good when further libraries are loaded.
    return &loaded_.emplace(file->string(), std::move(library)).first->second;
}

Invocation LibraryLoader::invoke(std::u16string_view devicePath, const std::string& function,
                                 std::span<const std::uint8_t> input) {
    const Library* library = load(devicePath);
    if (library == nullptr) {
        return {common::HRESULT_FROM_WIN32(common::ERROR_MOD_NOT_FOUND), {}};
    }
    auto entry = library->functions.find(function);
    if (entry == library->functions.end()) {
        return {common::HRESULT_FROM_WIN32(common::ERROR_PROC_NOT_FOUND), {}};
    }
    // The function works on a copy, so writing to its input cannot change the caller's bytes.
    std::vector<std::uint8_t> inputCopy(input.begin(), input.end());
    std::uint32_t replyBytes = 0;
    std::uint8_t* reply = nullptr;
    Invocation result;
    bool threw = false;
    try {
        result.status = entry->second(static_cast<std::uint32_t>(inputCopy.size()),
                                      inputCopy.empty() ? nullptr : inputCopy.data(), &replyBytes,
                                      &reply, nullptr);
    } catch (const std::exception& error) {
        // A library's failure is the call's, never the host's.
        common::OutputDebugString(common::oneLine(function) +
                                  " failed: " + common::oneLine(error.what()) + "\n");
        threw = true;
    } catch (...) {
        common::OutputDebugString(common::oneLine(function) + " failed\n");
        threw = true;
    }
    if (threw) {
        // A buffer set before the throw is not read, only released below.
        result.status = common::E_FAIL;
    } else if (reply != nullptr && replyBytes > maxReplyBytes_) {
        common::OutputDebugString(common::oneLine(function) + " replied " +
                                  std::to_string(replyBytes) + " bytes, more than can be sent\n");
        result.status = common::E_OUTOFMEMORY;
    } else if (reply != nullptr) {
        result.reply.assign(reply, reply + replyBytes);
    }
    // Reached after a throw and after an oversized reply as well, which is why `reply` is declared
    // outside the try block.
    device::LocalFree(reply);
    return result;
}

}  // namespace device::host
