// Feeds arbitrary bytes to the RVF reader. Whatever it keeps, refused buffer or not, must
// be a sound document: saving it and loading that back gives the same document.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>

#include "platform/richtext/Rvf.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    richtext::Document document;
    richtext::loadRvf(std::span<const std::uint8_t>(data, size), document);

    const std::vector<std::uint8_t> saved = richtext::saveRvf(document);
    richtext::Document reloaded;
    if (!richtext::loadRvf(saved, reloaded) || !(reloaded == document)) {
        std::abort();
    }
    return 0;
}
