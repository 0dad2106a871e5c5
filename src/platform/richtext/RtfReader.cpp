// Reading RTF into the document model.
//
// The reader is a single pass over the text: a tokenizer hands out control words, control
// symbols, braces and characters, and a stack of group states says what each of them
// means at that point. The stack is bounded; groups nested deeper than it are skipped
// whole, so hostile nesting costs neither stack nor memory. Numbers saturate, \bin skips
// at most what is left, and every step consumes input, so the pass always ends.

#include <algorithm>
#include <array>
#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "common/Utf.h"
#include "platform/richtext/Rtf.h"

namespace richtext {
namespace {

constexpr std::size_t kMaxDepth = 1000;
constexpr std::size_t kMaxWordLength = 32;
constexpr std::int64_t kNumberLimit = 1'000'000'000;
constexpr int kDefaultHalfPoints = 24;  // RTF's default size: 12 points
constexpr char16_t kReplacement = 0xFFFD;

// Code pages: the characters of bytes 0x80 and up. Cells the code page leaves undefined
// keep the byte's own value, as the system's converter does.
constexpr std::array<char16_t, 32> kCp1252High = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,
};

constexpr std::array<char16_t, 64> kCp1251High = {
    0x0402, 0x0403, 0x201A, 0x0453, 0x201E, 0x2026, 0x2020, 0x2021, 0x20AC, 0x2030, 0x0409,
    0x2039, 0x040A, 0x040C, 0x040B, 0x040F, 0x0452, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x0098, 0x2122, 0x0459, 0x203A, 0x045A, 0x045C, 0x045B, 0x045F, 0x00A0,
    0x040E, 0x045E, 0x0408, 0x00A4, 0x0490, 0x00A6, 0x00A7, 0x0401, 0x00A9, 0x0404, 0x00AB,
    0x00AC, 0x00AD, 0x00AE, 0x0407, 0x00B0, 0x00B1, 0x0406, 0x0456, 0x0491, 0x00B5, 0x00B6,
    0x00B7, 0x0451, 0x2116, 0x0454, 0x00BB, 0x0458, 0x0405, 0x0455, 0x0457,
};

// A byte in code page 1251 or (for every other code page) 1252.
char16_t decodeByte(unsigned char byte, int codePage) {
    if (byte < 0x80) {
        return byte;
    }
    if (codePage == 1251) {
        // 0xC0 to 0xFF are the Cyrillic letters in alphabetical order.
        return byte >= 0xC0 ? static_cast<char16_t>(0x0410 + (byte - 0xC0))
                            : kCp1251High[byte - 0x80];
    }
    return byte < 0xA0 ? kCp1252High[byte - 0x80] : byte;
}

// Groups whose text is not document text. Any group opened with \* is skipped as well.
constexpr std::array<std::string_view, 34> kSkippedDestinations = {
    "stylesheet",
    "info",
    "pict",
    "object",
    "header",
    "headerl",
    "headerr",
    "headerf",
    "footer",
    "footerl",
    "footerr",
    "footerf",
    "footnote",
    "annotation",
    "fldinst",
    "listtable",
    "listoverridetable",
    "revtbl",
    "rsidtbl",
    "xmlnstbl",
    "filetbl",
    "themedata",
    "latentstyles",
    "datastore",
    "colorschememapping",
    "generator",
    "pntext",
    "listtext",
    "nonshppict",
    "author",
    "operator",
    "title",
    "subject",
    "comment",
};

enum class Destination : std::uint8_t { Text, FontTable, ColorTable, Skip };

struct CharFormat {
    int font = -1;  // -1: the document's default font
    int halfPoints = kDefaultHalfPoints;
    bool bold = false;
    bool italic = false;
    bool underline = false;
    int color = 0;  // index into the colour table; 0 is "automatic"
    friend bool operator==(const CharFormat&, const CharFormat&) = default;
};

struct GroupState {
    CharFormat format;
    Alignment alignment = Alignment::Left;
    int unicodeSkip = 1;
    Destination destination = Destination::Text;
};

struct Token {
    enum class Kind : std::uint8_t { End, Open, Close, Word, Symbol, Char } kind = Kind::End;
    std::string_view word;  // a control word's letters, or a control symbol's character
    bool hasNumber = false;
    int number = 0;
    char character = 0;
};

class Reader {
public:
    Reader(std::string_view rtf, Document& document) : rtf_(rtf), document_(document) {}

    bool read();

private:
    Token next();
    void handleWord(const Token& token);
    void handleSymbol(char symbol);
    void handleChar(char c);
    void closeGroup();

    void emit(char16_t unit);
    void flushText();
    void endParagraph();
    void finishParagraph(Alignment alignment, bool evenIfEmpty);
    void addItem(Item item);
    TextStyle lookOf(const CharFormat& format) const;

    GroupState& state() { return stack_.back(); }
    bool inText() const { return stack_.back().destination == Destination::Text; }

    std::string_view rtf_;
    std::size_t pos_ = 0;
    Document& document_;

    std::vector<GroupState> stack_;
    std::size_t skippedDepth_ = 0;  // groups opened beyond kMaxDepth, not yet closed
    int fallbackToSkip_ = 0;
    int codePage_ = 1252;
    int defaultFont_ = 0;

    std::map<int, std::string> fonts_;
    int fontNumber_ = 0;
    std::u16string fontName_;

    std::vector<std::uint32_t> colors_;
    std::array<int, 3> colorParts_ = {-1, -1, -1};

    Paragraph paragraph_;
    std::u16string pending_;
    CharFormat pendingFormat_;
};

bool Reader::read() {
    if (!rtf_.starts_with("{\\rtf")) {
        return false;
    }
    bool closed = false;
    for (Token token = next(); token.kind != Token::Kind::End; token = next()) {
        if (skippedDepth_ > 0) {
            skippedDepth_ += token.kind == Token::Kind::Open;
            skippedDepth_ -= token.kind == Token::Kind::Close;
            continue;
        }
        switch (token.kind) {
            case Token::Kind::Open:
                fallbackToSkip_ = 0;
                if (stack_.size() >= kMaxDepth) {
                    skippedDepth_ = 1;
                    break;
                }
                stack_.push_back(stack_.empty() ? GroupState{} : stack_.back());
                break;
            case Token::Kind::Close:
                fallbackToSkip_ = 0;
                closeGroup();
                closed = stack_.empty();
                break;
            case Token::Kind::Word:
                handleWord(token);
                break;
            case Token::Kind::Symbol:
                handleSymbol(token.character);
                break;
            case Token::Kind::Char:
                handleChar(token.character);
                break;
            case Token::Kind::End:
                break;
        }
        if (closed) {
            break;
        }
    }
    if (!closed) {
        // Cut short: keep the text of the paragraph that was being read.
        finishParagraph(stack_.empty() ? Alignment::Left : state().alignment, false);
    }
    return closed;
}

// The next token; the input is never read past its end and every call but the one that
// reports End consumes at least one byte.
Token Reader::next() {
    Token token;
    if (pos_ >= rtf_.size()) {
        return token;
    }
    char c = rtf_[pos_++];
    if (c == '{') {
        token.kind = Token::Kind::Open;
        return token;
    }
    if (c == '}') {
        token.kind = Token::Kind::Close;
        return token;
    }
    if (c != '\\') {
        token.kind = Token::Kind::Char;
        token.character = c;
        return token;
    }
    if (pos_ >= rtf_.size()) {
        return token;  // a lone backslash at the end: nothing more to read
    }
    auto isLetter = [](char ch) { return (ch >= 'a' && ch <= 'z') || (ch >= 'A' && ch <= 'Z'); };
    auto isDigit = [](char ch) { return ch >= '0' && ch <= '9'; };
    if (!isLetter(rtf_[pos_])) {
        token.kind = Token::Kind::Symbol;
        token.character = rtf_[pos_++];
        return token;
    }
    std::size_t start = pos_;
    while (pos_ < rtf_.size() && isLetter(rtf_[pos_])) {
        ++pos_;
    }
    token.kind = Token::Kind::Word;
    token.word = rtf_.substr(start, std::min(pos_ - start, kMaxWordLength + 1));
    bool negative = false;
    if (pos_ + 1 < rtf_.size() && rtf_[pos_] == '-' && isDigit(rtf_[pos_ + 1])) {
        negative = true;
        ++pos_;
    }
    std::int64_t value = 0;
    while (pos_ < rtf_.size() && isDigit(rtf_[pos_])) {
        token.hasNumber = true;
        value = std::min(value * 10 + (rtf_[pos_] - '0'), kNumberLimit);
        ++pos_;
    }
    token.number = static_cast<int>(negative ? -value : value);
    if (pos_ < rtf_.size() && rtf_[pos_] == ' ') {
        ++pos_;  // the delimiter belongs to the control word
    }
    return token;
}

void Reader::handleWord(const Token& token) {
    std::string_view word = token.word;
    int n = token.number;
    bool on = !token.hasNumber || n != 0;

    if (word == "bin") {
        // Binary data: skip the bytes it claims, but never past the end.
        std::size_t count = token.hasNumber && n > 0 ? static_cast<std::size_t>(n) : 0;
        pos_ += std::min(count, rtf_.size() - pos_);
        return;
    }
    if (stack_.empty()) {
        return;
    }
    GroupState& group = state();
    if (fallbackToSkip_ > 0 && group.destination == Destination::Text) {
        --fallbackToSkip_;  // a control word stands for one fallback character
        return;
    }
    if (std::find(kSkippedDestinations.begin(), kSkippedDestinations.end(), word) !=
        kSkippedDestinations.end()) {
        group.destination = Destination::Skip;
        return;
    }
    if (group.destination == Destination::Skip) {
        return;
    }
    if (word == "fonttbl") {
        group.destination = Destination::FontTable;
    } else if (word == "colortbl") {
        group.destination = Destination::ColorTable;
    } else if (group.destination == Destination::FontTable) {
        if (word == "f") {
            fontNumber_ = n;
            fontName_.clear();
        } else if (word == "u" && token.hasNumber) {
            fontName_ += n < 0 ? static_cast<char16_t>(n + 65536) : static_cast<char16_t>(n);
        }
    } else if (group.destination == Destination::ColorTable) {
        int part = word == "red" ? 0 : word == "green" ? 1 : word == "blue" ? 2 : -1;
        if (part >= 0) {
            colorParts_[part] = std::clamp(n, 0, 255);
        }
    } else if (word == "ansicpg") {
        codePage_ = n;
    } else if (word == "deff") {
        defaultFont_ = n;
    } else if (word == "uc") {
        group.unicodeSkip = std::clamp(n, 0, 16);
    } else if (word == "u" && token.hasNumber) {
        // The value is a signed 16-bit number; anything outside that range is not a
        // character and stands in as U+FFFD so that its place in the text is kept.
        int unit = n < 0 ? n + 65536 : n;
        emit(unit >= 0 && unit <= 0xFFFF ? static_cast<char16_t>(unit) : kReplacement);
        fallbackToSkip_ = group.unicodeSkip;
    } else if (word == "par") {
        endParagraph();
    } else if (word == "pard") {
        group.alignment = Alignment::Left;
    } else if (word == "ql" || word == "qj") {
        group.alignment = Alignment::Left;
    } else if (word == "qc") {
        group.alignment = Alignment::Center;
    } else if (word == "qr") {
        group.alignment = Alignment::Right;
    } else if (word == "line") {
        addItem(LineBreak{});
    } else if (word == "tab") {
        emit(u'\t');
    } else if (word == "plain") {
        group.format = CharFormat{};
    } else if (word == "b") {
        group.format.bold = on;
    } else if (word == "i") {
        group.format.italic = on;
    } else if (word == "ul") {
        group.format.underline = on;
    } else if (word == "ulnone") {
        group.format.underline = false;
    } else if (word == "f") {
        group.format.font = n;
    } else if (word == "fs") {
        group.format.halfPoints = token.hasNumber && n > 0 ? std::min(n, 3276) : kDefaultHalfPoints;
    } else if (word == "cf") {
        group.format.color = n;
    }
    // Every other control word is ignored; the text around it is kept.
}

void Reader::handleSymbol(char symbol) {
    if (stack_.empty()) {
        return;
    }
    if (symbol == '*') {
        state().destination = Destination::Skip;
        return;
    }
    if (symbol == '\'') {
        // Two hexadecimal digits; anything else leaves the bytes to be read as text.
        auto hex = [](char c) {
            return c >= '0' && c <= '9'   ? c - '0'
                   : c >= 'a' && c <= 'f' ? c - 'a' + 10
                   : c >= 'A' && c <= 'F' ? c - 'A' + 10
                                          : -1;
        };
        if (pos_ + 2 > rtf_.size() || hex(rtf_[pos_]) < 0 || hex(rtf_[pos_ + 1]) < 0) {
            return;
        }
        auto byte = static_cast<unsigned char>(hex(rtf_[pos_]) * 16 + hex(rtf_[pos_ + 1]));
        pos_ += 2;
        handleChar(static_cast<char>(byte));
        return;
    }
    if (symbol == '\\' || symbol == '{' || symbol == '}') {
        handleChar(symbol);
        return;
    }
    if (fallbackToSkip_ > 0) {
        --fallbackToSkip_;
        return;
    }
    if (!inText()) {
        return;
    }
    if (symbol == '\n' || symbol == '\r') {
        endParagraph();  // a backslash before a line end is a paragraph mark
    } else if (symbol == '~') {
        emit(0x00A0);
    } else if (symbol == '_') {
        emit(0x2011);
    }
}

void Reader::handleChar(char c) {
    if (stack_.empty()) {
        return;
    }
    GroupState& group = state();
    if (c == '\r' || c == '\n') {
        return;  // line ends in RTF source only lay it out
    }
    if (fallbackToSkip_ > 0 && group.destination == Destination::Text) {
        --fallbackToSkip_;
        return;
    }
    char16_t unit = decodeByte(static_cast<unsigned char>(c), codePage_);
    switch (group.destination) {
        case Destination::Text:
            if (unit >= 0x20 || unit == u'\t') {
                emit(unit);
            }
            break;
        case Destination::FontTable:
            if (c == ';') {
                fonts_[fontNumber_] = common::utf16ToUtf8(fontName_);
                fontName_.clear();
            } else {
                fontName_ += unit;
            }
            break;
        case Destination::ColorTable:
            if (c == ';') {
                bool automatic = colorParts_[0] < 0 && colorParts_[1] < 0 && colorParts_[2] < 0;
                auto part = [&](int i) {
                    return static_cast<std::uint32_t>(std::max(colorParts_[i], 0));
                };
                colors_.push_back(automatic ? 0 : (part(0) << 16) | (part(1) << 8) | part(2));
                colorParts_ = {-1, -1, -1};
            }
            break;
        case Destination::Skip:
            break;
    }
}

void Reader::closeGroup() {
    if (stack_.empty()) {
        return;
    }
    // A font entry written without its closing semicolon ends with its group.
    if (state().destination == Destination::FontTable && !fontName_.empty()) {
        fonts_[fontNumber_] = common::utf16ToUtf8(fontName_);
        fontName_.clear();
    }
    if (stack_.size() == 1) {
        // The document ends: its last paragraph needs no closing \par.
        finishParagraph(state().alignment, false);
    }
    stack_.pop_back();
}

void Reader::emit(char16_t unit) {
    if (!inText()) {
        return;
    }
    if (!pending_.empty() && !(pendingFormat_ == state().format)) {
        flushText();
    }
    pendingFormat_ = state().format;
    pending_ += unit;
}

void Reader::flushText() {
    if (pending_.empty()) {
        return;
    }
    int style = document_.styles.textStyleFor(lookOf(pendingFormat_));
    std::string text = common::utf16ToUtf8(pending_);
    pending_.clear();
    if (!paragraph_.items.empty()) {
        if (auto* last = std::get_if<TextRun>(&paragraph_.items.back());
            last && last->textStyle == style) {
            last->text += text;
            return;
        }
    }
    paragraph_.items.push_back(TextRun{style, std::move(text)});
}

void Reader::addItem(Item item) {
    if (!inText()) {
        return;
    }
    flushText();
    paragraph_.items.push_back(std::move(item));
}

void Reader::endParagraph() {
    if (!stack_.empty() && inText()) {
        finishParagraph(state().alignment, true);
    }
}

void Reader::finishParagraph(Alignment alignment, bool evenIfEmpty) {
    flushText();
    if (paragraph_.items.empty() && !evenIfEmpty) {
        return;
    }
    paragraph_.paragraphStyle = document_.styles.paragraphStyleFor(alignment);
    document_.paragraphs.push_back(std::move(paragraph_));
    paragraph_ = Paragraph{};
}

TextStyle Reader::lookOf(const CharFormat& format) const {
    TextStyle look;
    auto font = fonts_.find(format.font < 0 ? defaultFont_ : format.font);
    if (font != fonts_.end() && !font->second.empty()) {
        look.fontName = font->second;
    }
    look.sizePoints = (format.halfPoints + 1) / 2;
    look.bold = format.bold;
    look.italic = format.italic;
    look.underline = format.underline;
    if (format.color > 0 && static_cast<std::size_t>(format.color) < colors_.size()) {
        look.color = colors_[format.color];
    }
    return look;
}

}  // namespace

bool loadRtf(std::string_view rtf, Document& document) {
    return Reader(rtf, document).read();
}

}  // namespace richtext
