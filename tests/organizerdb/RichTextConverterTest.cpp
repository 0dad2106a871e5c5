// The five conversions of descriptions and note bodies, as the stores use them.

#include <gtest/gtest.h>

#include "organizerdb/RichTextConverter.h"
#include "platform/richtext/Rvf.h"

namespace {

TEST(RichTextConverter, PlainTextSurvivesADescriptionByteForByte) {
    RichTextConverter converter;
    for (std::string_view text : {"Call Bob", "", "two\r\nlines\r\n", "lf\nonly", "tab\there",
                                  "Zo\xc3\xab \xd0\x94\xd0\xbe\xd0\xbc"}) {
        EXPECT_EQ(converter.DescriptionToText(converter.TextToDescription(text)), text);
    }
}

TEST(RichTextConverter, FormattedParagraphsReadAsTheirText) {
    RichTextConverter converter;
    const std::string rtf =
        "{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0 Arial;}}"
        "\\pard\\plain\\b Bold\\b0  start\\par\\pard\\qc\\i centred\\i0\\par}";
    std::vector<std::uint8_t> description = converter.RtfToDescription(rtf);
    EXPECT_EQ(converter.DescriptionToText(description), "Bold start\ncentred");
    // The description keeps the formats: its RTF reads as the same text with bold in it.
    std::string again = converter.DescriptionToRtf(description);
    EXPECT_NE(again.find("\\b"), std::string::npos);
    EXPECT_EQ(converter.RtfToText(again), "Bold start\ncentred");
}

TEST(RichTextConverter, BodiesThatDifferOnlyInFormattingHaveOneText) {
    RichTextConverter converter;
    EXPECT_EQ(converter.RtfToText("{\\rtf1\\ansi Shopping list\\par}"),
              converter.RtfToText("{\\rtf1\\ansi{\\b Shopping} {\\i\\ul list}\\par}"));
}

// A note body goes to the handheld as RTF and comes back from it as RTF: its line ends come
// back as they went, while the text the two sides are compared by reads every CR LF as LF
// (a lone CR stays: it ends no line the handheld shows).
TEST(RichTextConverter, NoteBodiesKeepTheirLineEndsAndCompareWithoutThem) {
    RichTextConverter converter;
    const struct {
        std::string_view text;
        std::string_view compared;
    } cases[] = {
        {"a\nb", "a\nb"},
        {"a\r\nb", "a\nb"},
        {"a\nb\r\nc\n", "a\nb\nc\n"},
        {"a\r\n\r\n\r\nb\r\n", "a\n\n\nb\n"},
        {"\r\n", "\n"},
    };
    for (const auto& body : cases) {
        SCOPED_TRACE(body.text);
        const std::vector<std::uint8_t> description = converter.TextToDescription(body.text);
        const std::string rtf = converter.DescriptionToRtf(description);
        EXPECT_EQ(converter.DescriptionToText(converter.RtfToDescription(rtf)), body.text);
        EXPECT_EQ(converter.RtfToText(rtf), body.compared);
        EXPECT_EQ(converter.DescriptionToNoteText(description), body.compared);
    }
}

TEST(RichTextConverter, StylesTheRtfNeedsAreAddedToTheSheet) {
    RichTextConverter converter;
    std::size_t before = converter.styleSheet().textStyles.size();
    converter.RtfToDescription("{\\rtf1\\ansi{\\fonttbl{\\f0 Courier New;}}\\f0\\fs40 Big\\par}");
    EXPECT_GT(converter.styleSheet().textStyles.size(), before);
    std::size_t grown = converter.styleSheet().textStyles.size();
    converter.RtfToDescription("{\\rtf1\\ansi{\\fonttbl{\\f0 Courier New;}}\\f0\\fs40 Again\\par}");
    EXPECT_EQ(converter.styleSheet().textStyles.size(), grown);  // found, not added twice
}

TEST(RichTextConverter, DamagedInputGivesWhatItHolds) {
    RichTextConverter converter;
    const std::vector<std::uint8_t> garbage{0x00, 0xff, 0x13, 0x37};
    EXPECT_EQ(converter.DescriptionToText(garbage), "");
    EXPECT_EQ(converter.RtfToText("not rtf at all"), "");
    std::vector<std::uint8_t> description = converter.TextToDescription("kept");
    description.resize(description.size() - 1);  // cut short
    EXPECT_NO_THROW(converter.DescriptionToText(description));
}

}  // namespace
