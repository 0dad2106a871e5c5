// The document model's own functions: comparing looks, the program's style sheet, finding
// or adding styles, and plain text in and out.

#include "platform/richtext/Document.h"

#include <cstdio>
#include <utility>

namespace richtext {

namespace {

// Builds and searches the style sheet that runs and paragraphs point into by index, and turns
// plain text into a document and back. Both lookups scan for a matching look or alignment and
// append a new entry when none fits. Entries are only ever appended here, so an index handed out
// earlier keeps its meaning while the sheet grows.
constexpr std::uint32_t kBlue = 0x0000FF;
constexpr std::uint32_t kNavy = 0x000080;
constexpr std::uint32_t kMaroon = 0x800000;
constexpr std::uint32_t kGreen = 0x008000;

TextStyle makeTextStyle(std::string name, bool bold, bool italic, bool underline,
                        std::uint32_t color, bool hypertext) {
    // Font and size keep the TextStyle defaults, Arial at 10 points, so every style built here
    // differs only in the fields set below.
    TextStyle style;
    style.name = std::move(name);
    style.bold = bold;
    style.italic = italic;
    style.underline = underline;
    style.color = color;
    style.hypertext = hypertext;
    return style;
}

// A name that tells a reader of the sheet what the style looks like, e.g.
// "Arial 10 bold #0000FF". Only a label: styles are matched by look, never by name.
std::string nameForLook(const TextStyle& look) {
    std::string name = look.fontName + " " + std::to_string(look.sizePoints);
    if (look.bold) {
        name += " bold";
    }
    if (look.italic) {
        name += " italic";
    }
    if (look.underline) {
        name += " underlined";
    }
    if (look.color != 0) {
        // Exactly "#", six digits and the terminating zero; the mask below keeps a stray high byte
        // from needing more. 0x0000FF gives "#0000FF".
        char hex[8];
        std::snprintf(hex, sizeof hex, "#%06X", static_cast<unsigned>(look.color & 0xFFFFFF));
        name += " ";
        name += hex;
    }
    if (look.hypertext) {
        name += " hypertext";
    }
    return name;
}

const char* nameForAlignment(Alignment alignment) {
    switch (alignment) {
        case Alignment::Center:
            return "Centered";
        case Alignment::Right:
            return "Right";
        case Alignment::Left:
            break;
    }
    // Reached for Left and for any value outside the enumeration.
    return "Left";
}

}  // namespace

bool TextStyle::sameLook(const TextStyle& other) const {
    return fontName == other.fontName && sizePoints == other.sizePoints && bold == other.bold &&
           italic == other.italic && underline == other.underline && color == other.color &&
           hypertext == other.hypertext;
}

StyleSheet StyleSheet::standard() {
    StyleSheet sheet;
    // Order matters: loadPlainText uses text style 0. The two jump styles look alike, so
    // textStyleFor answers 4 for that look, never 5.
    sheet.textStyles = {
        makeTextStyle("Normal text", false, false, false, 0, false),
        makeTextStyle("Heading", true, false, false, kBlue, false),
        makeTextStyle("Subheading", true, false, false, kNavy, false),
        makeTextStyle("Keywords", false, true, false, kMaroon, false),
        makeTextStyle("Jump 1", false, false, true, kGreen, true),
        makeTextStyle("Jump 2", false, false, true, kGreen, true),
    };
    sheet.paragraphStyles = {
        ParagraphStyle{"Paragraph Style", Alignment::Left},
        ParagraphStyle{"Centered", Alignment::Center},
    };
    return sheet;
}

int StyleSheet::textStyleFor(const TextStyle& look) {
    // The first match wins, so among styles of equal look the lowest index is returned.
    for (std::size_t i = 0; i < textStyles.size(); ++i) {
        if (textStyles[i].sameLook(look)) {
            return static_cast<int>(i);
        }
    }
    TextStyle added = look;
    added.name = nameForLook(look);
    textStyles.push_back(std::move(added));
    return static_cast<int>(textStyles.size() - 1);
}

int StyleSheet::paragraphStyleFor(Alignment alignment) {
    for (std::size_t i = 0; i < paragraphStyles.size(); ++i) {
        if (paragraphStyles[i].alignment == alignment) {
            return static_cast<int>(i);
        }
    }
    // On the standard sheet, Left gives 0 and Center 1; the first Right is appended as 2, and
    // later calls find it there.
    paragraphStyles.push_back(ParagraphStyle{nameForAlignment(alignment), alignment});
    return static_cast<int>(paragraphStyles.size() - 1);
}

Document loadPlainText(std::string_view text, StyleSheet styles) {
    Document document;
    document.styles = std::move(styles);
    Paragraph paragraph;
    // Empty text still gets a paragraph with one empty run.
    paragraph.items.push_back(TextRun{0, std::string(text)});
    document.paragraphs.push_back(std::move(paragraph));
    return document;
}

std::string savePlainText(const Document& document) {
    std::string text;
    // A flag rather than a test for empty text: an empty first paragraph must still be followed by
    // its separator, so two empty paragraphs give "\n".
    bool first = true;
    for (const Paragraph& paragraph : document.paragraphs) {
        if (!first) {
            text += '\n';
        }
        first = false;
        for (const Item& item : paragraph.items) {
            if (const auto* run = std::get_if<TextRun>(&item)) {
                text += run->text;
            } else if (std::holds_alternative<LineBreak>(item)) {
                text += '\n';
            }
        }
    }
    return text;
}

}  // namespace richtext
