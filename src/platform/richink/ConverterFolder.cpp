// The converter folder, looked up in the registry.

#include "platform/richink/ConverterFolder.h"

#include <string_view>

namespace richink {
namespace {

// The folder part of a library path, either separator accepted since the path may have
// been registered in either form. A library at the root keeps its root, so that the
// result is never mistaken for "nothing registered".
std::string folderOf(std::string_view library) {
    const auto separator = library.find_last_of("/\\");
    if (separator == std::string_view::npos) {
        return {};
    }
    if (separator == 0) {
        return std::string(library.substr(0, 1));
    }
    return std::string(library.substr(0, separator));
}

std::string folderOfClass(win::Registry& registry, const char* classKey) {
    const auto key = registry.openKey(win::RootKey::ClassesRoot, classKey, false);
    if (!key) {
        return {};
    }
    const auto value = key->queryValue("");
    if (!value || value->type != win::RegistryType::String) {
        return {};
    }
    return folderOf(
        std::string_view(reinterpret_cast<const char*>(value->data.data()), value->data.size()));
}

}  // namespace

std::string FindConverterFolder(win::Registry& registry) {
    for (const char* classKey : kConverterClassKeys) {
        std::string folder = folderOfClass(registry, classKey);
        if (!folder.empty()) {
            return folder;
        }
    }
    return {};
}

}  // namespace richink
