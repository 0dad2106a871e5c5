#pragma once
// RTF split into tokens: braces, control words with their numbers, control symbols and
// the characters between them. The input is never read past its end, and every call but
// the one that reports End consumes at least one byte, so a loop over it always ends.

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace richtext {

struct RtfToken {
    enum class Kind : std::uint8_t { End, Open, Close, Word, Symbol, Char } kind = Kind::End;
    std::string_view word;  // a control word's letters (at most 33 of them)
    bool hasNumber = false;
    int number = 0;      // saturates at +-1,000,000,000
    char character = 0;  // a control symbol's character, or the character itself
};

class RtfTokenizer {
public:
    explicit RtfTokenizer(std::string_view rtf) : rtf_(rtf) {}

    RtfToken next();
    // The two hexadecimal digits of \'hh as a byte, consumed; -1 (nothing consumed) when
    // the next two bytes are not such digits.
    int hexByte();
    // Takes up to `count` bytes as they are (\binN), never past the end.
    std::string_view take(std::size_t count);

private:
    std::string_view rtf_;
    std::size_t pos_ = 0;
};

}  // namespace richtext
