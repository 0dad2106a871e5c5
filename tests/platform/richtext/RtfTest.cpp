#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/richtext/Rtf.h"

namespace richtext {
namespace {

// A run's text with the look of its style, for comparing read documents.
struct SeenRun {
    std::string text;
    TextStyle look;
};

std::vector<std::vector<SeenRun>> runsOf(const Document& document) {
    std::vector<std::vector<SeenRun>> paragraphs;
    for (const Paragraph& paragraph : document.paragraphs) {
        auto& runs = paragraphs.emplace_back();
        for (const Item& item : paragraph.items) {
            if (const auto* run = std::get_if<TextRun>(&item)) {
                runs.push_back({run->text, document.styles.textStyles.at(run->textStyle)});
            } else if (std::holds_alternative<LineBreak>(item)) {
                runs.push_back({"<br>", TextStyle{}});
            }
        }
    }
    return paragraphs;
}

Document read(const std::string& rtf, bool expectComplete = true) {
    Document document;
    EXPECT_EQ(loadRtf(rtf, document), expectComplete) << rtf;
    return document;
}

const std::string kHeader =
    "{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0\\fswiss Arial;}{\\f1\\froman Times New Roman;}}"
    "{\\colortbl;\\red255\\green0\\blue0;\\red0\\green0\\blue128;}";

// Each case: a body after the header, and the one run of the one paragraph it gives.
struct LookCase {
    const char* body;
    const char* text;
    bool bold, italic, underline;
    int points;
    std::uint32_t color;
    const char* font;
};

TEST(RtfReadTest, CharacterFormattingGivesTheRunsLook) {
    const LookCase cases[] = {
        {"\\b bold\\b0 }", "bold", true, false, false, 12, 0, "Arial"},
        {"\\i\\ul x}", "x", false, true, true, 12, 0, "Arial"},
        {"\\ul\\ulnone x}", "x", false, false, false, 12, 0, "Arial"},
        {"\\fs20 x}", "x", false, false, false, 10, 0, "Arial"},
        {"\\fs24 x}", "x", false, false, false, 12, 0, "Arial"},
        {"\\cf1 x}", "x", false, false, false, 12, 0xFF0000, "Arial"},
        {"\\cf2 x}", "x", false, false, false, 12, 0x000080, "Arial"},
        {"\\cf9 x}", "x", false, false, false, 12, 0, "Arial"},  // beyond the table
        {"\\f1 x}", "x", false, false, false, 12, 0, "Times New Roman"},
        {"\\b\\i\\fs40\\cf1\\f1\\plain x}", "x", false, false, false, 12, 0, "Arial"},
        {"{\\b\\cf1 }x}", "x", false, false, false, 12, 0, "Arial"},  // group restores
    };
    for (const LookCase& c : cases) {
        SCOPED_TRACE(c.body);
        auto runs = runsOf(read(kHeader + c.body));
        ASSERT_EQ(runs.size(), 1u);
        ASSERT_EQ(runs[0].size(), 1u);
        const SeenRun& run = runs[0][0];
        EXPECT_EQ(run.text, c.text);
        EXPECT_EQ(run.look.bold, c.bold);
        EXPECT_EQ(run.look.italic, c.italic);
        EXPECT_EQ(run.look.underline, c.underline);
        EXPECT_EQ(run.look.sizePoints, c.points);
        EXPECT_EQ(run.look.color, c.color);
        EXPECT_EQ(run.look.fontName, c.font);
    }
}

TEST(RtfReadTest, RunsSplitWhereTheFormattingChanges) {
    auto runs = runsOf(read(kHeader + "a{\\b b{\\i c}d}e\\b f\\b0 g}"));
    ASSERT_EQ(runs.size(), 1u);
    std::vector<std::pair<std::string, bool>> seen;
    for (const SeenRun& run : runs[0]) {
        seen.emplace_back(run.text, run.look.bold);
    }
    std::vector<std::pair<std::string, bool>> expected = {{"a", false}, {"b", true},  {"c", true},
                                                          {"d", true},  {"e", false}, {"f", true},
                                                          {"g", false}};
    EXPECT_EQ(seen, expected);
    EXPECT_TRUE(runs[0][2].look.italic);
    EXPECT_FALSE(runs[0][3].look.italic);
}

// Each case: a whole RTF text and the plain text it reads as.
TEST(RtfReadTest, TextAndParagraphs) {
    const std::pair<const char*, const char*> cases[] = {
        {"{\\rtf1 one\\par two\\par}", "one\ntwo"},
        {"{\\rtf1 one\\par two}", "one\ntwo"},
        {"{\\rtf1 one\\par\\par two}", "one\n\ntwo"},
        {"{\\rtf1 a\\line b\\tab c}", "a\nb\tc"},
        // The CR LF mark makes the \\line right after it "\r\n", and nothing else.
        {"{\\rtf1 a{\\*\\crlf}\\line b{\\*\\crlf}\\line}", "a\r\nb\r\n"},
        {"{\\rtf1 a{\\*\\crlf}b\\line c}", "ab\nc"},
        {"{\\rtf1 a{\\*\\crlf}\\par\\line b}", "a\n\nb"},
        {"{\\rtf1 a{\\*\\crlf}{\\*\\crlf}\\line\\line b}", "a\r\n\nb"},
        {"{\\rtf1 {\\v a{\\*\\crlf}\\line }b}", "b"},
        {"{\\rtf1 a\\page b\\sect\\sect c\\par\\page d}",
         "a\nb\nc\nd"},  // a break ends a line once
        {"{\\rtf1 a\r\nb}", "ab"},
        {"{\\rtf1 \\\\ \\{ \\}}", "\\ { }"},
        {"{\\rtf1\\uc1 \\u1078?\\u-4064?x}", "\xD0\xB6\xEF\x80\xA0x"},
        {"{\\rtf1\\uc2 \\u1078\\'3f\\'3fx}", "\xD0\xB6x"},
        {"{\\rtf1 \\u1078 ?x}", "\xD0\xB6x"},
        {"{\\rtf1 \\u1078{?}x}", "\xD0\xB6?x"},                // a brace ends the fallback
        {"{\\rtf1 \\u-10179?\\u-8704?}", "\xF0\x9F\x98\x80"},  // a surrogate pair
        {"{\\rtf1\\ansi\\ansicpg1252 caf\\'e9 \\'80}", "caf\xC3\xA9 \xE2\x82\xAC"},
        {"{\\rtf1\\ansi\\ansicpg1251 \\'c4\\'e0}", "\xD0\x94\xD0\xB0"},
        {"{\\rtf1\\ansi\\ansicpg437 \\'e9}", "\xCE\x98"},    // every page the system knows
        {"{\\rtf1\\ansi\\ansicpg77777 \\'e9}", "\xC3\xA9"},  // an unknown one reads as 1252
        {"{\\rtf1\\pc \\'f1}", "\xC2\xB1"},                  // \\pc is page 437
        {"{\\rtf1 \\'81x}", "\xC2\x81x"},  // a hole of the page keeps the byte's value
        // The font's character set outranks the document's page, and \\cpg outranks both;
        // ANSI (0) and DEFAULT (1) fonts use the document's page.
        {"{\\rtf1\\ansicpg1252{\\fonttbl{\\f0\\fcharset238 A;}}\\f0 \\'b9}", "\xC4\x85"},
        {"{\\rtf1{\\fonttbl{\\f0\\fcharset204\\cpg1253 A;}}\\f0 \\'e1}", "\xCE\xB1"},
        {"{\\rtf1\\ansicpg1251{\\fonttbl{\\f0\\fcharset0 A;}}\\f0 \\'e0}", "\xD0\xB0"},
        {"{\\rtf1\\ansicpg1251{\\fonttbl{\\f0\\fcharset1 A;}}\\f0 \\'e0}", "\xD0\xB0"},
        {"{\\rtf1{\\fonttbl{\\f0\\fcharset2 Symbol;}}\\f0 a\\'b7}", "a\xEF\x82\xB7"},
        // A double-byte character split by a control word is two bad bytes, not one
        // character made of what the word stands between.
        {"{\\rtf1\\ansicpg932 \\'82\\b A}",
         "\xEF\xBF\xBD"
         "A"},
        {"{\\rtf1 a{\\*\\footnote note}b}", "a\nnote\nb"},        // read although marked \\*
        {"{\\rtf1 a{\\v{\\footnote note}}b}", "ab"},              // a hidden note leaves no line
        {"{\\rtf1{\\footnote note} a}", "note\n a"},              // nothing before it: no line
        {"{\\rtf1 a{\\footnote x\\par y\\par}b}", "a\nx\ny\nb"},  // its last \\par adds no line
        {"{\\rtf1 a{\\field{\\*\\fldinst PAGE}{\\fldrslt 7}}b}", "a7b"},
        {"{\\rtf1 a{\\*\\generator Word;}b}", "ab"},
        {"{\\rtf1 a{\\*\\unknownthing {nested} text}b}", "ab"},
        {"{\\rtf1 a{\\info{\\title T}{\\author A}}b}", "ab"},
        {"{\\rtf1 a{\\stylesheet{\\s0 Normal;}}b}", "ab"},
        {"{\\rtf1 a{\\pict\\wmetafile8 0102ff}b}", "ab"},
        {"{\\rtf1 a{\\v{\\pict 0102ff}}{\\header h}{\\annotation c}b}", "ab"},
        {"{\\rtf1 a{\\pict\\bin3 }}}}b}", "ab"},  // binary bytes are not syntax
        {"{\\rtf1 a\\unknownword b}", "ab"},
        {"{\\rtf1 a}trailing", "a"},
    };
    for (const auto& [rtf, text] : cases) {
        EXPECT_EQ(savePlainText(read(rtf)), text) << rtf;
    }
}

TEST(RtfReadTest, AlignmentGivesParagraphStyles) {
    Document document = read("{\\rtf1\\pard\\qc mid\\par\\pard left\\par\\qr right\\par}");
    ASSERT_EQ(document.paragraphs.size(), 3u);
    const auto& sheet = document.styles.paragraphStyles;
    EXPECT_EQ(sheet.at(document.paragraphs[0].paragraphStyle).name, "Centered");
    EXPECT_EQ(sheet.at(document.paragraphs[1].paragraphStyle).name, "Paragraph Style");
    EXPECT_EQ(sheet.at(document.paragraphs[2].paragraphStyle).alignment, Alignment::Right);
    EXPECT_EQ(sheet.size(), 3u);  // right alignment was added; the others were there
}

TEST(RtfReadTest, StylesTheSheetLacksAreAddedOnce) {
    Document document;
    std::size_t before = document.styles.textStyles.size();
    ASSERT_TRUE(loadRtf(kHeader + "\\fs20 plain \\b\\cf1 red\\b0  gap \\b again}", document));
    ASSERT_EQ(document.paragraphs.size(), 1u);
    std::vector<int> styles;
    for (const Item& item : document.paragraphs[0].items) {
        styles.push_back(std::get<TextRun>(item).textStyle);
    }
    // Arial 10 plain is the sheet's own "Normal text"; bold red was added once and reused.
    ASSERT_EQ(styles.size(), 4u);
    EXPECT_EQ(styles[0], 0);
    EXPECT_EQ(styles[1], styles[3]);
    EXPECT_NE(styles[1], styles[2]);
    EXPECT_EQ(document.styles.textStyles.size(), before + 2);
}

TEST(RtfReadTest, AddsToTheDocumentItIsGiven) {
    Document document = loadPlainText("first");
    ASSERT_TRUE(loadRtf("{\\rtf1 second}", document));
    EXPECT_EQ(savePlainText(document), "first\nsecond");
}

TEST(RtfRoundTripTest, KeepsTextAndCharacterFormats) {
    Document original;
    TextStyle look;
    look.fontName = "Courier New";
    look.sizePoints = 14;
    look.bold = true;
    look.underline = true;
    look.color = 0x123456;
    int custom = original.styles.textStyleFor(look);
    Paragraph first;
    first.paragraphStyle = 1;
    first.items = {TextRun{0, "plain {braces} \\ and tab\there"}, LineBreak{},
                   TextRun{custom, "caf\xC3\xA9 \xD0\xB6 \xF0\x9F\x98\x80"},
                   OpaqueItem{3, {1, 2, 3}}, TextRun{3, "maroon"}};
    Paragraph second;
    second.items = {TextRun{1, "a\r\nb\rc\nd"}};
    original.paragraphs = {first, second, Paragraph{}};  // the last one empty

    std::string rtf = saveRtf(original);
    for (char c : rtf) {
        ASSERT_TRUE(c == '\r' || c == '\n' || (c >= 0x20 && c < 0x7F)) << rtf;
    }
    Document copy;
    ASSERT_TRUE(loadRtf(rtf, copy)) << rtf;

    EXPECT_EQ(savePlainText(copy),
              "plain {braces} \\ and tab\there\ncaf\xC3\xA9 \xD0\xB6 "
              "\xF0\x9F\x98\x80maroon\na\r\nb\nc\nd\n");
    ASSERT_EQ(copy.paragraphs.size(), 3u);
    EXPECT_EQ(copy.styles.paragraphStyles.at(copy.paragraphs[0].paragraphStyle).alignment,
              Alignment::Center);
    auto runs = runsOf(copy);
    auto expectLook = [](const TextStyle& seen, const TextStyle& wanted) {
        EXPECT_EQ(seen.fontName, wanted.fontName);
        EXPECT_EQ(seen.sizePoints, wanted.sizePoints);
        EXPECT_EQ(seen.bold, wanted.bold);
        EXPECT_EQ(seen.italic, wanted.italic);
        EXPECT_EQ(seen.underline, wanted.underline);
        EXPECT_EQ(seen.color, wanted.color);
    };
    ASSERT_EQ(runs[0].size(), 4u);
    expectLook(runs[0][0].look, original.styles.textStyles[0]);
    expectLook(runs[0][2].look, look);
    expectLook(runs[0][3].look, original.styles.textStyles[3]);
    expectLook(runs[1][0].look, original.styles.textStyles[1]);
    EXPECT_TRUE(copy.paragraphs[2].items.empty());

    // A second trip changes nothing more.
    Document again;
    ASSERT_TRUE(loadRtf(saveRtf(copy), again));
    EXPECT_EQ(again, copy);
}

TEST(RtfRoundTripTest, EmptyDocumentStaysEmpty) {
    Document copy;
    ASSERT_TRUE(loadRtf(saveRtf(Document{}), copy));
    EXPECT_TRUE(copy.paragraphs.empty());
}

TEST(RtfReadTest, BodiesDifferingOnlyInFormattingGiveTheSameText) {
    std::string plain = "{\\rtf1\\ansi{\\fonttbl{\\f0 Arial;}}Shopping\\par milk, eggs\\par}";
    std::string styled =
        "{\\rtf1\\ansi\\ansicpg1252{\\fonttbl{\\f0 Arial;}{\\f1 Georgia;}}{\\colortbl;\\red9"
        "\\green9\\blue9;}\\pard\\qc\\b\\fs32\\cf1 Shop{\\i ping}\\par\\pard\\plain\\f1 milk, "
        "{\\ul eggs}\\par}";
    EXPECT_EQ(savePlainText(read(plain)), savePlainText(read(styled)));
    EXPECT_EQ(savePlainText(read(plain)), "Shopping\nmilk, eggs");
}

// The result says what went wrong in words a user can act on, and is clean only for a text
// read whole and understood.
TEST(RtfReadTest, TheResultSaysWhatWasNotUnderstood) {
    struct Case {
        std::string rtf;
        bool isRtf, complete;
        const char* problem;
        const char* text;
    };
    const Case cases[] = {
        {"{\\rtf1 fine}", true, true, "", "fine"},
        {"plain words", false, false, "the text is not RTF", ""},
        {"{\\rtf1 cut {\\b short", true, false, "the RTF is cut short", "cut short"},
        {"{\\rtf1\\ansicpg932 a\\'82}", true, true, "1 bytes are no character of their code page",
         "a\xEF\xBF\xBD"},
        {"{\\rtf1 a" + std::string(1001, '{') + "deep" + std::string(1001, '}') + "b}", true, true,
         "1 groups nested too deep were left out", "ab"},
        {"{\\rtf1 a\\'81", true, false,
         "the RTF is cut short; 1 bytes are no character of their code page", "a\xC2\x81"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.rtf.substr(0, 40));
        Document document;
        RtfReadResult result = readRtf(c.rtf, document);
        EXPECT_EQ(result.isRtf, c.isRtf);
        EXPECT_EQ(result.complete, c.complete);
        EXPECT_EQ(result.problem(), c.problem);
        EXPECT_EQ(result.clean(), std::string(c.problem).empty());
        EXPECT_EQ(savePlainText(document), c.text);
    }
}

TEST(RtfHostileTest, NotRtfIsRefusedAndReadsNothing) {
    for (const char* text : {"", "hello", " {\\rtf1 x}", "{\\rt", "{rtf1 x}"}) {
        Document document;
        EXPECT_FALSE(loadRtf(text, document)) << text;
        EXPECT_TRUE(document.paragraphs.empty()) << text;
    }
}

TEST(RtfHostileTest, CutShortAtEveryPositionIsFalseAndKeepsWhatWasRead) {
    std::string rtf = kHeader +
                      "\\pard\\qc \\b Bold\\b0  caf\\'e9 \\u1078?{\\*\\gen x}{\\i it}\\par "
                      "second\\line line\\par}";
    Document whole = read(rtf);
    std::string wholeText = savePlainText(whole);
    for (std::size_t cut = 0; cut < rtf.size(); ++cut) {
        Document part;
        EXPECT_FALSE(loadRtf(std::string_view(rtf).substr(0, cut), part)) << cut;
        std::string text = savePlainText(part);
        // What was read is a beginning of the whole text (a cut \u may give its fallback
        // or an unfinished code a stray digit, so compare only the part before it).
        EXPECT_LE(part.paragraphs.size(), whole.paragraphs.size()) << cut;
        if (cut > rtf.find("second") + 6) {
            EXPECT_EQ(text.substr(0, 8), "Bold caf") << cut;
        }
        if (cut == rtf.size() - 1) {
            EXPECT_EQ(text, wholeText);  // only the closing brace is missing
        }
    }
}

TEST(RtfHostileTest, HostileInputsEndCleanly) {
    Document deep;
    EXPECT_FALSE(loadRtf("{\\rtf1 a" + std::string(100000, '{') + "b", deep));
    Document deepClosed;
    EXPECT_TRUE(
        loadRtf("{\\rtf1 a" + std::string(100000, '{') + "x" + std::string(100000, '}') + "b}",
                deepClosed));
    EXPECT_EQ(savePlainText(deepClosed), "ab");  // the text too deep to read is skipped

    Document huge;
    EXPECT_TRUE(
        loadRtf("{\\rtf1 \\u99999999999?x\\fs99999999999 y\\cf-99999999999 z"
                "\\uc99999999999\\u65 ABCx}",  // the fallback is at most 16 characters
                huge));
    EXPECT_EQ(savePlainText(huge), "\xEF\xBF\xBDxyzA");

    Document bin;
    EXPECT_FALSE(loadRtf("{\\rtf1 a{\\pict\\bin99999999999 }", bin));
    EXPECT_EQ(savePlainText(bin), "a");

    struct Case {
        const char* rtf;
        bool complete;
        const char* text;
    };
    const Case cases[] = {
        {"{\\rtf1 a\\", false, "a"},   // a lone backslash at the end
        {"{\\rtf1 a\\'", false, "a"},  // a hexadecimal code cut off
        {"{\\rtf1 a\\'4", false, "a4"},
        {"{\\rtf1 a\\'zz}", true, "azz"},  // not hexadecimal: read as text
        {"{\\rtf1 a\\u-", false, "a-"},    // \\u without a number is no character
        {"{\\rtf1 a}}}}", true, "a"},
        {"{\\rtf1 a\\b", false, "a"},
    };
    for (const Case& c : cases) {
        Document document;
        EXPECT_EQ(loadRtf(c.rtf, document), c.complete) << c.rtf;
        EXPECT_EQ(savePlainText(document), c.text) << c.rtf;
    }
}

}  // namespace
}  // namespace richtext
