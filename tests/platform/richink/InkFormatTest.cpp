/*
 * Checks the ink note format by saving documents with richink::saveInk and reading them back with
 * richink::loadInk. Sound notes must come back equal, apart from what the format does not carry.
 * Damaged notes must make loadInk return false, while the paragraphs read before the damage stay
 * in the document. Most tests start from sampleDocument(), and smallNote() gives a note written
 * out by hand whose bytes can be changed at known offsets.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/richink/InkFormat.h"

namespace {

using richtext::Alignment;
using richtext::Document;
using richtext::LineBreak;
using richtext::Paragraph;
using richtext::TextRun;
using richtext::TextStyle;

// Sets the three formats ink carries and leaves font, size and colour at their defaults, so such a
// style can survive a round trip unchanged.
TextStyle look(bool bold, bool italic, bool underline) {
    TextStyle style;
    style.bold = bold;
    style.italic = italic;
    style.underline = underline;
    return style;
}

// Two paragraphs with every combination of formats that matters, a line break, text
// outside ASCII and a line end inside a run.
Document sampleDocument() {
    Document document;
    // A reference, since textStyleFor and paragraphStyleFor may add to the sheet, and the indices
    // they return mean something only in this document's own sheet.
    auto& sheet = document.styles;
    Paragraph first;
    first.paragraphStyle = sheet.paragraphStyleFor(Alignment::Left);
    // A braced list is evaluated from left to right, so looks enter the sheet in reading order and
    // two calls of this function build equal documents.
    first.items = {
        TextRun{sheet.textStyleFor(look(false, false, false)), "plain "},
        TextRun{sheet.textStyleFor(look(true, false, false)), "bold "},
        TextRun{sheet.textStyleFor(look(false, true, false)), "italic "},
        LineBreak{},
        TextRun{sheet.textStyleFor(look(false, false, true)), "underlined\nline"},
    };
    Paragraph second;
    second.paragraphStyle = sheet.paragraphStyleFor(Alignment::Center);
    second.items = {
        TextRun{sheet.textStyleFor(look(true, true, true)), "all three, Grüße €"},
    };
    Paragraph third;
    third.paragraphStyle = sheet.paragraphStyleFor(Alignment::Right);
    third.items = {TextRun{sheet.textStyleFor(look(false, false, false)), "right"}};
    document.paragraphs = {first, second, third};
    return document;
}

TEST(InkFormat, RoundTripKeepsTextFormatsAndAlignment) {
    const Document original = sampleDocument();
    const auto ink = richink::saveInk(original);
    Document loaded;
    ASSERT_TRUE(richink::loadInk(ink, loaded));
    EXPECT_EQ(loaded, original);
}

TEST(InkFormat, EmptyDocumentRoundTrips) {
    Document loaded;
    // A note without paragraphs still has its header and a count of zero, unlike input of no bytes
    // at all, which is refused.
    ASSERT_TRUE(richink::loadInk(richink::saveInk(Document{}), loaded));
    EXPECT_TRUE(loaded.paragraphs.empty());
}

TEST(InkFormat, FontsSizesAndPicturesAreLeftOut) {
    Document document;
    TextStyle heading = look(true, false, false);
    heading.fontName = "Courier New";
    heading.sizePoints = 18;
    heading.color = 0xFF0000;
    Paragraph paragraph;
    // Of these three items only the first can be stored: the opaque item has no form in ink, and
    // the empty run has no text.
    paragraph.items = {TextRun{document.styles.textStyleFor(heading), "Title"},
                       richtext::OpaqueItem{7, {1, 2, 3}}, TextRun{0, ""}};
    document.paragraphs = {paragraph};

    Document loaded;
    ASSERT_TRUE(richink::loadInk(richink::saveInk(document), loaded));
    ASSERT_EQ(loaded.paragraphs.size(), 1u);
    ASSERT_EQ(loaded.paragraphs[0].items.size(), 1u);
    const auto& run = std::get<TextRun>(loaded.paragraphs[0].items[0]);
    EXPECT_EQ(run.text, "Title");
    // sameLook compares everything but the name, so this also shows that font, size and colour
    // went back to their defaults while bold stayed.
    EXPECT_TRUE(loaded.styles.textStyles[run.textStyle].sameLook(look(true, false, false)));
}

TEST(InkFormat, TrailingZeroBytesAreAccepted) {
    auto ink = richink::saveInk(sampleDocument());
    ink.insert(ink.end(), 37, 0);
    Document loaded;
    ASSERT_TRUE(richink::loadInk(ink, loaded));
    EXPECT_EQ(loaded, sampleDocument());
}

TEST(InkFormat, TrailingGarbageIsRefusedButTheNoteIsKept) {
    auto ink = richink::saveInk(sampleDocument());
    // Zeros come first so that the check has to look at all the trailing bytes and not just the
    // next one.
    ink.insert(ink.end(), {0, 0, 1});
    Document loaded;
    EXPECT_FALSE(richink::loadInk(ink, loaded));
    EXPECT_EQ(loaded, sampleDocument());
}

TEST(InkFormat, EveryPrefixOfANoteIsRefused) {
    const auto ink = richink::saveInk(sampleDocument());
    // Stops one short of the full size, as the whole note is valid. Length 0 is included.
    for (std::size_t length = 0; length < ink.size(); ++length) {
        Document loaded;
        EXPECT_FALSE(richink::loadInk(std::span(ink.data(), length), loaded)) << length;
    }
}

TEST(InkFormat, ANoteCutShortKeepsWhatWasRead) {
    const Document original = sampleDocument();
    const auto ink = richink::saveInk(original);
    // Cut inside the last paragraph's text.
    Document loaded;
    // Two bytes less leave "rig" of "right". The third paragraph is still there, but its content
    // is not checked.
    EXPECT_FALSE(richink::loadInk(std::span(ink.data(), ink.size() - 2), loaded));
    ASSERT_EQ(loaded.paragraphs.size(), 3u);
    EXPECT_EQ(loaded.paragraphs[0], original.paragraphs[0]);
    EXPECT_EQ(loaded.paragraphs[1], original.paragraphs[1]);
}

// A one-paragraph note with one text piece, for damaging byte by byte.
std::vector<std::uint8_t> smallNote() {
    // Numbers are stored low byte first. The fields start at offsets 0 (magic), 4 (version), 6
    // (paragraph count), 10 (alignment), 11 (piece count), 15 (tag), 16 (format bits), 17 (text
    // length) and 21 (text), 23 bytes in all. The offsets in the cases below rest on this layout.
    return {0xD1, 'I', 'N', 'K', 1, 0,             // magic, version 1
            1,    0,   0,   0,                     // one paragraph
            0,    1,   0,   0,   0,                // left, one piece
            1,    1,   2,   0,   0, 0, 'h', 'i'};  // text, bold, 2 bytes
}

TEST(InkFormat, DamagedNotesAreRefused) {
    Document check;
    // If the undamaged note were refused, every case below would pass without proving anything.
    ASSERT_TRUE(richink::loadInk(smallNote(), check)) << "the fixture must be a valid note";

    // One kind of damage: bytes written over smallNote() from offset on.
    struct Case {
        const char* what;
        std::size_t offset;
        std::vector<std::uint8_t> bytes;
    };
    const Case cases[] = {
        {"wrong magic", 1, {'X'}},
        {"unknown version", 4, {2}},
        {"paragraph count beyond the bytes", 6, {0xFF, 0xFF, 0xFF, 0xFF}},
        {"unknown alignment", 10, {3}},
        {"piece count beyond the bytes", 11, {0xFF, 0xFF, 0xFF, 0x7F}},
        {"unknown piece tag", 15, {9}},
        {"reserved format bit", 16, {0x08}},
        {"text length beyond the bytes", 17, {0xFF, 0xFF, 0xFF, 0xFF}},
        {"invalid UTF-8", 21, {0xC0, 0x80}},
    };
    for (const auto& c : cases) {
        auto note = smallNote();
        // Overwrites in place and never lengthens the note, so offset plus the number of bytes may
        // not exceed 23. The last case just fits: 21 + 2.
        std::copy(c.bytes.begin(), c.bytes.end(), note.begin() + static_cast<long>(c.offset));
        Document loaded;
        EXPECT_FALSE(richink::loadInk(note, loaded)) << c.what;
    }
}

}  // namespace
