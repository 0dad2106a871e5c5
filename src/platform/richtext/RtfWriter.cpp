// Writing the document model as RTF.
//
// The output keeps to the part of RTF every word processor reads: a font table and a
// colour table of what the runs use, \pard with an alignment for each paragraph, \plain
// and the full formatting for each run, and only ASCII in the file (other characters as
// \uN with a '?' for readers that do not know \u). Every paragraph ends with \par, so an
// empty last paragraph survives a round trip. A "\r\n" inside a run is written as
// {\*\crlf}\line: readers that do not know the marker skip it and see the line break, and
// this reader gives the run its "\r\n" back, so a note body keeps the line ends it had.

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "common/Utf.h"
#include "platform/richtext/Rtf.h"
#include "platform/richtext/RtfWords.h"

namespace richtext {
namespace {

class Writer {
public:
    explicit Writer(const Document& document) : document_(document) {}

    std::string write();

private:
    const TextStyle& styleOf(int index) const;
    int fontIndex(const std::string& name);
    int colorIndex(std::uint32_t color);
    void writeRun(const TextRun& run);
    void writeText(const std::string& text, bool inFontName);

    const Document& document_;
    std::vector<std::string> fonts_;
    std::vector<std::uint32_t> colors_;
    std::string body_;
};

std::string Writer::write() {
    for (const Paragraph& paragraph : document_.paragraphs) {
        Alignment alignment = Alignment::Left;
        const auto& sheet = document_.styles.paragraphStyles;
        if (paragraph.paragraphStyle >= 0 &&
            static_cast<std::size_t>(paragraph.paragraphStyle) < sheet.size()) {
            alignment = sheet[paragraph.paragraphStyle].alignment;
        }
        body_ += alignment == Alignment::Center  ? "\\pard\\qc "
                 : alignment == Alignment::Right ? "\\pard\\qr "
                                                 : "\\pard\\ql ";
        for (const Item& item : paragraph.items) {
            if (const auto* run = std::get_if<TextRun>(&item)) {
                writeRun(*run);
            } else if (std::holds_alternative<LineBreak>(item)) {
                body_ += "\\line ";
            }
            // Pictures and controls have no form here and are left out.
        }
        body_ += "\\par\r\n";
    }

    std::string out = "{\\rtf1\\ansi\\ansicpg1252\\deff0\\uc1\r\n{\\fonttbl";
    for (std::size_t i = 0; i < fonts_.size(); ++i) {
        std::string saved;
        std::swap(saved, body_);
        writeText(fonts_[i], true);
        std::swap(saved, body_);
        out += "{\\f" + std::to_string(i) + "\\fnil " + saved + ";}";
    }
    out += "}\r\n{\\colortbl;";
    for (std::uint32_t color : colors_) {
        out += "\\red" + std::to_string((color >> 16) & 0xFF) + "\\green" +
               std::to_string((color >> 8) & 0xFF) + "\\blue" + std::to_string(color & 0xFF) + ";";
    }
    out += "}\r\n";
    out += body_;
    out += "}";
    return out;
}

// A run whose style the sheet lacks is written in the sheet's first style, or the
// default look when the sheet is empty.
const TextStyle& Writer::styleOf(int index) const {
    static const TextStyle fallback;
    const auto& sheet = document_.styles.textStyles;
    if (index >= 0 && static_cast<std::size_t>(index) < sheet.size()) {
        return sheet[index];
    }
    return sheet.empty() ? fallback : sheet.front();
}

int Writer::fontIndex(const std::string& name) {
    auto found = std::find(fonts_.begin(), fonts_.end(), name);
    if (found != fonts_.end()) {
        return static_cast<int>(found - fonts_.begin());
    }
    fonts_.push_back(name);
    return static_cast<int>(fonts_.size()) - 1;
}

// Index 0 of the colour table is "automatic", which readers show as black.
int Writer::colorIndex(std::uint32_t color) {
    color &= 0xFFFFFF;
    if (color == 0) {
        return 0;
    }
    auto found = std::find(colors_.begin(), colors_.end(), color);
    if (found != colors_.end()) {
        return static_cast<int>(found - colors_.begin()) + 1;
    }
    colors_.push_back(color);
    return static_cast<int>(colors_.size());
}

void Writer::writeRun(const TextRun& run) {
    const TextStyle& style = styleOf(run.textStyle);
    int halfPoints = std::clamp(style.sizePoints, 1, 1638) * 2;
    body_ += "\\plain\\f" + std::to_string(fontIndex(style.fontName)) + "\\fs" +
             std::to_string(halfPoints);
    if (style.bold) {
        body_ += "\\b";
    }
    if (style.italic) {
        body_ += "\\i";
    }
    if (style.underline) {
        body_ += "\\ul";
    }
    if (int color = colorIndex(style.color); color != 0) {
        body_ += "\\cf" + std::to_string(color);
    }
    body_ += ' ';
    writeText(run.text, false);
}

// Text as ASCII RTF. In a font name a semicolon would end the entry early and a line
// end has no meaning, so both are left out there.
void Writer::writeText(const std::string& text, bool inFontName) {
    std::u16string units = common::utf8ToUtf16(text);
    for (std::size_t i = 0; i < units.size(); ++i) {
        char16_t unit = units[i];
        bool lineEnd = unit == u'\r' || unit == u'\n';
        if (inFontName && (unit == u';' || lineEnd)) {
            continue;
        }
        if (lineEnd) {
            if (unit == u'\r' && i + 1 < units.size() && units[i + 1] == u'\n') {
                ++i;  // "\r\n" is one line end, marked so that it reads back as "\r\n"
                body_ += "{\\*\\" + std::string(kCrLfMarker) + "}";
            }
            body_ += "\\line ";
        } else if (unit == u'\t') {
            body_ += "\\tab ";
        } else if (unit == u'\\' || unit == u'{' || unit == u'}') {
            body_ += '\\';
            body_ += static_cast<char>(unit);
        } else if (unit >= 0x20 && unit < 0x7F) {
            body_ += static_cast<char>(unit);
        } else {
            body_ += "\\u" + std::to_string(static_cast<std::int16_t>(unit)) + "?";
        }
    }
}

}  // namespace

std::string saveRtf(const Document& document) {
    return Writer(document).write();
}

}  // namespace richtext
