// Notes to and from "note" documents through the real ink converter plugin, and the title
// cleaning by which notes are named on the handheld and paired.

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "TempFolder.h"
#include "common/ConversionError.h"
#include "common/ExchangeNames.h"
#include "common/Hex.h"
#include "common/Utf.h"
#include "convert/NoteDocument.h"

namespace {

// The converter is given the folder of the plugin, not the plugin's own path, hence the parent
// path.
const std::filesystem::path kPluginFolder = std::filesystem::path(RICHINK_PLUGIN).parent_path();

// The body goes in unescaped, so it can carry control words such as \b, and a literal brace or
// backslash in it has to be escaped by the caller.
std::string rtf(std::string_view body) {
    return "{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0 Arial;}}\\f0\\fs20 " + std::string(body) + "\\par}";
}

// Without content the optional stays unset, which the tests keep apart from an empty body.
xNoteData makeNote(std::int32_t oid, std::string title, std::optional<std::string> content) {
    xNoteData note;
    note.oid = oid;
    note.title = std::move(title);
    if (content) {
        setBuffer(note.content, note.contentLength, *content);
    }
    return note;
}

class NoteDocument : public ::testing::Test {
protected:
    // Returns the markup of the root alone, so the version instruction added before it does not
    // appear in the expected strings.
    std::u16string written(const xNoteData& note, richink::InkConverter& converter) {
        xml_.CreateDocument();
        xml_.AddVersionInstruction();
        xml_.CreateRoot(xmlname::note, nullptr);
        writeNoteDocument(xml_, note, xml_.GetRoot(), converter);
        return xml_.GetXml(xml_.GetRoot());
    }

    // Reads `markup` as the desktop reads a reply: its first node is the record element.
    xNoteData read(std::u16string_view markup, richink::InkConverter& converter) {
        // The markup has to begin with the record element itself, as the result of written() does;
        // otherwise the first child of the document would be another node.
        EXPECT_TRUE(xml_.LoadXml(markup)) << common::utf16ToUtf8(markup);
        xNoteData note;
        EXPECT_TRUE(
            readNoteDocument(xml_, xml_.GetFirstChild(xml_.GetDocument()), note, converter));
        return note;
    }

    // The ink bytes of a note body, as the handheld would send them.
    std::vector<std::uint8_t> inkOf(std::string_view body) {
        // Goes through the same converter as the writer under test, so its bytes can be compared
        // with those in a document. A failed conversion is recorded as a test failure and gives an
        // empty vector.
        const std::string text = rtf(body);
        auto ink = converter_.convertFromRtf(reinterpret_cast<const std::uint8_t*>(text.data()),
                                             text.size(), kRichInkFormatInk);
        EXPECT_TRUE(ink.has_value());
        return ink.value_or(std::vector<std::uint8_t>{});
    }

    CXMLMgr xml_;
    richink::InkConverter converter_{kPluginFolder};
};

TEST(NoteTitle, CleaningDropsExactlyTheTenCharacters) {
    struct Case {
        std::string_view title;
        std::string_view cleaned;
    };
    // The second title holds each of the ten between letters. Spaces are neither trimmed nor
    // merged, letters outside ASCII pass unchanged, and a title made up of dropped characters ends
    // up empty.
    const Case cases[] = {
        {"Trip: when? re-check", "Trip when recheck"},
        {"a*b&c?d+e-f\"g'h\\i:j;k", "abcdefghijk"},
        {"Keep / . , ! ( ) # _ = < > | ~", "Keep / . , ! ( ) # _ = < > | ~"},
        {"Größe ½", "Größe ½"},
        {"*&?", ""},
        {"", ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(cleanNoteTitle(c.title), c.cleaned) << c.title;
    }
}

// The names a clash of case on the handheld gives, and the pairing that reads them back.
TEST(NoteTitle, NumberedNamesAreTheTitlesOwn) {
    // Number 1 is the bare title, so the first name with a suffix is "Ideas (2)".
    EXPECT_EQ(numberedNoteName("Ideas", 1), "Ideas");
    EXPECT_EQ(numberedNoteName("Ideas", 12), "Ideas (12)");
    struct Case {
        std::string_view name;
        std::string_view title;
        bool own;
    };
    const Case cases[] = {
        {"Ideas", "Ideas", true},          {"Ideas (2)", "Ideas", true},
        {"Ideas (12)", "Ideas", true},     {"Todo (2)", "To-do?", true},
        {"ideas (2)", "Ideas", false},     {"Ideas (1)", "Ideas", false},
        {"Ideas (02)", "Ideas", false},    {"Ideas (+2)", "Ideas", false},
        {"Ideas (-2)", "Ideas", false},    {"Ideas ()", "Ideas", false},
        {"Ideas (2x)", "Ideas", false},    {"Ideas(2)", "Ideas", false},
        {"Ideas (2) (3)", "Ideas", false}, {"Ideas (99999999999)", "Ideas", false},
        {"Ideas", "Ideas (2)", false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(isNoteNameOf(c.name, c.title), c.own) << c.name << " for " << c.title;
    }
}

TEST(NoteTitle, StorableUnlessTheHandheldRefusesTheName) {
    struct Case {
        std::string_view title;
        bool storable;
    };
    // The explicit length 5 keeps the zero character and the x behind it in the view; built from
    // the literal alone, the title would end at "nul" and be storable.
    const Case cases[] = {
        {"Shopping list", true}, {"Größe 2009.01", true}, {"", false},
        {"a/b", false},          {"a<b", false},          {"a>b", false},
        {"a|b", false},          {"tab\there", false},    {std::string_view("nul\0x", 5), false},
        {"\x1f", false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(isStorableNoteTitle(c.title), c.storable) << c.title;
    }
}

TEST_F(NoteDocument, NoteWithoutContentCarriesOidAndCleanedSubjectOnly) {
    EXPECT_EQ(written(makeNote(12, "Trip: when? re-check", std::nullopt), converter_),
              u"<note><Oid>12</Oid><Subject>Trip when recheck</Subject></note>");
    // The ampersand is dropped by the cleaning, which leaves two spaces, while the angle brackets
    // survive it and are escaped as XML text.
    EXPECT_EQ(written(makeNote(-5, "<a> & b", std::nullopt), converter_),
              u"<note><Oid>-5</Oid><Subject>&lt;a&gt;  b</Subject></note>");
}

TEST_F(NoteDocument, ContentTravelsAsTheHexOfExactlyTheConvertedBytes) {
    const std::string body = rtf("Buy milk");
    const std::vector<std::uint8_t> ink = inkOf("Buy milk");
    // With no ink bytes the comparison below would only match an empty element and say nothing
    // about the content.
    ASSERT_FALSE(ink.empty());

    const std::u16string text = written(makeNote(0, "Shopping", body), converter_);
    EXPECT_EQ(text, u"<note><Oid>0</Oid><Subject>Shopping</Subject><NoteContent>" +
                        common::EncodeHex(ink) + u"</NoteContent></note>");
}

TEST_F(NoteDocument, NoteReadsBackThroughTheConverter) {
    // The first space after \b0 ends the control word and the second is text, hence " at noon"
    // with its space further down.
    const xNoteData sent = makeNote(31, "Plan; v2", rtf("Call \\b Ann\\b0  at noon"));
    const xNoteData received = read(written(sent, converter_), converter_);

    EXPECT_EQ(received.oid, 31);
    EXPECT_EQ(received.title, "Plan v2");
    ASSERT_TRUE(received.content.has_value());
    EXPECT_EQ(received.contentLength, static_cast<std::int32_t>(received.content->size()));
    // The body is searched piece by piece because the RTF that comes back need not be the RTF
    // sent: bold may put control words between "Call ", "Ann" and " at noon".
    EXPECT_NE(received.content->find("{\\rtf1"), std::string::npos);
    EXPECT_NE(received.content->find("Call "), std::string::npos);
    EXPECT_NE(received.content->find("Ann"), std::string::npos);
    EXPECT_NE(received.content->find(" at noon"), std::string::npos);
}

TEST_F(NoteDocument, ReaderTakesItsElementsInAnyOrder) {
    const std::u16string hex = common::EncodeHex(inkOf("Hello there"));
    struct Case {
        const char* what;
        std::u16string markup;
        std::int32_t oid;
        std::string title;
        bool content;
    };
    // The reader takes the subject as it stands, so "A:b" keeps the colon that the writer would
    // drop. Element names are case sensitive: the lowercase subject is passed over. A missing
    // Subject leaves the title empty, and a lone hex digit at the end does not spoil the bytes
    // before it.
    const Case cases[] = {
        {"device order",
         u"<note><Subject>A:b</Subject><Oid>7</Oid><NoteContent>" + hex + u"</NoteContent></note>",
         7, "A:b", true},
        {"odd last digit dropped",
         u"<note><NoteContent>" + hex + u"7</NoteContent><Oid>8</Oid></note>", 8, "", true},
        {"others ignored",
         u"<note><Oid>9</Oid><Extra>x</Extra><!-- c --><subject>s</subject>"
         u"<Subject>T</Subject></note>",
         9, "T", false},
        {"later value wins", u"<note><Oid>1</Oid><Oid>2</Oid></note>", 2, "", false},
    };
    for (const Case& c : cases) {
        const xNoteData note = read(c.markup, converter_);
        EXPECT_EQ(note.oid, c.oid) << c.what;
        EXPECT_EQ(note.title, c.title) << c.what;
        // Has to stop the test on a mismatch, since the search below dereferences the content.
        ASSERT_EQ(note.content.has_value(), c.content) << c.what;
        if (c.content) {
            EXPECT_NE(note.content->find("Hello there"), std::string::npos) << c.what;
        }
    }
}

// A body the converter cannot turn is unknown, not empty: the writer and the reader both
// answer false, so that no note is emptied on either side. A note without a body needs no
// converter.
TEST_F(NoteDocument, WithoutTheConverterABodyNeitherGoesNorComes) {
    TempFolder empty;
    // A folder without the plugin still gives a converter object; the lack shows when a body has
    // to be converted.
    richink::InkConverter missing(empty.path());
    xml_.CreateDocument();
    xml_.CreateRoot(xmlname::note, nullptr);
    EXPECT_FALSE(writeNoteDocument(xml_, makeNote(4, "Plan", rtf("Go")), xml_.GetRoot(), missing));
    // Starts afresh so that nothing the refused write may have left under the root gets into the
    // string compared below.
    xml_.CreateDocument();
    xml_.CreateRoot(xmlname::note, nullptr);
    // The name passed last is written as the subject in place of the note's title.
    EXPECT_TRUE(writeNoteDocument(xml_, makeNote(4, "Plan", std::nullopt), xml_.GetRoot(), missing,
                                  "Plan (2)"));
    EXPECT_EQ(xml_.GetXml(xml_.GetRoot()), u"<note><Oid>4</Oid><Subject>Plan (2)</Subject></note>");

    // The ink comes from the working converter, so the missing one is the sole reason for the
    // reader to answer false.
    const std::u16string markup = u"<note><Oid>4</Oid><Subject>Plan</Subject><NoteContent>" +
                                  common::EncodeHex(inkOf("Go")) + u"</NoteContent></note>";
    ASSERT_TRUE(xml_.LoadXml(markup));
    xNoteData note;
    EXPECT_FALSE(readNoteDocument(xml_, xml_.GetFirstChild(xml_.GetDocument()), note, missing));
    EXPECT_FALSE(note.content.has_value());
}

TEST_F(NoteDocument, OidThatIsNoNumberRaisesConversionError) {
    // An empty Oid is an error rather than 0, and 1.5 is refused rather than cut to 1.
    for (std::u16string_view markup : {u"<note><Oid>seven</Oid></note>", u"<note><Oid/></note>",
                                       u"<note><Oid>1.5</Oid></note>"}) {
        EXPECT_TRUE(xml_.LoadXml(markup));
        xNoteData note;
        EXPECT_THROW(
            readNoteDocument(xml_, xml_.GetFirstChild(xml_.GetDocument()), note, converter_),
            common::ConversionError)
            << common::utf16ToUtf8(markup);
    }
}

}  // namespace
