// RVF: a saved document loads back equal; damaged or foreign buffers are refused without
// reading past the buffer, keeping what was read before the damage.

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "platform/richtext/Rvf.h"

namespace {

using richtext::Alignment;
using richtext::Document;
using richtext::LineBreak;
using richtext::OpaqueItem;
using richtext::Paragraph;
using richtext::TextRun;
using richtext::TextStyle;

using Bytes = std::vector<std::uint8_t>;

// Covers what the format has to carry, so a field or item kind that saving or loading drops shows
// up as an inequality in the round trip. The truncation test cuts this same document at each of
// its bytes, so anything added here is also tested for every partial read.
Document richDocument() {
    Document document;
    // The three lookups come before the paragraphs because they return indexes into this
    // document's own sheet, adding a style it lacks. The runs and paragraphs below refer to styles
    // only by these numbers.
    const int bold = document.styles.textStyleFor(TextStyle{.name = "", .bold = true});
    const int courier = document.styles.textStyleFor(TextStyle{.name = "",
                                                               .fontName = "Courier New",
                                                               .sizePoints = 14,
                                                               .italic = true,
                                                               .underline = true,
                                                               .color = 0x123456});
    const int right = document.styles.paragraphStyleFor(Alignment::Right);
    // The awkward values are deliberate: opaque data with zero and 0xFF bytes, opaque data of no
    // length, an empty run, a paragraph without items, and a CR LF that must stay inside its run
    // instead of becoming a LineBreak.
    document.paragraphs = {
        Paragraph{1, {TextRun{1, "Heading"}}},
        Paragraph{0,
                  {TextRun{0, "plain "}, TextRun{bold, "bold"}, LineBreak{},
                   TextRun{courier, "caf\xC3\xA9\r\n"}}},
        Paragraph{right, {OpaqueItem{0x50494354, {0, 1, 2, 0xFF, 0}}, LineBreak{}}},
        Paragraph{0, {}},
        Paragraph{0, {OpaqueItem{9, {}}, TextRun{0, ""}}},
    };
    return document;
}

// Little-endian uint32 at `offset`.
void putU32(Bytes& bytes, std::size_t offset, std::uint32_t value) {
    // Shifting writes the low byte first whatever the host's byte order: 0x7FFFFFFF becomes FF FF
    // FF 7F. The caller must leave four bytes from `offset` on, since the indexing is unchecked.
    for (int i = 0; i < 4; ++i) {
        bytes[offset + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(value >> (8 * i));
    }
}

// A small buffer whose offsets the damage tests name: no text styles apart from one,
// one paragraph style, one paragraph with one run.
Document smallDocument() {
    Document document;
    // Replaces the default sheet, so both style counts are 1 and index 0 is the only valid one.
    // The font name stays at its default, whose five bytes are counted in kParagraphStyleCount;
    // another default length would shift every later offset.
    document.styles.textStyles = {TextStyle{.name = "N"}};
    document.styles.paragraphStyles = {{"P", Alignment::Left}};
    document.paragraphs = {Paragraph{0, {TextRun{0, "hi"}}}};
    return document;
}
// Offsets in saveRvf(smallDocument()).
constexpr std::size_t kTextStyleCount = 6;
// Past the count come the name (length and one byte), the font name (length and five bytes), the
// size, one byte of flags and the colour: 6 + 4 + 5 + 9 + 4 + 1 + 4 = 33.
constexpr std::size_t kParagraphStyleCount = kTextStyleCount + 4 + (4 + 1) + (4 + 5) + 4 + 1 + 4;
constexpr std::size_t kParagraphCount = kParagraphStyleCount + 4 + (4 + 1) + 1;
constexpr std::size_t kParagraphStyle = kParagraphCount + 4;
constexpr std::size_t kItemCount = kParagraphStyle + 4;
// The extra byte is the item's tag, so the tag stands at kRunStyle - 1.
constexpr std::size_t kRunStyle = kItemCount + 4 + 1;
constexpr std::size_t kRunLength = kRunStyle + 4;

TEST(RvfTest, SavedDocumentLoadsBackEqual) {
    for (const Document& original : {richDocument(), Document{}, smallDocument()}) {
        const Bytes bytes = richtext::saveRvf(original);
        Document loaded;
        loaded.paragraphs.push_back(Paragraph{});  // replaced, not added to
        ASSERT_TRUE(richtext::loadRvf(bytes, loaded));
        EXPECT_EQ(loaded, original);
    }
}

TEST(RvfTest, BufferStartsWithMagicAndVersionAndIsLittleEndian) {
    const Bytes bytes = richtext::saveRvf(smallDocument());
    // Guards the indexed reads below. The checks also pin the offsets the damage tests write to:
    // with a wrong offset those tests could still see a refusal, but for another reason.
    ASSERT_GE(bytes.size(), kRunLength + 4);
    EXPECT_EQ(std::memcmp(bytes.data(), "QRVF\x01\x00", 6), 0);
    EXPECT_EQ(bytes[kTextStyleCount], 1);
    EXPECT_EQ(bytes[kParagraphStyleCount], 1);
    EXPECT_EQ(bytes[kParagraphCount], 1);
    EXPECT_EQ(bytes[kRunLength], 2);
    EXPECT_EQ(bytes.size(), kRunLength + 4 + 2);
}

TEST(RvfTest, EveryTruncationIsRefusedAndKeepsOnlyWholeRecords) {
    const Document original = richDocument();
    const Bytes bytes = richtext::saveRvf(original);
    // Stops one byte short of the full size, because the whole buffer is valid and would load.
    for (std::size_t size = 0; size < bytes.size(); ++size) {
        SCOPED_TRACE(size);
        // A copy of exactly `size` bytes, so that the sanitizers see any read past it.
        const Bytes prefix(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(size));
        Document loaded;
        EXPECT_FALSE(richtext::loadRvf(prefix, loaded));
        // What was read is a leading part of the original.
        ASSERT_LE(loaded.styles.textStyles.size(), original.styles.textStyles.size());
        for (std::size_t i = 0; i < loaded.styles.textStyles.size(); ++i) {
            EXPECT_EQ(loaded.styles.textStyles[i], original.styles.textStyles[i]);
        }
        ASSERT_LE(loaded.paragraphs.size(), original.paragraphs.size());
        for (std::size_t p = 0; p < loaded.paragraphs.size(); ++p) {
            const auto& items = loaded.paragraphs[p].items;
            const auto& whole = original.paragraphs[p].items;
            // Must stop the test on failure: the three-iterator std::equal below reads as many
            // items from `whole` as `items` has.
            ASSERT_LE(items.size(), whole.size());
            EXPECT_TRUE(std::equal(items.begin(), items.end(), whole.begin()));
        }
        // And a partly read document is itself a sound one.
        Document again;
        EXPECT_TRUE(richtext::loadRvf(richtext::saveRvf(loaded), again));
        EXPECT_EQ(again, loaded);
    }
}

TEST(RvfTest, DamagedOrForeignBuffersAreRefused) {
    const Bytes valid = richtext::saveRvf(smallDocument());
    struct Case {
        const char* what;
        std::size_t offset;
        std::uint32_t value;  // written as uint32 at offset, or as one byte when `byte`
        bool byte;
    };
    // Offsets reached by subtraction are single bytes just before a named field:
    // kParagraphStyleCount - 5 is the flags byte, ahead of the four colour bytes, and
    // kParagraphCount - 1 is the alignment. A text length of 3 asks for one byte more than the two
    // left in the buffer.
    const Case cases[] = {
        {"wrong magic", 0, 'X', true},
        {"version 0", 4, 0, true},
        {"version 2", 4, 2, true},
        {"huge text-style count", kTextStyleCount, 0xFFFFFFFF, false},
        {"huge paragraph-style count", kParagraphStyleCount, 0x7FFFFFFF, false},
        {"huge paragraph count", kParagraphCount, 0xFFFFFFF0, false},
        {"huge item count", kItemCount, 0xFFFFFFFF, false},
        {"huge text length", kRunLength, 0xFFFFFFFF, false},
        {"text length one too long", kRunLength, 3, false},
        {"name length past the end", kTextStyleCount + 4, 0x40000000, false},
        {"unknown style flag", kParagraphStyleCount - 5, 0x10, true},
        {"unknown alignment", kParagraphCount - 1, 3, true},
        {"paragraph style out of range", kParagraphStyle, 1, false},
        {"text style out of range", kRunStyle, 1, false},
        {"negative text style", kRunStyle, 0xFFFFFFFF, false},
        {"unknown item tag", kRunStyle - 1, 4, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Bytes damaged = valid;
        if (c.byte) {
            damaged[c.offset] = static_cast<std::uint8_t>(c.value);
        } else {
            putU32(damaged, c.offset, c.value);
        }
        Document loaded;
        EXPECT_FALSE(richtext::loadRvf(damaged, loaded));
    }

    Document loaded;
    EXPECT_FALSE(richtext::loadRvf(Bytes{}, loaded));
    EXPECT_EQ(loaded, (Document{.styles = {}, .paragraphs = {}}));

    Bytes trailing = valid;
    trailing.push_back(0);
    // A refusal does not mean an empty result: here the document is complete and only the return
    // value tells of the extra byte.
    EXPECT_FALSE(richtext::loadRvf(trailing, loaded));
    EXPECT_EQ(loaded, smallDocument());  // everything before the stray byte is kept
}

TEST(RvfTest, DamageKeepsWhatWasReadBefore) {
    Bytes bytes = richtext::saveRvf(smallDocument());
    // The sheet has one style, so index 5 is out of range. The paragraph is kept while its bad run
    // is not, which leaves one paragraph without items.
    putU32(bytes, kRunStyle, 5);
    Document loaded;
    ASSERT_FALSE(richtext::loadRvf(bytes, loaded));
    EXPECT_EQ(loaded.styles, smallDocument().styles);
    ASSERT_EQ(loaded.paragraphs.size(), 1u);
    EXPECT_TRUE(loaded.paragraphs[0].items.empty());

    Bytes foreign = richtext::saveRvf(smallDocument());
    foreign[0] = '{';
    // Starts from a filled document, so the empty result shows that even a buffer refused at its
    // first byte clears the old contents.
    loaded = smallDocument();
    ASSERT_FALSE(richtext::loadRvf(foreign, loaded));
    EXPECT_TRUE(loaded.styles.textStyles.empty());
    EXPECT_TRUE(loaded.paragraphs.empty());
}

}  // namespace
