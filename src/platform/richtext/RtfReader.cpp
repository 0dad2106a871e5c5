// Reading RTF into the document model.
//
// The reader is a single pass over the tokens, with a stack of group states that says what
// each token means at that point. The stack is bounded; groups nested deeper than it are
// skipped whole, so hostile nesting costs neither stack nor memory. Numbers saturate,
// \bin takes at most what is left, and every step consumes input, so the pass always ends.
//
// Bytes of 8-bit text (\'hh, and raw bytes above 0x7F) are gathered until something else
// comes and then decoded together, so that the two bytes of a double-byte character meet
// even when the trail byte is written as a plain character ("\'83A").

#include <algorithm>
#include <array>
#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "common/Utf.h"
#include "platform/richtext/CodePages.h"
#include "platform/richtext/Rtf.h"
#include "platform/richtext/RtfTokenizer.h"
#include "platform/richtext/RtfWords.h"

namespace richtext {
namespace {

constexpr std::size_t kMaxDepth = 1000;
constexpr int kDefaultHalfPoints = 24;  // RTF's default size: 12 points
constexpr char16_t kReplacement = 0xFFFD;

enum class Destination : std::uint8_t { Text, FontTable, ColorTable, Picture, Skip };

struct CharFormat {
    int font = -1;  // -1: the document's default font
    int halfPoints = kDefaultHalfPoints;
    bool bold = false;
    bool italic = false;
    bool underline = false;
    bool hidden = false;
    int color = 0;  // index into the colour table; 0 is "automatic"
    friend bool operator==(const CharFormat&, const CharFormat&) = default;
};

struct GroupState {
    CharFormat format;
    Alignment alignment = Alignment::Left;
    int unicodeSkip = 1;
    Destination destination = Destination::Text;
    bool inTable = false;       // \intbl: the paragraph is in a table cell
    bool inAside = false;       // inside a footnote's or a text box's text
    bool optional = false;      // opened with \*, its destination word not seen yet
    bool opensPicture = false;  // this group is a \pict
    bool opensAside = false;    // this group is a \footnote or a \shptxt
};

struct FontEntry {
    std::string name;
    int codePage = 0;  // 0: the document's
};

using Kind = RtfToken::Kind;

class Reader {
public:
    Reader(std::string_view rtf, Document& document)
        : rtf_(rtf), tokens_(rtf), document_(document) {}

    RtfReadResult read();

private:
    void handleWord(const RtfToken& token);
    bool handleDestination(std::string_view word, GroupState& group);
    void handleTextWord(const RtfToken& token, GroupState& group);
    void handleSymbol(char symbol);
    void handleChar(char c);
    void openGroup();
    void closeGroup();

    int textCodePage() const;
    void flushBytes();
    void put(char16_t unit);
    void emit(char16_t unit);
    void emitSeparators();
    void flushText();
    void endParagraph();
    void finishParagraph(Alignment alignment, bool evenIfEmpty);
    void addItem(Item item);
    bool paragraphHasContent() const;
    TextStyle lookOf(const CharFormat& format) const;

    GroupState& state() { return stack_.back(); }
    const GroupState& state() const { return stack_.back(); }
    bool inText() const { return !stack_.empty() && state().destination == Destination::Text; }
    bool showing() const { return inText() && !state().format.hidden; }

    std::string_view rtf_;
    RtfTokenizer tokens_;
    Document& document_;
    RtfReadResult result_;

    std::vector<GroupState> stack_;
    std::size_t skippedDepth_ = 0;  // groups opened beyond kMaxDepth, not yet closed
    int fallbackToSkip_ = 0;

    CodePageDecoder decoder_;
    std::string bytes_;  // 8-bit text not decoded yet
    int documentCodePage_ = kDefaultCodePage;
    int defaultFont_ = 0;

    std::map<int, FontEntry> fonts_;
    int fontNumber_ = 0;
    FontEntry font_;  // the entry being read
    std::u16string fontName_;

    std::vector<std::uint32_t> colors_;
    std::array<int, 3> colorParts_ = {-1, -1, -1};

    std::vector<std::uint8_t> picture_;
    int pictureHighNibble_ = -1;

    int footnotes_ = 0;
    bool cellTabPending_ = false;  // a cell ended; a tab goes before the next one's text
    bool breakPending_ = false;    // a line break goes before more text (around an aside)
    bool crlfPending_ = false;     // {\*\crlf} came: the next \line is "\r\n" in the run

    Paragraph paragraph_;
    std::u16string pending_;
    CharFormat pendingFormat_;
};

RtfReadResult Reader::read() {
    if (!rtf_.starts_with("{\\rtf")) {
        return result_;
    }
    result_.isRtf = true;
    for (RtfToken token = tokens_.next(); token.kind != Kind::End; token = tokens_.next()) {
        if (skippedDepth_ > 0) {
            skippedDepth_ += token.kind == Kind::Open;
            skippedDepth_ -= token.kind == Kind::Close;
            continue;
        }
        // Bytes of 8-bit text wait for what follows: a trail byte may come as \'hh, as an
        // escaped character or as a plain one.
        bool maybeByte =
            token.kind == Kind::Char ||
            (token.kind == Kind::Symbol && (token.character == '\'' || token.character == '\\' ||
                                            token.character == '{' || token.character == '}'));
        if (!maybeByte) {
            flushBytes();
        }
        switch (token.kind) {
            case Kind::Open:
                openGroup();
                break;
            case Kind::Close:
                closeGroup();
                break;
            case Kind::Word:
                handleWord(token);
                break;
            case Kind::Symbol:
                handleSymbol(token.character);
                break;
            case Kind::Char:
                handleChar(token.character);
                break;
            case Kind::End:
                break;
        }
        if (stack_.empty()) {
            result_.complete = true;
            break;
        }
    }
    if (!result_.complete) {
        // Cut short: keep the text of the paragraph that was being read.
        flushBytes();
        finishParagraph(stack_.empty() ? Alignment::Left : state().alignment, false);
    }
    return result_;
}

void Reader::openGroup() {
    fallbackToSkip_ = 0;
    if (stack_.size() >= kMaxDepth) {
        skippedDepth_ = 1;
        ++result_.tooDeepGroups;
        return;
    }
    GroupState group = stack_.empty() ? GroupState{} : stack_.back();
    group.optional = false;
    group.opensPicture = false;
    group.opensAside = false;
    stack_.push_back(group);
}

void Reader::closeGroup() {
    fallbackToSkip_ = 0;
    if (stack_.empty()) {
        return;
    }
    GroupState closing = state();
    // A font entry written without its closing semicolon ends with its group.
    if (closing.destination == Destination::FontTable && !fontName_.empty()) {
        font_.name = common::utf16ToUtf8(fontName_);
        fonts_[fontNumber_] = font_;
        fontName_.clear();
    }
    if (stack_.size() == 1) {
        // The document ends: its last paragraph needs no closing \par.
        finishParagraph(closing.alignment, false);
    }
    stack_.pop_back();
    if (closing.opensPicture && !picture_.empty() && showing()) {
        addItem(OpaqueItem{OpaqueItem::kPicture, std::move(picture_)});
    }
    if (closing.opensPicture) {
        picture_.clear();
        pictureHighNibble_ = -1;
    }
    if (closing.opensAside && showing()) {
        breakPending_ = true;
    }
}

void Reader::handleWord(const RtfToken& token) {
    std::string_view word = token.word;
    if (word == "bin") {
        // Binary data: the bytes it claims, but never past the end. They belong to a
        // picture when one is being read, and are no text anywhere else.
        std::size_t count =
            token.hasNumber && token.number > 0 ? static_cast<std::size_t>(token.number) : 0;
        std::string_view bytes = tokens_.take(count);
        if (!stack_.empty() && state().destination == Destination::Picture) {
            picture_.insert(picture_.end(), bytes.begin(), bytes.end());
        }
        return;
    }
    if (stack_.empty()) {
        return;
    }
    GroupState& group = state();
    if (fallbackToSkip_ > 0 &&
        (group.destination == Destination::Text || group.destination == Destination::FontTable)) {
        --fallbackToSkip_;  // a control word stands for one fallback character
        return;
    }
    if (handleDestination(word, group)) {
        return;
    }
    switch (group.destination) {
        case Destination::Skip:
        case Destination::Picture:
            return;
        case Destination::FontTable:
            if (word == "f") {
                fontNumber_ = token.number;
                font_ = FontEntry{};
                fontName_.clear();
            } else if (word == "fcharset") {
                if (font_.codePage == 0) {
                    font_.codePage = codePageOfCharset(token.number);
                }
            } else if (word == "cpg") {
                font_.codePage = token.number;  // an explicit code page outranks the charset
            } else if (word == "u" && token.hasNumber) {
                fontName_ +=
                    static_cast<char16_t>(token.number < 0 ? token.number + 65536 : token.number);
                fallbackToSkip_ = group.unicodeSkip;
            }
            return;
        case Destination::ColorTable: {
            int part = word == "red" ? 0 : word == "green" ? 1 : word == "blue" ? 2 : -1;
            if (part >= 0) {
                colorParts_[static_cast<std::size_t>(part)] = std::clamp(token.number, 0, 255);
            }
            return;
        }
        case Destination::Text:
            handleTextWord(token, group);
            return;
    }
}

// Words that open a destination: true when `word` was one.
bool Reader::handleDestination(std::string_view word, GroupState& group) {
    if (group.optional && word == kCrLfMarker && group.destination == Destination::Text) {
        // The mark names the \line that follows; the group itself holds nothing.
        crlfPending_ = showing();
        group.optional = false;
        group.destination = Destination::Skip;
        return true;
    }
    if (group.optional) {
        group.optional = false;
        // Only text destinations this reader knows are read; \* asks every other to be skipped.
        if (!isReadOptionalDestination(word) || group.destination != Destination::Text) {
            group.destination = Destination::Skip;
            return true;
        }
    }
    if (isSkippedDestination(word)) {
        group.destination = Destination::Skip;
        return true;
    }
    if (group.destination == Destination::Skip) {
        return true;
    }
    if (word == "fonttbl") {
        group.destination = Destination::FontTable;
    } else if (word == "colortbl") {
        group.destination = Destination::ColorTable;
    } else if (word == "pict" && group.destination == Destination::Text) {
        group.destination = Destination::Picture;
        group.opensPicture = true;
        picture_.clear();
        pictureHighNibble_ = -1;
    } else if ((word == "footnote" || word == "shptxt") && group.destination == Destination::Text) {
        // An aside, a footnote or the text of a text box, goes where its reference or its
        // anchor is, on lines of its own.
        breakPending_ = showing() && paragraphHasContent();
        group.opensAside = true;
        group.inAside = true;
    } else {
        return false;
    }
    return true;
}

void Reader::handleTextWord(const RtfToken& token, GroupState& group) {
    std::string_view word = token.word;
    int n = token.number;
    bool on = !token.hasNumber || n != 0;
    if (auto character = specialCharacter(word)) {
        emit(*character);
    } else if (word == "u" && token.hasNumber) {
        // The value is a signed 16-bit number; anything outside that range is not a
        // character and stands in as U+FFFD so that its place in the text is kept.
        int unit = n < 0 ? n + 65536 : n;
        emit(unit >= 0 && unit <= 0xFFFF ? static_cast<char16_t>(unit) : kReplacement);
        fallbackToSkip_ = group.unicodeSkip;
    } else if (word == "uc") {
        group.unicodeSkip = std::clamp(n, 0, 16);
    } else if (word == "ansicpg") {
        if (n > 0) {
            documentCodePage_ = n;
        }
    } else if (word == "ansi" || word == "mac" || word == "pc" || word == "pca") {
        documentCodePage_ = word == "ansi"  ? 1252
                            : word == "mac" ? 10000
                            : word == "pc"  ? 437
                                            : 850;
    } else if (word == "deff") {
        defaultFont_ = n;
    } else if (word == "par") {
        if (group.inAside) {
            breakPending_ = showing();  // the aside's paragraphs are lines of its own
        } else if (group.inTable) {
            addItem(LineBreak{});  // a paragraph inside a cell stays in its row's line
        } else {
            endParagraph();
        }
    } else if (word == "sect" || word == "page" || word == "column") {
        if (paragraphHasContent()) {
            endParagraph();
        }
    } else if (word == "cell" || word == "nestcell") {
        emitSeparators();  // the cell before this one was empty
        cellTabPending_ = true;
    } else if (word == "row") {
        cellTabPending_ = false;
        endParagraph();
    } else if (word == "intbl") {
        group.inTable = true;
    } else if (word == "pard") {
        group.alignment = Alignment::Left;
        group.inTable = false;
    } else if (word == "ql" || word == "qj") {
        group.alignment = Alignment::Left;
    } else if (word == "qc") {
        group.alignment = Alignment::Center;
    } else if (word == "qr") {
        group.alignment = Alignment::Right;
    } else if (word == "line") {
        if (std::exchange(crlfPending_, false)) {
            emit(u'\r');
            emit(u'\n');
        } else if (showing()) {
            addItem(LineBreak{});
        }
    } else if (word == "tab") {
        emit(u'\t');
    } else if (word == "chftn") {
        // The footnote's number: counted at the reference, repeated in the note.
        if (!group.inAside) {
            ++footnotes_;
        }
        for (char digit : std::to_string(std::max(footnotes_, 1))) {
            emit(static_cast<char16_t>(digit));
        }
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
    } else if (word == "v") {
        group.format.hidden = on;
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
        state().optional = true;
        return;
    }
    if (symbol == '\'') {
        // Two hexadecimal digits; anything else leaves the bytes to be read as text.
        int byte = tokens_.hexByte();
        if (byte < 0) {
            flushBytes();
            return;
        }
        if (fallbackToSkip_ > 0 && (inText() || state().destination == Destination::FontTable)) {
            --fallbackToSkip_;
            return;
        }
        if (inText() || state().destination == Destination::FontTable) {
            bytes_ += static_cast<char>(byte);
        }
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
    bool textual =
        group.destination == Destination::Text || group.destination == Destination::FontTable;
    if (fallbackToSkip_ > 0 && textual) {
        --fallbackToSkip_;
        return;
    }
    if (textual) {
        // A byte above 0x7F is 8-bit text, and so is a plain character that completes a
        // double-byte character whose lead byte came before it. The bytes are decoded as
        // soon as they end on a character, so no run of them is looked through twice.
        auto byte = static_cast<unsigned char>(c);
        if (byte >= 0x80) {
            bytes_ += c;
            return;
        }
        bool trailByte = !bytes_.empty() &&
                         decoder_.endsInsideCharacter(
                             bytes_, group.destination == Destination::Text
                                         ? textCodePage()
                                         : (font_.codePage ? font_.codePage : documentCodePage_));
        if (trailByte) {
            bytes_ += c;
            flushBytes();
            return;
        }
        flushBytes();
        put(static_cast<char16_t>(byte));
        return;
    }
    switch (group.destination) {
        case Destination::ColorTable:
            if (c == ';') {
                bool automatic = colorParts_[0] < 0 && colorParts_[1] < 0 && colorParts_[2] < 0;
                auto part = [&](std::size_t i) {
                    return static_cast<std::uint32_t>(std::max(colorParts_[i], 0));
                };
                colors_.push_back(automatic ? 0 : (part(0) << 16) | (part(1) << 8) | part(2));
                colorParts_ = {-1, -1, -1};
            }
            break;
        case Destination::Picture: {
            // The picture's bytes as hexadecimal digits; anything else is layout.
            int value = c >= '0' && c <= '9'   ? c - '0'
                        : c >= 'a' && c <= 'f' ? c - 'a' + 10
                        : c >= 'A' && c <= 'F' ? c - 'A' + 10
                                               : -1;
            if (value < 0) {
                break;
            }
            if (pictureHighNibble_ < 0) {
                pictureHighNibble_ = value;
            } else {
                picture_.push_back(static_cast<std::uint8_t>(pictureHighNibble_ * 16 + value));
                pictureHighNibble_ = -1;
            }
            break;
        }
        default:
            break;
    }
}

int Reader::textCodePage() const {
    auto font = fonts_.find(state().format.font < 0 ? defaultFont_ : state().format.font);
    if (font != fonts_.end() && font->second.codePage != 0) {
        return font->second.codePage;
    }
    return documentCodePage_;
}

void Reader::flushBytes() {
    if (bytes_.empty()) {
        return;
    }
    std::u16string units;
    bool forFontName = !stack_.empty() && state().destination == Destination::FontTable;
    int codePage =
        forFontName ? (font_.codePage ? font_.codePage : documentCodePage_) : textCodePage();
    result_.undecodableBytes += decoder_.decode(bytes_, codePage, units);
    bytes_.clear();
    for (char16_t unit : units) {
        put(unit);
    }
}

// A character of 8-bit text or of a plain character, where the destination wants it.
void Reader::put(char16_t unit) {
    if (stack_.empty()) {
        return;
    }
    if (state().destination == Destination::FontTable) {
        if (unit == u';') {
            font_.name = common::utf16ToUtf8(fontName_);
            fonts_[fontNumber_] = font_;
            fontName_.clear();
        } else {
            fontName_ += unit;
        }
    } else if (unit >= 0x20 || unit == u'\t') {
        emit(unit);
    }
}

void Reader::emit(char16_t unit) {
    crlfPending_ = false;  // the mark holds only for a \line that follows it at once
    if (!showing()) {
        return;
    }
    emitSeparators();
    if (!pending_.empty() && !(pendingFormat_ == state().format)) {
        flushText();
    }
    pendingFormat_ = state().format;
    pending_ += unit;
}

// What goes before the next content of the paragraph: the line break around an aside,
// the tab between two cells.
void Reader::emitSeparators() {
    if (breakPending_) {
        breakPending_ = false;
        flushText();
        paragraph_.items.push_back(LineBreak{});
    }
    if (cellTabPending_) {
        cellTabPending_ = false;
        emit(u'\t');
    }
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
    crlfPending_ = false;
    if (!showing()) {
        return;
    }
    emitSeparators();
    flushText();
    paragraph_.items.push_back(std::move(item));
}

bool Reader::paragraphHasContent() const {
    return !pending_.empty() || !paragraph_.items.empty();
}

void Reader::endParagraph() {
    if (inText()) {
        finishParagraph(state().alignment, true);
    }
}

void Reader::finishParagraph(Alignment alignment, bool evenIfEmpty) {
    flushText();
    cellTabPending_ = false;
    breakPending_ = false;
    crlfPending_ = false;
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
    if (font != fonts_.end() && !font->second.name.empty()) {
        look.fontName = font->second.name;
    }
    look.sizePoints = (format.halfPoints + 1) / 2;
    look.bold = format.bold;
    look.italic = format.italic;
    look.underline = format.underline;
    if (format.color > 0 && static_cast<std::size_t>(format.color) < colors_.size()) {
        look.color = colors_[static_cast<std::size_t>(format.color)];
    }
    return look;
}

}  // namespace

std::string RtfReadResult::problem() const {
    if (!isRtf) {
        return "the text is not RTF";
    }
    std::string text;
    auto add = [&](const std::string& part) { text += (text.empty() ? "" : "; ") + part; };
    if (!complete) {
        add("the RTF is cut short");
    }
    if (tooDeepGroups > 0) {
        add(std::to_string(tooDeepGroups) + " groups nested too deep were left out");
    }
    if (undecodableBytes > 0) {
        add(std::to_string(undecodableBytes) + " bytes are no character of their code page");
    }
    return text;
}

RtfReadResult readRtf(std::string_view rtf, Document& document) {
    return Reader(rtf, document).read();
}

bool loadRtf(std::string_view rtf, Document& document) {
    return readRtf(rtf, document).complete;
}

}  // namespace richtext
