#include "common/OneLine.h"

#include <cstdint>

namespace common {
namespace {

enum class Breaks { Escape, Space };

void appendByte(std::string& shown, unsigned char byte) {
    static constexpr char kDigits[] = "0123456789abcdef";
    shown += "\\x";
    shown += kDigits[byte >> 4];
    shown += kDigits[byte & 0x0F];
}

// The length of the well-formed UTF-8 character at the start of `text`, or 0.
std::size_t characterLength(std::string_view text) {
    auto lead = static_cast<unsigned char>(text[0]);
    std::size_t length = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC2 ? 2 : 0;
    if (length == 0 || lead > 0xF4 || text.size() < length) {
        return 0;
    }
    std::uint32_t value = lead & (0x7F >> length);
    for (std::size_t index = 1; index < length; ++index) {
        auto next = static_cast<unsigned char>(text[index]);
        if ((next & 0xC0) != 0x80) {
            return 0;
        }
        value = value << 6 | (next & 0x3F);
    }
    bool overlong = (length == 3 && value < 0x800) || (length == 4 && value < 0x10000);
    bool surrogate = value >= 0xD800 && value <= 0xDFFF;
    bool c1Control = value >= 0x80 && value <= 0x9F;
    return overlong || surrogate || c1Control || value > 0x10FFFF ? 0 : length;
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
