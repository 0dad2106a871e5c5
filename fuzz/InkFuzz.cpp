// Feeds outside bytes to the ink-note reader. Whatever it reads must save, and the saved
// note must read back whole into the same document.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>

#include "platform/richink/InkFormat.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    richtext::Document document;
    richink::loadInk(std::span<const std::uint8_t>(data, size), document);
    const auto saved = richink::saveInk(document);
    richtext::Document again;
    if (!richink::loadInk(saved, again) || richink::saveInk(again) != saved) {
        std::abort();
    }
    return 0;
}
