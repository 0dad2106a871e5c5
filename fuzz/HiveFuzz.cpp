// Feeds arbitrary text to the registry hive parser, as a hive file of the desktop or of the
// handheld may hold it after a person, a crash or another program has been at it. The
// parser may refuse the text with HiveError; anything else is a fault. Whatever it accepts
// must be found again through the hive's own lookups (every key exists, every value reads
// back, whatever the case of the name), and must be written out as a text that parses back
// to the same keys and values in the same order: a hive that loads but does not survive its
// next save loses settings.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "common/RegistryHive.h"

namespace {

bool sameHive(const common::Hive& a, const common::Hive& b) {
    if (a.keys().size() != b.keys().size()) {
        return false;
    }
    for (std::size_t k = 0; k < a.keys().size(); ++k) {
        const common::HiveKey& left = a.keys()[k];
        const common::HiveKey& right = b.keys()[k];
        if (left.path != right.path || left.values.size() != right.values.size()) {
            return false;
        }
        for (std::size_t v = 0; v < left.values.size(); ++v) {
            if (left.values[v].name != right.values[v].name ||
                !(left.values[v].value == right.values[v].value)) {
                return false;
            }
        }
    }
    return true;
}

std::string upper(std::string text) {
    for (char& c : text) {
        if (c >= 'a' && c <= 'z') {
            c = static_cast<char>(c - 'a' + 'A');
        }
    }
    return text;
}

bool findsItsOwn(const common::Hive& hive) {
    for (const common::HiveKey& key : hive.keys()) {
        if (!hive.keyExists(key.path) || !hive.keyExists(upper(key.path))) {
            return false;
        }
        for (const common::HiveValue& value : key.values) {
            const common::RegistryValue* found = hive.findValue(upper(key.path), upper(value.name));
            if (found == nullptr || !(*found == value.value)) {
                return false;
            }
        }
    }
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    constexpr std::string_view kRoot = "HKEY_CURRENT_USER";
    std::string_view text(reinterpret_cast<const char*>(data), size);
    common::Hive hive(std::string{kRoot});
    try {
        hive = common::parseHive(text, kRoot, "fuzz.reg");
    } catch (const common::HiveError&) {
        return 0;
    }
    if (!findsItsOwn(hive)) {
        std::abort();
    }
    std::string saved = common::formatHive(hive);
    try {
        if (!sameHive(common::parseHive(saved, kRoot, "saved.reg"), hive)) {
            std::abort();
        }
    } catch (const common::HiveError&) {
        std::abort();  // what the writer wrote, the reader refuses
    }
    return 0;
}
