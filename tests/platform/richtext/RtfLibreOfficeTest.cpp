// LibreOffice Writer as the cross-check of both directions: every fixture read by us has
// the words LibreOffice's text export gives for it, and what our writer saves opens in
// LibreOffice with our text, paragraphs and character formats.
//
// LibreOffice runs headless with a profile of the test's own, converting every file in one
// call. It is slow to start (several seconds) and is not built for the sanitizers, so this
// test runs in the plain debug build only.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "ChildProcess.h"
#include "RtfFixtures.h"
#include "TempFolder.h"
#include "common/Utf.h"
#include "platform/richtext/Rtf.h"

namespace richtext {
namespace {

namespace fs = std::filesystem;

// Where a fixture's words may differ from LibreOffice's text export, and why. Each side
// lists the runs of words only it has, in their order, separated by " | "; the hand-written
// text decides which side is right.
struct Difference {
    const char* fixture;
    const char* onlyOurs;
    const char* onlyLibreOffice;
    const char* reason;
};
const Difference kDifferences[] = {
    {"footnotes", "1 Written in March. Checked in April. | 2 By the committee.", "",
     "LibreOffice's text export leaves footnote text out; a word processor shows it at the "
     "foot of the page, we show it where its reference is"},
    {"lo-footnote-hidden", "1 Written in March.", "secret",
     "LibreOffice's text export leaves footnote text out and writes hidden text, which a "
     "word processor does not show"},
    {"hidden", "", "hidden words | also hidden | A hidden paragraph | secret",
     "LibreOffice's text export writes hidden text, which a word processor does not show"},
    {"lo-text-box", "Inside the box.", "",
     "LibreOffice's text export leaves the text of text boxes out; a word processor shows it "
     "in the box, we show it where the box is anchored"},
    {"japanese-cp932", "\xE3\x82\xA2\xE3\x82\xBD\xE3\x82\xBD",
     "\xE3\x82\xA2\xEF\xBF\xBD\\\xE3\x82\xBD",
     "LibreOffice does not take an escaped backslash (\\\\) as the trail byte of a "
     "double-byte character; 0x83 0x5C is the katakana SO however its trail is written"},
    {"list", "\xEF\x82\xB7 | \xEF\x82\xB7", "\xE2\x80\xA2 | \xE2\x80\xA2",
     "a list label's bullet in the Symbol font: LibreOffice shows U+2022 there while it reads "
     "the same byte in body text as U+F0B7, the private-use place of symbol fonts, which we "
     "give in both places"},
    {"special-characters",
     "a\xE2\x80\x94"
     "b\xE2\x80\x93"
     "c\xE2\x80\xA2"
     "d e f g",
     "a\xE2\x80\x94"
     "b\xE2\x80\x93"
     "c\xE2\x80\xA2"
     "defg",
     "LibreOffice drops \\emspace, \\enspace and \\qmspace; a word processor shows the spaces"},
};

// Fixtures LibreOffice does not open at all, so that only the hand-written text judges them:
// it refuses an RTF text that is cut short.
const char* const kNotOpenedByLibreOffice[] = {rtf_fixtures::kDamaged};

fs::path findSoffice() {
    const char* path = std::getenv("PATH");
    std::istringstream folders(path != nullptr ? path : "/usr/bin");
    for (std::string folder; std::getline(folders, folder, ':');) {
        fs::path candidate = fs::path(folder) / "soffice";
        if (!folder.empty() && fs::exists(candidate)) {
            return candidate;
        }
    }
    return {};
}

// Converts `files` into `format` in `out` with LibreOffice, all in one call.
void convert(const TempFolder& temp, const std::vector<fs::path>& files, const std::string& format,
             const fs::path& out, const std::vector<std::string>& extra = {}) {
    fs::path soffice = findSoffice();
    ASSERT_FALSE(soffice.empty())
        << "LibreOffice (soffice) is not on the PATH; scripts/setup installs it";
    std::vector<std::string> arguments = {
        "--headless", "-env:UserInstallation=file://" + (temp / "profile").string()};
    arguments.insert(arguments.end(), extra.begin(), extra.end());
    arguments.insert(arguments.end(), {"--convert-to", format, "--outdir", out.string()});
    for (const fs::path& file : files) {
        arguments.push_back(file.string());
    }
    e2e::ChildResult result = e2e::runChild(soffice.string(), arguments,
                                            e2e::environmentWith({{"HOME", temp.path().string()}}),
                                            std::nullopt, std::chrono::seconds(300));
    ASSERT_EQ(result.exitStatus, 0) << result.out << result.err;
}

// A text export, without the byte-order mark LibreOffice puts first.
std::string exportedText(const fs::path& file) {
    std::string text = rtf_fixtures::readFile(file);
    return text.starts_with("\xEF\xBB\xBF") ? text.substr(3) : text;
}

// The words of a text: what stands between white space, the spaces beyond ASCII included.
std::vector<std::string> wordsOf(const std::string& text) {
    auto isSpace = [](char16_t c) {
        return c == u' ' || c == u'\t' || c == u'\n' || c == u'\r' || c == 0x00A0 ||
               (c >= 0x2000 && c <= 0x200A) || c == 0x3000;
    };
    std::vector<std::string> words;
    std::u16string word;
    for (char16_t c : common::utf8ToUtf16(text) + u" ") {
        if (!isSpace(c)) {
            word += c;
        } else if (!word.empty()) {
            words.push_back(common::utf16ToUtf8(word));
            word.clear();
        }
    }
    return words;
}

std::string joined(const std::vector<std::string>& words) {
    std::string text;
    for (const std::string& word : words) {
        text += (text.empty() ? "" : " ") + word;
    }
    return text;
}

// `words` without the runs of words that `listed` names, separated by " | ": each run is
// taken away once, where it first stands whole.
std::vector<std::string> without(std::vector<std::string> words, const std::string& listed) {
    std::size_t start = 0;
    while (start < listed.size()) {
        std::size_t end = listed.find(" | ", start);
        end = end == std::string::npos ? listed.size() : end;
        std::vector<std::string> run = wordsOf(listed.substr(start, end - start));
        start = end + 3;
        auto found = std::search(words.begin(), words.end(), run.begin(), run.end());
        EXPECT_NE(found, words.end()) << "a listed difference is no longer there: " << joined(run);
        if (found != words.end() && !run.empty()) {
            words.erase(found, found + static_cast<std::ptrdiff_t>(run.size()));
        }
    }
    return words;
}

// A description as the program writes one: every style of its sheet, a font and size of
// another style, several paragraphs, one centred, and text beyond Latin.
Document formattedDescription() {
    Document document;
    TextStyle courier;
    courier.fontName = "Courier New";
    courier.sizePoints = 14;
    int courierStyle = document.styles.textStyleFor(courier);
    document.paragraphs = {
        Paragraph{0, {TextRun{1, "Headingword"}}},
        Paragraph{
            0,
            {TextRun{0, "Normalword "}, TextRun{2, "Subheadingword "}, TextRun{3, "Keywordsword"}}},
        Paragraph{1, {TextRun{4, "Jumponeword"}, TextRun{0, " and "}, TextRun{5, "Jumptwoword"}}},
        Paragraph{0,
                  {TextRun{courierStyle, "Courierword"}, LineBreak{},
                   TextRun{0,
                           "\xD0\x9F\xD1\x80\xD0\xB8\xD0\xB2\xD0\xB5\xD1\x82 "
                           "\xCE\x95\xCE\xBB\xCE\xBB\xCE\xAC\xCE\xB4\xCE\xB1 "
                           "\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E caf\xC3\xA9 "
                           "\xE2\x80\x9Cquoted\xE2\x80\x9D"}}},
    };
    return document;
}

TEST(RtfLibreOfficeTest, FixturesReadAsLibreOfficeReadsThemAndOurRtfOpensThere) {
    TempFolder temp("rtf-libreoffice");
    Document description = formattedDescription();
    fs::path written = temp / "written.rtf";
    std::ofstream(written, std::ios::binary) << saveRtf(description);

    std::vector<rtf_fixtures::Fixture> fixtures = rtf_fixtures::all();
    std::vector<fs::path> files = {written};
    for (const auto& fixture : fixtures) {
        files.push_back(fixture.path);
    }
    ASSERT_NO_FATAL_FAILURE(convert(temp, files, "txt:Text (encoded):UTF8", temp / "text"));
    ASSERT_NO_FATAL_FAILURE(convert(temp, {written}, "html", temp / "html"));

    for (const auto& fixture : fixtures) {
        SCOPED_TRACE(fixture.name);
        fs::path exported = temp / "text" / (fixture.name + ".txt");
        bool opened =
            std::find(std::begin(kNotOpenedByLibreOffice), std::end(kNotOpenedByLibreOffice),
                      fixture.name) == std::end(kNotOpenedByLibreOffice);
        EXPECT_EQ(fs::exists(exported), opened);
        if (!opened) {
            continue;
        }
        Document document;
        readRtf(fixture.rtf, document);
        std::vector<std::string> ours = wordsOf(savePlainText(document));
        std::vector<std::string> theirs = wordsOf(exportedText(exported));
        for (const Difference& difference : kDifferences) {
            if (fixture.name == difference.fixture) {
                ours = without(ours, difference.onlyOurs);
                theirs = without(theirs, difference.onlyLibreOffice);
            }
        }
        EXPECT_EQ(joined(ours), joined(theirs));
    }

    // Our text comes back as it went, paragraph for paragraph (a line break is a line).
    EXPECT_EQ(exportedText(temp / "text" / "written.txt"), savePlainText(description) + "\n");

    // Each run's word carries its look: in LibreOffice's HTML the tags that open a run stand
    // between the previous run's word and its own.
    std::string html = rtf_fixtures::readFile(temp / "html" / "written.html");
    std::size_t from = 0;
    for (const Paragraph& paragraph : description.paragraphs) {
        std::size_t paragraphStart = html.find("<p", from);
        ASSERT_NE(paragraphStart, std::string::npos);
        bool centred = paragraph.paragraphStyle == 1;
        EXPECT_EQ(html.compare(paragraphStart, 16, "<p align=\"center") == 0, centred);
        from = paragraphStart;
        for (const Item& item : paragraph.items) {
            const auto* run = std::get_if<TextRun>(&item);
            if (run == nullptr) {
                continue;
            }
            std::string word = wordsOf(run->text).front();
            std::size_t at = html.find(word, from);
            ASSERT_NE(at, std::string::npos) << word;
            std::string tags = html.substr(from, at - from);
            const TextStyle& look = description.styles.textStyles.at(run->textStyle);
            SCOPED_TRACE(word + " after " + tags);
            EXPECT_EQ(tags.find("<b>") != std::string::npos, look.bold);
            EXPECT_EQ(tags.find("<i>") != std::string::npos, look.italic);
            EXPECT_EQ(tags.find("<u>") != std::string::npos, look.underline);
            char color[16];
            std::snprintf(color, sizeof color, "#%06x", look.color);
            EXPECT_EQ(tags.find(std::string("color=\"") + color) != std::string::npos,
                      look.color != 0);
            EXPECT_NE(tags.find("face=\"" + look.fontName), std::string::npos);
            EXPECT_NE(tags.find("font-size: " + std::to_string(look.sizePoints) + "pt"),
                      std::string::npos);
            from = at + word.size();
        }
    }
}

}  // namespace
}  // namespace richtext
