// Feeds arbitrary text to the hexadecimal decoder that reads a note's content out of an
// exchange document: the bytes are the text's UTF-16 units, little-endian, as the document
// holds them. Every text decodes, to half as many bytes as it has units; anything else (a
// crash, a read past the text) is a fault, and so is a byte string that does not decode
// back from its own encoding.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "common/Hex.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::u16string text;
    for (std::size_t i = 0; i + 1 < size; i += 2) {
        text.push_back(static_cast<char16_t>(data[i] | data[i + 1] << 8));
    }
    std::vector<std::uint8_t> bytes = common::DecodeHex(text);
    if (bytes.size() != text.size() / 2 || common::DecodeHex(common::EncodeHex(bytes)) != bytes) {
        std::abort();
    }
    return 0;
}
