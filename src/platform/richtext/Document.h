#pragma once
// The rich-text document that descriptions and note bodies pass through: paragraphs, each
// with a paragraph style and a list of items (runs of text with a text style, line breaks,
// and pictures or controls carried as opaque bodies), over a style sheet of text styles
// (font, size, bold, italic, underline, colour) and paragraph styles (alignment).
//
// Texts are UTF-8. A run may hold any characters, line ends included: a plain text is
// loaded as one run of one paragraph, so that saving it as plain text gives back exactly
// the bytes that went in.

#include <cstdint>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace richtext {

struct TextStyle {
    std::string name;
    std::string fontName = "Arial";
    int sizePoints = 10;
    bool bold = false;
    bool italic = false;
    bool underline = false;
    std::uint32_t color = 0;  // 0xRRGGBB
    bool hypertext = false;

    // Whether two styles look the same: everything but the name.
    bool sameLook(const TextStyle& other) const;
    friend bool operator==(const TextStyle&, const TextStyle&) = default;
};

enum class Alignment : std::uint8_t { Left = 0, Center = 1, Right = 2 };

struct ParagraphStyle {
    std::string name;
    Alignment alignment = Alignment::Left;
    friend bool operator==(const ParagraphStyle&, const ParagraphStyle&) = default;
};

struct StyleSheet {
    std::vector<TextStyle> textStyles;
    std::vector<ParagraphStyle> paragraphStyles;

    // The program's sheet: six text styles ("Normal text", "Heading", "Subheading",
    // "Keywords", "Jump 1", "Jump 2") and two paragraph styles ("Paragraph Style",
    // "Centered"), all text in Arial.
    static StyleSheet standard();

    // The index of a text style that looks like `look`, added (named after its look) when
    // the sheet has none. Likewise for a paragraph alignment.
    int textStyleFor(const TextStyle& look);
    int paragraphStyleFor(Alignment alignment);

    friend bool operator==(const StyleSheet&, const StyleSheet&) = default;
};

struct TextRun {
    int textStyle = 0;
    std::string text;
    friend bool operator==(const TextRun&, const TextRun&) = default;
};

struct LineBreak {
    friend bool operator==(const LineBreak&, const LineBreak&) = default;
};

// A picture or an embedded control: not interpreted, kept so that it survives a load and
// a save.
struct OpaqueItem {
    // The kind the RTF reader gives a picture; its body is the picture's bytes as the RTF
    // held them (a PNG, JPEG, metafile or bitmap file).
    static constexpr std::uint32_t kPicture = 0x50494354;  // "PICT"

    std::uint32_t kind = 0;
    std::vector<std::uint8_t> body;
    friend bool operator==(const OpaqueItem&, const OpaqueItem&) = default;
};

using Item = std::variant<TextRun, LineBreak, OpaqueItem>;

struct Paragraph {
    int paragraphStyle = 0;
    std::vector<Item> items;
    friend bool operator==(const Paragraph&, const Paragraph&) = default;
};

struct Document {
    StyleSheet styles = StyleSheet::standard();
    std::vector<Paragraph> paragraphs;
    friend bool operator==(const Document&, const Document&) = default;
};

// Plain text. Loading makes one paragraph of paragraph style 0 with one run of text
// style 0 holding the text as it stands. Saving gives the text of every run, a line break
// as "\n", and "\n" between paragraphs; pictures and controls give nothing.
Document loadPlainText(std::string_view text, StyleSheet styles = StyleSheet::standard());
std::string savePlainText(const Document& document);

}  // namespace richtext
