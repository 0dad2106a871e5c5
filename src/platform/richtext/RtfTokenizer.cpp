// The tokenizer of RtfTokenizer.h.

#include "platform/richtext/RtfTokenizer.h"

#include <algorithm>

namespace richtext {
namespace {

// Splits RTF into tokens in one forward pass, with pos_ as the cursor that next(), hexByte() and
// take() share. Since next() stops just behind its token, the other two must be called straight
// after the token whose data they read. Words and taken bytes are views into the input, which must
// outlive them.
constexpr std::size_t kMaxWordLength = 32;
constexpr std::int64_t kNumberLimit = 1'000'000'000;

bool isLetter(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}
bool isDigit(char c) {
    return c >= '0' && c <= '9';
}
int hexValue(char c) {
    return c >= '0' && c <= '9'   ? c - '0'
           : c >= 'a' && c <= 'f' ? c - 'a' + 10
           : c >= 'A' && c <= 'F' ? c - 'A' + 10
                                  : -1;
}

}  // namespace

RtfToken RtfTokenizer::next() {
    RtfToken token;
    if (pos_ >= rtf_.size()) {
        return token;
    }
    char c = rtf_[pos_++];
    if (c == '{' || c == '}') {
        token.kind = c == '{' ? RtfToken::Kind::Open : RtfToken::Kind::Close;
        return token;
    }
    if (c != '\\') {
        token.kind = RtfToken::Kind::Char;
        token.character = c;
        return token;
    }
    if (pos_ >= rtf_.size()) {
        return token;  // a lone backslash at the end: nothing more to read
    }
    // For \'e9 this yields the symbol ' and leaves e9 for hexByte().
    if (!isLetter(rtf_[pos_])) {
        token.kind = RtfToken::Kind::Symbol;
        token.character = rtf_[pos_++];
        return token;
    }
    std::size_t start = pos_;
    while (pos_ < rtf_.size() && isLetter(rtf_[pos_])) {
        ++pos_;
    }
    token.kind = RtfToken::Kind::Word;
    // Further letters are consumed but dropped; the one beyond the limit keeps an overlong word
    // from equalling its 32-letter prefix.
    token.word = rtf_.substr(start, std::min(pos_ - start, kMaxWordLength + 1));
    bool negative = false;
    // A minus with no digit after it stays in the input as text.
    if (pos_ + 1 < rtf_.size() && rtf_[pos_] == '-' && isDigit(rtf_[pos_ + 1])) {
        negative = true;
        ++pos_;
    }
    std::int64_t value = 0;
    while (pos_ < rtf_.size() && isDigit(rtf_[pos_])) {
        token.hasNumber = true;
        // Clamping at each digit keeps the product near 10^10, well inside 64 bits, while the
        // remaining digits are still consumed.
        value = std::min(value * 10 + (rtf_[pos_] - '0'), kNumberLimit);
        ++pos_;
    }
    token.number = static_cast<int>(negative ? -value : value);
    if (pos_ < rtf_.size() && rtf_[pos_] == ' ') {
        ++pos_;  // the delimiter belongs to the control word
    }
    return token;
}

int RtfTokenizer::hexByte() {
    // pos_ never passes the size, so this subtraction cannot wrap.
    if (rtf_.size() - pos_ < 2 || hexValue(rtf_[pos_]) < 0 || hexValue(rtf_[pos_ + 1]) < 0) {
        return -1;
    }
    int byte = hexValue(rtf_[pos_]) * 16 + hexValue(rtf_[pos_ + 1]);
    pos_ += 2;
    return byte;
}

std::string_view RtfTokenizer::take(std::size_t count) {
    std::string_view taken = rtf_.substr(pos_, std::min(count, rtf_.size() - pos_));
    pos_ += taken.size();
    return taken;
}

}  // namespace richtext
