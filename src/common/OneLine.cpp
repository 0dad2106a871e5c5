#include "common/OneLine.h"

#include <cstdint>

#include "common/Utf.h"

namespace common {
namespace {

enum class Breaks { Escape, Space };

void appendByte(std::string& shown, unsigned char byte) {
    static constexpr char kDigits[] = "0123456789abcdef";
    shown += "\\x";
    shown += kDigits[byte >> 4];
    shown += kDigits[byte & 0x0F];
}

// The length of the character at the start of `text` that a line may show as it is, or 0:
// a well-formed UTF-8 character other than a C1 control (U+0080 to U+009F, two bytes from
// C2 80 to C2 9F), which a terminal would act on.
std::size_t characterLength(std::string_view text) {
    const std::size_t length = utf8CharacterLength(text);
    const bool c1Control = length == 2 && static_cast<unsigned char>(text[0]) == 0xC2 &&
                           static_cast<unsigned char>(text[1]) < 0xA0;
    return c1Control ? 0 : length;
}

std::string shown(std::string_view text, Breaks breaks) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t at = 0; at < text.size();) {
        auto c = static_cast<unsigned char>(text[at]);
        if (c == '\r' || c == '\n') {
            if (breaks == Breaks::Space) {
                at += c == '\r' && at + 1 < text.size() && text[at + 1] == '\n' ? 2 : 1;
                out += ' ';
            } else {
                out += c == '\r' ? "\\r" : "\\n";
                ++at;
            }
        } else if (breaks == Breaks::Escape && (c == '\\' || c == '\t')) {
            out += c == '\\' ? "\\\\" : "\\t";
            ++at;
        } else if (c < 0x20 || c == 0x7F) {
            appendByte(out, c);
            ++at;
        } else if (c < 0x80) {
            out += static_cast<char>(c);
            ++at;
        } else if (std::size_t length = characterLength(text.substr(at)); length != 0) {
            out.append(text.substr(at, length));
            at += length;
        } else {
            appendByte(out, c);
            ++at;
        }
    }
    return out;
}

}  // namespace

std::string oneLine(std::string_view text) {
    return shown(text, Breaks::Escape);
}

std::string boxLine(std::string_view text) {
    return shown(text, Breaks::Space);
}

}  // namespace common
