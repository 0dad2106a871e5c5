// Feeds arbitrary bytes to the RTF reader, then writes what it read and reads that again:
// neither step may crash, hang or grow without bound, and the writer's output must always
// be complete RTF.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "platform/richtext/Rtf.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string_view input(reinterpret_cast<const char*>(data), size);
    richtext::Document document;
    richtext::loadRtf(input, document);
    std::string written = richtext::saveRtf(document);
    richtext::Document again;
    if (!richtext::loadRtf(written, again)) {
        std::abort();
    }
    return 0;
}
