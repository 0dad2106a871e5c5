// The ink-note format, read and written. The reader takes outside bytes: every count and
// length is checked against the bytes that remain before anything is taken, and nothing
// is reserved from a count the note claims.

#include "platform/richink/InkFormat.h"

#include <algorithm>
#include <string_view>
#include <variant>

#include "common/ByteStream.h"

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

using Writer = common::ByteWriter;
using Reader = common::ByteReader;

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
    if (!in.u8(tag)) {
        return false;
    }
    if (tag == kTagLineBreak) {
        paragraph.items.emplace_back(richtext::LineBreak{});
        return true;
    }
    std::uint8_t bits = 0;
    std::uint32_t length = 0;
    std::string text;
    if (tag != kTagText || !in.u8(bits) || (bits & ~kKnownFormatBits) != 0 || !in.u32(length) ||
        !in.raw(length, text) || !isUtf8(text)) {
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
    out.raw(kInkMagic);
    out.u16(kInkVersion);
    out.count(document.paragraphs.size());
    for (const auto& paragraph : document.paragraphs) {
        const auto styleIndex = static_cast<std::size_t>(paragraph.paragraphStyle);
        const Alignment alignment = styleIndex < paragraphStyles.size()
                                        ? paragraphStyles[styleIndex].alignment
                                        : Alignment::Left;
        out.u8(static_cast<std::uint8_t>(alignment));
        out.count(countPieces(paragraph));
        for (const auto& item : paragraph.items) {
            if (const auto* run = std::get_if<richtext::TextRun>(&item)) {
                if (run->text.empty()) {
                    continue;
                }
                const auto textIndex = static_cast<std::size_t>(run->textStyle);
                out.u8(kTagText);
                out.u8(textIndex < textStyles.size() ? formatBits(textStyles[textIndex]) : 0);
                out.sized(run->text);
            } else if (std::holds_alternative<richtext::LineBreak>(item)) {
                out.u8(kTagLineBreak);
            }
        }
    }
    return out.take();
}

bool loadInk(std::span<const std::uint8_t> bytes, Document& document) {
    Reader in(bytes);
    if (!in.expect(kInkMagic)) {
        return false;
    }
    std::uint16_t version = 0;
    std::uint32_t paragraphCount = 0;
    if (!in.u16(version) || version != kInkVersion || !in.u32(paragraphCount)) {
        return false;
    }
    for (std::uint32_t p = 0; p < paragraphCount; ++p) {
        std::uint8_t alignment = 0;
        std::uint32_t pieceCount = 0;
        if (!in.u8(alignment) || alignment > static_cast<std::uint8_t>(Alignment::Right) ||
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
