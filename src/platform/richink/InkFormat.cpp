// The ink-note format, read and written. The reader takes outside bytes: every count and
// length is checked against the bytes that remain before anything is taken, and nothing
// is reserved from a count the note claims.

#include "platform/richink/InkFormat.h"

#include <algorithm>
#include <limits>
#include <stdexcept>
#include <string_view>
#include <variant>

namespace richink {
namespace {

using richtext::Alignment;
using richtext::Document;

// Piece tags.
constexpr std::uint8_t kTagText = 1;
constexpr std::uint8_t kTagLineBreak = 2;

// Bits of a text piece's format byte; the others are reserved and must be clear.
constexpr std::uint8_t kBold = 0x01;
constexpr std::uint8_t kItalic = 0x02;
constexpr std::uint8_t kUnderline = 0x04;
constexpr std::uint8_t kKnownFormatBits = kBold | kItalic | kUnderline;

class Writer {
public:
    void byte(std::uint8_t value) { bytes_.push_back(value); }
    void u16(std::uint16_t value) {
        byte(static_cast<std::uint8_t>(value));
        byte(static_cast<std::uint8_t>(value >> 8));
    }
    void u32(std::uint32_t value) {
        u16(static_cast<std::uint16_t>(value));
        u16(static_cast<std::uint16_t>(value >> 16));
    }
    // A size as the 32-bit count the format holds. No document that fits in memory comes
    // near the limit, so passing it is a caller's fault, not a damaged note.
    void count(std::size_t value) {
        if (value > std::numeric_limits<std::uint32_t>::max()) {
            throw std::length_error("an ink note holds at most 2^32 - 1 pieces or bytes");
        }
        u32(static_cast<std::uint32_t>(value));
    }
    void text(std::string_view value) { bytes_.insert(bytes_.end(), value.begin(), value.end()); }
    std::vector<std::uint8_t> take() { return std::move(bytes_); }

private:
    std::vector<std::uint8_t> bytes_;
};

class Reader {
public:
    explicit Reader(std::span<const std::uint8_t> bytes) : bytes_(bytes) {}

    std::size_t remaining() const { return bytes_.size() - position_; }

    bool byte(std::uint8_t& value) {
        if (remaining() < 1) {
            return false;
        }
        value = bytes_[position_++];
        return true;
    }
    bool u16(std::uint16_t& value) {
        std::uint8_t low = 0, high = 0;
        if (!byte(low) || !byte(high)) {
            return false;
        }
        value = static_cast<std::uint16_t>(low | high << 8);
        return true;
    }
    bool u32(std::uint32_t& value) {
        std::uint16_t low = 0, high = 0;
        if (!u16(low) || !u16(high)) {
            return false;
        }
        value = static_cast<std::uint32_t>(low) | static_cast<std::uint32_t>(high) << 16;
        return true;
    }
    bool text(std::uint32_t length, std::string& value) {
        if (remaining() < length) {
            return false;
        }
        value.assign(reinterpret_cast<const char*>(bytes_.data() + position_), length);
        position_ += length;
        return true;
    }
    // Whether all that is left is zero padding.
    bool onlyZerosLeft() const {
        return std::all_of(bytes_.begin() + static_cast<std::ptrdiff_t>(position_), bytes_.end(),
                           [](std::uint8_t b) { return b == 0; });
    }

private:
    std::span<const std::uint8_t> bytes_;
    std::size_t position_ = 0;
};

// Strict UTF-8: no overlong forms, no surrogates, nothing above U+10FFFF. A note's text is
// checked so that a damaged note is refused here rather than carried into RTF.
bool isUtf8(std::string_view text) {
    std::size_t i = 0;
    while (i < text.size()) {
        const auto lead = static_cast<unsigned char>(text[i]);
        std::size_t extra = 0;
        std::uint32_t point = 0;
        if (lead < 0x80) {
            ++i;
            continue;
        } else if (lead >= 0xC2 && lead <= 0xDF) {
            extra = 1;
            point = lead & 0x1F;
        } else if (lead >= 0xE0 && lead <= 0xEF) {
            extra = 2;
            point = lead & 0x0F;
        } else if (lead >= 0xF0 && lead <= 0xF4) {
            extra = 3;
            point = lead & 0x07;
        } else {
            return false;
        }
        if (text.size() - i <= extra) {
            return false;
        }
        for (std::size_t k = 1; k <= extra; ++k) {
            const auto next = static_cast<unsigned char>(text[i + k]);
            if ((next & 0xC0) != 0x80) {
                return false;
            }
            point = point << 6 | (next & 0x3F);
        }
        const std::uint32_t smallest[] = {0, 0x80, 0x800, 0x10000};
        if (point < smallest[extra] || point > 0x10FFFF || (point >= 0xD800 && point <= 0xDFFF)) {
            return false;
        }
        i += extra + 1;
    }
    return true;
}

std::uint8_t formatBits(const richtext::TextStyle& style) {
    return static_cast<std::uint8_t>((style.bold ? kBold : 0) | (style.italic ? kItalic : 0) |
                                     (style.underline ? kUnderline : 0));
}

// The look of a text piece: the program's ordinary text with the piece's three formats.
richtext::TextStyle lookFor(std::uint8_t bits) {
    richtext::TextStyle look;
    look.bold = (bits & kBold) != 0;
    look.italic = (bits & kItalic) != 0;
    look.underline = (bits & kUnderline) != 0;
    return look;
}

// The paragraph's pieces as they go into the note: text and line breaks only.
std::size_t countPieces(const richtext::Paragraph& paragraph) {
    return static_cast<std::size_t>(
        std::count_if(paragraph.items.begin(), paragraph.items.end(), [](const auto& item) {
            if (const auto* run = std::get_if<richtext::TextRun>(&item)) {
                return !run->text.empty();
            }
            return std::holds_alternative<richtext::LineBreak>(item);
        }));
}

bool readPiece(Reader& in, Document& document, richtext::Paragraph& paragraph) {
    std::uint8_t tag = 0;
    if (!in.byte(tag)) {
        return false;
    }
    if (tag == kTagLineBreak) {
        paragraph.items.emplace_back(richtext::LineBreak{});
        return true;
    }
    std::uint8_t bits = 0;
    std::uint32_t length = 0;
    std::string text;
    if (tag != kTagText || !in.byte(bits) || (bits & ~kKnownFormatBits) != 0 || !in.u32(length) ||
        !in.text(length, text) || !isUtf8(text)) {
        return false;
    }
    const int style = document.styles.textStyleFor(lookFor(bits));
    paragraph.items.emplace_back(richtext::TextRun{style, std::move(text)});
    return true;
}

}  // namespace

std::vector<std::uint8_t> saveInk(const Document& document) {
    const auto& textStyles = document.styles.textStyles;
    const auto& paragraphStyles = document.styles.paragraphStyles;
    Writer out;
    for (std::uint8_t b : kInkMagic) {
        out.byte(b);
    }
    out.u16(kInkVersion);
    out.count(document.paragraphs.size());
    for (const auto& paragraph : document.paragraphs) {
        const auto styleIndex = static_cast<std::size_t>(paragraph.paragraphStyle);
        const Alignment alignment = styleIndex < paragraphStyles.size()
                                        ? paragraphStyles[styleIndex].alignment
                                        : Alignment::Left;
        out.byte(static_cast<std::uint8_t>(alignment));
        out.count(countPieces(paragraph));
        for (const auto& item : paragraph.items) {
            if (const auto* run = std::get_if<richtext::TextRun>(&item)) {
                if (run->text.empty()) {
                    continue;
                }
                const auto textIndex = static_cast<std::size_t>(run->textStyle);
                out.byte(kTagText);
                out.byte(textIndex < textStyles.size() ? formatBits(textStyles[textIndex]) : 0);
                out.count(run->text.size());
                out.text(run->text);
            } else if (std::holds_alternative<richtext::LineBreak>(item)) {
                out.byte(kTagLineBreak);
            }
        }
    }
    return out.take();
}

bool loadInk(std::span<const std::uint8_t> bytes, Document& document) {
    Reader in(bytes);
    for (std::uint8_t expected : kInkMagic) {
        std::uint8_t b = 0;
        if (!in.byte(b) || b != expected) {
            return false;
        }
    }
    std::uint16_t version = 0;
    std::uint32_t paragraphCount = 0;
    if (!in.u16(version) || version != kInkVersion || !in.u32(paragraphCount)) {
        return false;
    }
    for (std::uint32_t p = 0; p < paragraphCount; ++p) {
        std::uint8_t alignment = 0;
        std::uint32_t pieceCount = 0;
        if (!in.byte(alignment) || alignment > static_cast<std::uint8_t>(Alignment::Right) ||
            !in.u32(pieceCount)) {
            return false;
        }
        // The paragraph goes in before its pieces so that a note cut short inside it keeps
        // the pieces read.
        auto& paragraph = document.paragraphs.emplace_back();
        paragraph.paragraphStyle =
            document.styles.paragraphStyleFor(static_cast<Alignment>(alignment));
        for (std::uint32_t k = 0; k < pieceCount; ++k) {
            if (!readPiece(in, document, paragraph)) {
                return false;
            }
        }
    }
    return in.onlyZerosLeft();
}

}  // namespace richink
