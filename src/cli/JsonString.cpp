/*
 * Builds the quoted string in one pass over the bytes. ASCII goes through the escapes, a
 * well-formed longer character is copied whole, and a byte that fits neither is replaced, so no
 * input is refused.
 */
#include "cli/JsonString.h"

#include "cli/Utf8.h"

namespace cli {
namespace {

// The escapes JSON has a short form for; every other control character is spelled \u00XX.
struct ShortEscape {
    char byte;
    std::string_view escaped;
};
constexpr ShortEscape kShortEscapes[] = {
    {'"', "\\\""}, {'\\', "\\\\"}, {'\n', "\\n"}, {'\r', "\\r"}, {'\t', "\\t"},
};

constexpr std::string_view kReplacementCharacter = "\xEF\xBF\xBD";

void appendAscii(std::string& out, unsigned char byte) {
    for (const ShortEscape& escape : kShortEscapes) {
        if (escape.byte == static_cast<char>(byte)) {
            out += escape.escaped;
            return;
        }
    }
    if (byte < 0x20) {
        static constexpr char kDigits[] = "0123456789abcdef";
        out += "\\u00";
        out += kDigits[byte >> 4];
        out += kDigits[byte & 0x0F];
        return;
    }
    out += static_cast<char>(byte);
}

}  // namespace

std::string jsonString(std::string_view text) {
    std::string out;
    out.reserve(text.size() + 2);
    out += '"';
    for (std::size_t at = 0; at < text.size();) {
        auto byte = static_cast<unsigned char>(text[at]);
        // Tested first because characterLength accepts ASCII too and would let a quote through
        // unescaped.
        if (byte < 0x80) {
            appendAscii(out, byte);
            ++at;
        } else if (std::size_t length = characterLength(text.substr(at)); length != 0) {
            out.append(text.substr(at, length));
            at += length;
        } else {
            // Skips one byte only, so "\xC3x" keeps its x.
            out += kReplacementCharacter;
            ++at;
        }
    }
    out += '"';
    return out;
}

}  // namespace cli
