// RVF reading and writing. The layout is in docs/rvf.md; this file is its only
// implementation, so the two must change together.
//
// Reading treats the buffer as hostile: every count and length is compared with the bytes
// that remain before anything is read or reserved, and every style index with the tables
// read so far. What was read before a fault stays in the document, so that a caller that
// ignores the result still gets the readable part of a damaged description.

#include "platform/richtext/Rvf.h"

#include <cstddef>
#include <string>
#include <utility>

#include "common/ByteStream.h"

namespace richtext {

namespace {

constexpr std::uint8_t kMagic[4] = {'Q', 'R', 'V', 'F'};
constexpr std::uint16_t kVersion = 1;

constexpr std::uint8_t kBold = 0x01;
constexpr std::uint8_t kItalic = 0x02;
constexpr std::uint8_t kUnderline = 0x04;
constexpr std::uint8_t kHypertext = 0x08;
constexpr std::uint8_t kKnownFlags = kBold | kItalic | kUnderline | kHypertext;

enum ItemTag : std::uint8_t { kTextRunTag = 1, kLineBreakTag = 2, kOpaqueTag = 3 };

// The fewest bytes each record can take, so that a count can be checked against the
// bytes that remain before any record is read. A text style: two empty names, its size,
// flags and colour; a paragraph style: an empty name and its alignment; a paragraph: its
// style and item count; an item: a line break is just its tag.
constexpr std::size_t kMinTextStyleBytes = 4 + 4 + 4 + 1 + 4;
constexpr std::size_t kMinParagraphStyleBytes = 4 + 1;
constexpr std::size_t kMinParagraphBytes = 4 + 4;
constexpr std::size_t kMinItemBytes = 1;

using Writer = common::ByteWriter;
using Reader = common::ByteReader;

void writeItem(Writer& out, const Item& item) {
    if (const auto* run = std::get_if<TextRun>(&item)) {
        out.u8(kTextRunTag);
        out.u32(static_cast<std::uint32_t>(run->textStyle));
        out.sized(run->text);
    } else if (std::holds_alternative<LineBreak>(item)) {
        out.u8(kLineBreakTag);
    } else {
        const auto& opaque = std::get<OpaqueItem>(item);
        out.u8(kOpaqueTag);
        out.u32(opaque.kind);
        out.sized(opaque.body);
    }
}

bool readTextStyle(Reader& in, TextStyle& style) {
    std::uint32_t size = 0;
    std::uint8_t flags = 0;
    if (!in.sized(style.name) || !in.sized(style.fontName) || !in.u32(size) || !in.u8(flags) ||
        (flags & ~kKnownFlags) != 0 || !in.u32(style.color)) {
        return false;
    }
    style.sizePoints = static_cast<std::int32_t>(size);
    style.bold = (flags & kBold) != 0;
    style.italic = (flags & kItalic) != 0;
    style.underline = (flags & kUnderline) != 0;
    style.hypertext = (flags & kHypertext) != 0;
    return true;
}

bool readParagraphStyle(Reader& in, ParagraphStyle& style) {
    std::uint8_t alignment = 0;
    if (!in.sized(style.name) || !in.u8(alignment) ||
        alignment > static_cast<std::uint8_t>(Alignment::Right)) {
        return false;
    }
    style.alignment = static_cast<Alignment>(alignment);
    return true;
}

bool readItem(Reader& in, const StyleSheet& styles, Item& item) {
    std::uint8_t tag = 0;
    if (!in.u8(tag)) {
        return false;
    }
    switch (tag) {
        case kTextRunTag: {
            TextRun run;
            std::uint32_t style = 0;
            if (!in.u32(style) || style >= styles.textStyles.size() || !in.sized(run.text)) {
                return false;
            }
            run.textStyle = static_cast<int>(style);
            item = std::move(run);
            return true;
        }
        case kLineBreakTag:
            item = LineBreak{};
            return true;
        case kOpaqueTag: {
            OpaqueItem opaque;
            if (!in.u32(opaque.kind) || !in.sized(opaque.body)) {
                return false;
            }
            item = std::move(opaque);
            return true;
        }
        default:
            return false;
    }
}

// Reads the paragraphs into `document`; a paragraph cut short by damage keeps the items
// read before it.
bool readParagraphs(Reader& in, Document& document) {
    std::uint32_t paragraphCount = 0;
    if (!in.count(paragraphCount, kMinParagraphBytes)) {
        return false;
    }
    for (std::uint32_t p = 0; p < paragraphCount; ++p) {
        std::uint32_t style = 0;
        std::uint32_t itemCount = 0;
        if (!in.u32(style) || style >= document.styles.paragraphStyles.size() ||
            !in.count(itemCount, kMinItemBytes)) {
            return false;
        }
        Paragraph& paragraph = document.paragraphs.emplace_back();
        paragraph.paragraphStyle = static_cast<int>(style);
        for (std::uint32_t i = 0; i < itemCount; ++i) {
            Item item;
            if (!readItem(in, document.styles, item)) {
                return false;
            }
            paragraph.items.push_back(std::move(item));
        }
    }
    return true;
}

}  // namespace

std::vector<std::uint8_t> saveRvf(const Document& document) {
    Writer out;
    out.raw(kMagic);
    out.u16(kVersion);

    out.count(document.styles.textStyles.size());
    for (const TextStyle& style : document.styles.textStyles) {
        out.sized(style.name);
        out.sized(style.fontName);
        out.u32(static_cast<std::uint32_t>(style.sizePoints));
        out.u8(static_cast<std::uint8_t>((style.bold ? kBold : 0) | (style.italic ? kItalic : 0) |
                                         (style.underline ? kUnderline : 0) |
                                         (style.hypertext ? kHypertext : 0)));
        out.u32(style.color);
    }

    out.count(document.styles.paragraphStyles.size());
    for (const ParagraphStyle& style : document.styles.paragraphStyles) {
        out.sized(style.name);
        out.u8(static_cast<std::uint8_t>(style.alignment));
    }

    out.count(document.paragraphs.size());
    for (const Paragraph& paragraph : document.paragraphs) {
        out.u32(static_cast<std::uint32_t>(paragraph.paragraphStyle));
        out.count(paragraph.items.size());
        for (const Item& item : paragraph.items) {
            writeItem(out, item);
        }
    }
    return out.take();
}

bool loadRvf(std::span<const std::uint8_t> bytes, Document& document) {
    document.styles = StyleSheet{};
    document.paragraphs.clear();

    Reader in(bytes);
    std::uint16_t version = 0;
    if (!in.expect(kMagic) || !in.u16(version) || version != kVersion) {
        return false;
    }

    std::uint32_t count = 0;
    if (!in.count(count, kMinTextStyleBytes)) {
        return false;
    }
    for (std::uint32_t i = 0; i < count; ++i) {
        TextStyle style;
        if (!readTextStyle(in, style)) {
            return false;
        }
        document.styles.textStyles.push_back(std::move(style));
    }

    if (!in.count(count, kMinParagraphStyleBytes)) {
        return false;
    }
    for (std::uint32_t i = 0; i < count; ++i) {
        ParagraphStyle style;
        if (!readParagraphStyle(in, style)) {
            return false;
        }
        document.styles.paragraphStyles.push_back(std::move(style));
    }

    // Bytes after the last paragraph mean the buffer is not what its counts say.
    return readParagraphs(in, document) && in.atEnd();
}

}  // namespace richtext
