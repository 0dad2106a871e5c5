// The document model: plain text in and out, the program's style sheet, finding styles.

#include <gtest/gtest.h>

#include <string>

#include "platform/richtext/Document.h"

namespace {

using richtext::Alignment;
using richtext::Document;
using richtext::LineBreak;
using richtext::OpaqueItem;
using richtext::Paragraph;
using richtext::StyleSheet;
using richtext::TextRun;
using richtext::TextStyle;

TEST(PlainTextTest, LoadingAndSavingGivesBackTheSameBytes) {
    // The last text gives its length, 3 + 1 + 6 = 10, because a string built from the literal
    // alone would stop at the NUL.
    const std::string texts[] = {
        "",
        "one line",
        "first\r\nsecond\r\n",
        "first\nsecond",
        "lone\rcarriage\r",
        "\ttabbed\tcolumns\t",
        "Gr\xC3\xBC\xC3\x9F"
        "e \xE2\x82\xAC 5",
        "ansi \xE9t\xE9",  // 8-bit text that is not UTF-8 passes untouched
        "\n\n\n",
        std::string("nul\0inside", 10),
    };
    for (const std::string& text : texts) {
        Document document = richtext::loadPlainText(text);
        // The whole text becomes one run in one paragraph, even when it is empty. Line ends stay
        // inside the run as they were, which is how a mix of \r\n, \n and \r can come back
        // unchanged.
        ASSERT_EQ(document.paragraphs.size(), 1u) << text;
        EXPECT_EQ(document.paragraphs[0].paragraphStyle, 0);
        ASSERT_EQ(document.paragraphs[0].items.size(), 1u);
        EXPECT_EQ(std::get<TextRun>(document.paragraphs[0].items[0]).textStyle, 0);
        EXPECT_EQ(richtext::savePlainText(document), text);
    }
}

TEST(PlainTextTest, LoadingKeepsTheGivenSheet) {
    // A sheet unlike the standard one, so that a loader which ignored it would be noticed.
    StyleSheet sheet;
    sheet.textStyles.push_back(TextStyle{.name = "Only"});
    sheet.paragraphStyles.push_back({"Only", Alignment::Right});
    EXPECT_EQ(richtext::loadPlainText("x", sheet).styles, sheet);
    EXPECT_EQ(richtext::loadPlainText("x").styles, StyleSheet::standard());
}

TEST(PlainTextTest, SavingJoinsParagraphsAndLineBreaksAndSkipsOpaqueItems) {
    Document document;
    document.paragraphs = {
        Paragraph{0, {TextRun{0, "Title"}}},
        Paragraph{1, {TextRun{1, "bold "}, TextRun{0, "plain"}, LineBreak{}, TextRun{0, "next"}}},
        Paragraph{0, {}},
        Paragraph{0, {OpaqueItem{7, {1, 2, 3}}, TextRun{0, "after picture"}}},
    };
    // Line ends go between paragraphs and not after the last. The empty third paragraph therefore
    // shows as two line ends in a row, and the opaque item adds nothing.
    EXPECT_EQ(richtext::savePlainText(document), "Title\nbold plain\nnext\n\nafter picture");
    // No paragraphs at all save as the same text as one empty paragraph.
    EXPECT_EQ(richtext::savePlainText(Document{}), "");
}

TEST(StyleSheetTest, StandardSheetHasTheProgramsStylesInOrder) {
    struct Expected {
        const char* name;
        bool bold, italic, underline;
        std::uint32_t color;
        bool hypertext;
    };
    // The order is part of the check, since runs refer to styles by index: 0 is what plain text
    // uses, and 1 is what the lookup of the heading's look must return.
    const Expected expected[] = {
        {"Normal text", false, false, false, 0x000000, false},
        {"Heading", true, false, false, 0x0000FF, false},
        {"Subheading", true, false, false, 0x000080, false},
        {"Keywords", false, true, false, 0x800000, false},
        {"Jump 1", false, false, true, 0x008000, true},
        {"Jump 2", false, false, true, 0x008000, true},
    };
    const StyleSheet sheet = StyleSheet::standard();
    // Has to be fatal: with fewer styles the loop would index past the end of the sheet.
    ASSERT_EQ(sheet.textStyles.size(), std::size(expected));
    for (std::size_t i = 0; i < std::size(expected); ++i) {
        const TextStyle& style = sheet.textStyles[i];
        SCOPED_TRACE(expected[i].name);
        EXPECT_EQ(style.name, expected[i].name);
        EXPECT_EQ(style.fontName, "Arial");
        EXPECT_EQ(style.bold, expected[i].bold);
        EXPECT_EQ(style.italic, expected[i].italic);
        EXPECT_EQ(style.underline, expected[i].underline);
        EXPECT_EQ(style.color, expected[i].color);
        EXPECT_EQ(style.hypertext, expected[i].hypertext);
    }
    ASSERT_EQ(sheet.paragraphStyles.size(), 2u);
    EXPECT_EQ(sheet.paragraphStyles[0],
              (richtext::ParagraphStyle{"Paragraph Style", Alignment::Left}));
    EXPECT_EQ(sheet.paragraphStyles[1], (richtext::ParagraphStyle{"Centered", Alignment::Center}));
}

TEST(StyleSheetTest, SameLookIgnoresOnlyTheName) {
    // The other fields keep their defaults, among them the font Arial and size 10.
    const TextStyle base{.name = "a"};
    EXPECT_TRUE(base.sameLook(TextStyle{.name = "b"}));
    // Each entry changes one field from its default. A new field in TextStyle that affects the
    // look needs an entry here.
    const TextStyle differing[] = {
        {.name = "", .fontName = "Times"}, {.name = "", .sizePoints = 12},
        {.name = "", .bold = true},        {.name = "", .italic = true},
        {.name = "", .underline = true},   {.name = "", .color = 0x010203},
        {.name = "", .hypertext = true},
    };
    for (const TextStyle& other : differing) {
        // Asked both ways round, as the answer must not depend on which style is the receiver.
        EXPECT_FALSE(base.sameLook(other));
        EXPECT_FALSE(other.sameLook(base));
    }
}

TEST(StyleSheetTest, TextStyleForReusesAMatchingLookAndAddsAMissingOneOnce) {
    StyleSheet sheet = StyleSheet::standard();

    // Matches Heading, at index 1, in everything but the name, which the search leaves out.
    TextStyle heading{.name = "not the sheet's name", .bold = true, .color = 0x0000FF};
    EXPECT_EQ(sheet.textStyleFor(heading), 1);
    // Jump 1 and Jump 2 look alike: the first one wins.
    EXPECT_EQ(sheet.textStyleFor(
                  TextStyle{.name = "", .underline = true, .color = 0x008000, .hypertext = true}),
              4);

    const TextStyle boldPlain{.name = "", .bold = true};
    const int added = sheet.textStyleFor(boldPlain);
    // The standard sheet fills indices 0 to 5, and none of its styles is bold in black, so the new
    // one is appended at 6. Existing indices stay valid.
    EXPECT_EQ(added, 6);
    ASSERT_EQ(sheet.textStyles.size(), 7u);
    EXPECT_TRUE(sheet.textStyles[6].sameLook(boldPlain));
    // The name passed in was empty; the sheet makes one from font, size and formats. Black is not
    // mentioned.
    EXPECT_EQ(sheet.textStyles[6].name, "Arial 10 bold");
    // A second request finds the style added by the first, so the size stays at 7.
    EXPECT_EQ(sheet.textStyleFor(boldPlain), added);
    EXPECT_EQ(sheet.textStyles.size(), 7u);

    const TextStyle big{
        .name = "", .fontName = "Courier New", .sizePoints = 14, .italic = true, .color = 0xFF0000};
    EXPECT_EQ(sheet.textStyleFor(big), 7);
    // A colour other than black ends the name as six hexadecimal digits.
    EXPECT_EQ(sheet.textStyles[7].name, "Courier New 14 italic #FF0000");
}

TEST(StyleSheetTest, ParagraphStyleForReusesAnAlignmentAndAddsAMissingOneOnce) {
    StyleSheet sheet = StyleSheet::standard();
    EXPECT_EQ(sheet.paragraphStyleFor(Alignment::Left), 0);
    EXPECT_EQ(sheet.paragraphStyleFor(Alignment::Center), 1);
    // The standard sheet has left and centered only, so right is appended at 2. Asking again
    // returns 2 as well, and the size of 3 below shows that nothing was added twice.
    EXPECT_EQ(sheet.paragraphStyleFor(Alignment::Right), 2);
    EXPECT_EQ(sheet.paragraphStyleFor(Alignment::Right), 2);
    ASSERT_EQ(sheet.paragraphStyles.size(), 3u);
    EXPECT_EQ(sheet.paragraphStyles[2].alignment, Alignment::Right);
}

}  // namespace
