/*
 * Exercises the conversion between RTF and ink through InkConverter, through the plugin's C entry
 * points, and through the registry lookup that tells where the plugin lives. Results from the
 * plugin are checked against richink::loadInk, richink::saveInk and richtext::loadRtf called
 * directly, so the plugin and these functions must agree on the format. The build has to define
 * RICHINK_PLUGIN as the path of a built plugin, which InkConverter receives as a folder and the
 * plugin fixture opens itself. Failures are expected as empty results or error codes, not as
 * exceptions.
 */
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "TempFolder.h"
#include "platform/richink/ConverterFolder.h"
#include "platform/richink/InkConverter.h"
#include "platform/richink/InkFormat.h"
#include "platform/richtext/Rtf.h"
#include "platform/win/Registry.h"

namespace {

using richink::InkConverter;
using richtext::Document;

// InkConverter takes the folder and finds the library in it, so the file name is cut off here.
const std::filesystem::path kPluginFolder = std::filesystem::path(RICHINK_PLUGIN).parent_path();

// The view carries its own length, so no terminating zero gets into the bytes.
std::vector<std::uint8_t> bytesOf(std::string_view text) {
    return {text.begin(), text.end()};
}

// A document as the reader sees it: its paragraphs' texts with their formats, neighbouring
// runs of one look joined, so that two forms of one document compare equal.
using Piece = std::tuple<std::string, bool, bool, bool>;
std::vector<std::vector<Piece>> describe(const Document& document) {
    std::vector<std::vector<Piece>> paragraphs;
    for (const auto& paragraph : document.paragraphs) {
        // Added before any run is looked at: a paragraph without text still counts, as an empty
        // list.
        auto& pieces = paragraphs.emplace_back();
        for (const auto& item : paragraph.items) {
            const auto* run = std::get_if<richtext::TextRun>(&item);
            // Line breaks and opaque items are passed over. An empty run is too, or it would split
            // two runs of one look into separate pieces.
            if (run == nullptr || run->text.empty()) {
                continue;
            }
            // at() throws on a style index outside the sheet, so a bad index fails the test
            // instead of reading past the end.
            const auto& style = document.styles.textStyles.at(run->textStyle);
            // Joins with the last piece when bold, italic and underline all match. Font, size and
            // colour are not compared, because ink does not carry them.
            if (!pieces.empty() && std::get<1>(pieces.back()) == style.bold &&
                std::get<2>(pieces.back()) == style.italic &&
                std::get<3>(pieces.back()) == style.underline) {
                std::get<0>(pieces.back()) += run->text;
            } else {
                pieces.emplace_back(run->text, style.bold, style.italic, style.underline);
            }
        }
    }
    return paragraphs;
}

// One space after a control word ends that word and is not text. In "\b0  \i" the first space is
// used up that way and the second is a plain character, which becomes the " " piece below. The
// last \par ends the second paragraph and does not start a third.
constexpr std::string_view kRtf =
    "{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0 Arial;}}\\f0\\fs20 "
    "plain \\b bold\\b0  \\i italic\\i0  \\ul under\\ulnone\\par "
    "\\b\\i\\ul all three\\plain\\par}";

// Each piece is text, bold, italic, underline, in the order describe() builds them.
const std::vector<std::vector<Piece>> kRtfPieces = {
    {{"plain ", false, false, false},
     {"bold", true, false, false},
     {" ", false, false, false},
     {"italic", false, true, false},
     {" ", false, false, false},
     {"under", false, false, true}},
    {{"all three", true, true, true}},
};

TEST(InkConverter, RtfToInkAndBackKeepsTextAndFormats) {
    InkConverter converter(kPluginFolder);
    const auto rtf = bytesOf(kRtf);
    const auto ink = converter.convertFromRtf(rtf.data(), rtf.size(), kRichInkFormatInk);
    ASSERT_TRUE(ink.has_value());
    Document fromInk;
    ASSERT_TRUE(richink::loadInk(*ink, fromInk));
    // The ink is checked before it goes back, so a failure shows which direction lost something.
    EXPECT_EQ(describe(fromInk), kRtfPieces);

    const auto back = converter.convertToRtf(ink->data(), ink->size(), kRichInkFormatInk);
    ASSERT_TRUE(back.has_value());
    Document fromRtf;
    // The view gets its length from the vector, as the bytes need not end in a zero.
    ASSERT_TRUE(richtext::loadRtf(
        std::string_view(reinterpret_cast<const char*>(back->data()), back->size()), fromRtf));
    EXPECT_EQ(describe(fromRtf), kRtfPieces);
}

TEST(InkConverter, GivesExactlyTheConvertedBytes) {
    InkConverter converter(kPluginFolder);
    const auto rtf = bytesOf(kRtf);
    Document document;
    ASSERT_TRUE(richtext::loadRtf(kRtf, document));
    const auto ink = converter.convertFromRtf(rtf.data(), rtf.size(), kRichInkFormatInk);
    ASSERT_TRUE(ink.has_value());
    // Compared byte for byte because loadInk accepts trailing zeros: a result padded to its
    // buffer's size would pass the round trip above.
    EXPECT_EQ(*ink, richink::saveInk(document)) << "no zero padding after the note";
}

TEST(InkConverter, LongNotesCrossInManyPieces) {
    // Longer than any one buffer the control asks for or hands out.
    Document document;
    richtext::Paragraph paragraph;
    std::string text;
    // The numbers make each stretch of text different, so a piece lost, repeated or put in the
    // wrong place changes the result.
    for (int i = 0; text.size() < 20000; ++i) {
        text += "line " + std::to_string(i) + " ";
    }
    paragraph.items = {richtext::TextRun{0, text}};
    document.paragraphs = {paragraph};
    const auto ink = richink::saveInk(document);

    InkConverter converter(kPluginFolder);
    const auto rtf = converter.convertToRtf(ink.data(), ink.size(), kRichInkFormatInk);
    ASSERT_TRUE(rtf.has_value());
    // The text crosses a second time, now as RTF, so both directions have to handle input and
    // output of this length.
    const auto again = converter.convertFromRtf(rtf->data(), rtf->size(), kRichInkFormatInk);
    ASSERT_TRUE(again.has_value());
    Document loaded;
    ASSERT_TRUE(richink::loadInk(*again, loaded));
    EXPECT_EQ(richtext::savePlainText(loaded), text);
}

TEST(InkConverter, DamagedInkConvertsAsFarAsItCanBeRead) {
    Document document;
    document.paragraphs.resize(2);
    document.paragraphs[0].items = {richtext::TextRun{0, "kept"}};
    document.paragraphs[1].items = {richtext::TextRun{0, "cut short"}};
    auto ink = richink::saveInk(document);
    // The last run's text ends the note, so this cuts inside "cut short" and leaves its stored
    // length three bytes too large.
    ink.resize(ink.size() - 3);

    InkConverter converter(kPluginFolder);
    const auto rtf = converter.convertToRtf(ink.data(), ink.size(), kRichInkFormatInk);
    ASSERT_TRUE(rtf.has_value());
    Document loaded;
    ASSERT_TRUE(richtext::loadRtf(
        std::string_view(reinterpret_cast<const char*>(rtf->data()), rtf->size()), loaded));
    // What remains of the second paragraph is left open; the paragraph before the damage must
    // survive.
    EXPECT_NE(richtext::savePlainText(loaded).find("kept"), std::string::npos);
}

// Damaged RTF still converts with the text that could be read, and the converter says the
// input was damaged; the next whole input clears that.
TEST(InkConverter, DamagedRtfKeepsItsTextAndIsReportedDamaged) {
    InkConverter converter(kPluginFolder);
    // Both groups are left open: the outer one and the one that starts with \i.
    const auto cut = bytesOf("{\\rtf1 kept\\par cut {\\i short");
    const auto ink = converter.convertFromRtf(cut.data(), cut.size(), kRichInkFormatInk);
    ASSERT_TRUE(ink.has_value());
    EXPECT_TRUE(converter.lastInputDamaged());
    Document loaded;
    ASSERT_TRUE(richink::loadInk(*ink, loaded));
    // \par becomes the line end between two paragraphs, and the run before the group joins the
    // italic one inside it: "cut " and "short".
    EXPECT_EQ(richtext::savePlainText(loaded), "kept\ncut short");

    // The same converter is used again on purpose, since a new one would not show that the damage
    // flag is cleared.
    const auto whole = bytesOf(kRtf);
    ASSERT_TRUE(converter.convertFromRtf(whole.data(), whole.size(), kRichInkFormatInk));
    EXPECT_FALSE(converter.lastInputDamaged());
}

TEST(InkConverter, NoBufferWithoutTheLibrary) {
    TempFolder empty;
    const auto rtf = bytesOf(kRtf);
    // A folder that exists but holds no library, then no folder at all, which is also what
    // FindConverterFolder returns when nothing is registered.
    for (const std::filesystem::path& folder : {empty.path(), std::filesystem::path()}) {
        InkConverter converter(folder);
        EXPECT_FALSE(converter.convertFromRtf(rtf.data(), rtf.size(), kRichInkFormatInk)) << folder;
        EXPECT_FALSE(converter.convertToRtf(rtf.data(), rtf.size(), kRichInkFormatInk)) << folder;
    }
}

TEST(InkConverter, NoBufferFromALibraryThatIsNotTheConverter) {
    TempFolder folder;
    {
        // The inner scope closes the stream, so the text is in the file before the converter opens
        // it. The name must be the one the converter looks for, or this would only repeat the
        // missing-library case.
        std::ofstream fake(folder / "richink.so");
        fake << "not a library";
    }
    InkConverter converter(folder.path());
    const auto rtf = bytesOf(kRtf);
    EXPECT_FALSE(converter.convertFromRtf(rtf.data(), rtf.size(), kRichInkFormatInk));
}

// The control through its C entry points, as any other client would drive it.
class RichInkPlugin : public ::testing::Test {
protected:
    // RTLD_NOW resolves the library's undefined functions here, so a missing one fails with
    // dlerror's message and not in the middle of a test. A fatal failure in SetUp skips the test
    // body, which can therefore use the three pointers unchecked.
    void SetUp() override {
        library_ = ::dlopen(RICHINK_PLUGIN, RTLD_NOW | RTLD_LOCAL);
        ASSERT_NE(library_, nullptr) << ::dlerror();
        create_ = reinterpret_cast<RichInkCreateFunction>(::dlsym(library_, "RichInkCreate"));
        send_ =
            reinterpret_cast<RichInkSendMessageFunction>(::dlsym(library_, "RichInkSendMessage"));
        destroy_ = reinterpret_cast<RichInkDestroyFunction>(::dlsym(library_, "RichInkDestroy"));
        ASSERT_TRUE(create_ && send_ && destroy_);
    }
    void TearDown() override {
        // TearDown runs even when SetUp failed, and then there may be no library to close.
        if (library_ != nullptr) {
            ::dlclose(library_);
        }
    }

    // Memory behind a stream. The stream's cookie holds its address, so it must outlive the send_
    // call. Only read() uses position; write() appends.
    struct Buffer {
        std::vector<std::uint8_t> bytes;
        std::size_t position = 0;
    };
    // Hands out at most what is left and returns 0 even at the end, where the sign is zero bytes
    // transferred. With 3 bytes and a size of 2, successive calls give 2, 1 and 0.
    static std::uint32_t read(std::uintptr_t cookie, std::uint8_t* out, std::size_t size,
                              std::size_t* transferred) {
        auto& in = *reinterpret_cast<Buffer*>(cookie);
        *transferred = std::min(size, in.bytes.size() - in.position);
        std::copy_n(in.bytes.begin() + static_cast<long>(in.position), *transferred, out);
        in.position += *transferred;
        return 0;
    }
    // Takes the whole piece at once and reports it all as transferred, so the control never sees a
    // partial write.
    static std::uint32_t write(std::uintptr_t cookie, std::uint8_t* bytes, std::size_t size,
                               std::size_t* transferred) {
        auto& out = *reinterpret_cast<Buffer*>(cookie);
        out.bytes.insert(out.bytes.end(), bytes, bytes + size);
        *transferred = size;
        return 0;
    }

    void* library_ = nullptr;
    RichInkCreateFunction create_ = nullptr;
    RichInkSendMessageFunction send_ = nullptr;
    RichInkDestroyFunction destroy_ = nullptr;
};

TEST_F(RichInkPlugin, InkInInkOut) {
    Document document;
    document.paragraphs.resize(1);
    document.paragraphs[0].items = {richtext::TextRun{0, "note"}, richtext::LineBreak{}};
    const auto ink = richink::saveInk(document);

    void* control = create_("richink");
    ASSERT_NE(control, nullptr);
    // The buffer gets a copy, which leaves ink untouched for the comparison at the end.
    Buffer input{ink};
    // The error field starts at 0, so any other value found later was set by the control.
    RichInkStream in{reinterpret_cast<std::uintptr_t>(&input), 0, read};
    // Streaming in returns the number of bytes read, here the whole note.
    EXPECT_EQ(send_(control, kRichInkStreamIn, kRichInkFormatInk, &in),
              static_cast<std::intptr_t>(ink.size()));
    EXPECT_EQ(in.error, 0u);
    Buffer output;
    RichInkStream out{reinterpret_cast<std::uintptr_t>(&output), 0, write};
    send_(control, kRichInkStreamOut, kRichInkFormatInk, &out);
    EXPECT_EQ(out.error, 0u);
    EXPECT_EQ(output.bytes, ink);
    // The control has to go before TearDown unloads the code behind it. The checks since its
    // creation are EXPECTs, which do not leave the test early, so this line is reached.
    destroy_(control);
}

TEST_F(RichInkPlugin, RefusesWhatItDoesNotKnow) {
    EXPECT_EQ(create_("edit"), nullptr);
    EXPECT_EQ(create_(nullptr), nullptr);

    void* control = create_("richink");
    ASSERT_NE(control, nullptr);
    // Three bytes are too few even for the four-byte magic.
    Buffer input{{1, 2, 3}};
    RichInkStream in{reinterpret_cast<std::uintptr_t>(&input), 0, read};
    send_(control, kRichInkStreamIn, kRichInkFormatInk, &in);
    EXPECT_EQ(in.error, kRichInkErrorDamaged);

    Buffer output;
    RichInkStream out{reinterpret_cast<std::uintptr_t>(&output), 0, write};
    // An unsupported format returns 0, which could also mean an empty result, so the stream's
    // error is what tells them apart.
    EXPECT_EQ(send_(control, kRichInkStreamOut, 1, &out), 0);
    EXPECT_EQ(out.error, kRichInkErrorUnsupported);
    // Cleared so that the next check cannot pass on the error left by the previous call.
    out.error = 0;
    EXPECT_EQ(send_(control, 1099, kRichInkFormatInk, &out), 0);
    EXPECT_EQ(out.error, kRichInkErrorUnsupported);
    destroy_(control);
}

// Each test gets a registry of its own in a temporary folder. hives_ is declared before registry_
// because registry_ is built from its path, and is destroyed after it.
class ConverterFolder : public ::testing::Test {
protected:
    // Makes the key if it is missing and stores the library's path in it. The value of which picks
    // the key: 0 is looked up first, 1 second.
    void registerClass(int which, std::string_view library) {
        auto key =
            registry_.openKey(win::RootKey::ClassesRoot, richink::kConverterClassKeys[which], true);
        ASSERT_TRUE(key.has_value());
        key->writeString("", library);
    }

    TempFolder hives_;
    win::Registry registry_{hives_.path()};
};

TEST_F(ConverterFolder, FirstClassKeyWins) {
    // Neither path has to exist: the lookup works on the text and cuts off the file name.
    registerClass(0, "/opt/sync/richink.so");
    registerClass(1, "/opt/other/richink.so");
    EXPECT_EQ(richink::FindConverterFolder(registry_), "/opt/sync");
}

TEST_F(ConverterFolder, SecondClassKeyWhenTheFirstIsMissingOrEmpty) {
    // A Windows path must be split at its backslashes too, although they are ordinary characters
    // in a POSIX file name.
    registerClass(1, "C:\\Program Files\\Sync\\richink.dll");
    EXPECT_EQ(richink::FindConverterFolder(registry_), "C:\\Program Files\\Sync");
    // A first key without a library path changes nothing.
    auto first =
        registry_.openKey(win::RootKey::ClassesRoot, richink::kConverterClassKeys[0], true);
    ASSERT_TRUE(first.has_value());
    // The key now exists but holds a number instead of text, so the lookup has to go on to the
    // second key.
    first->writeInteger("", 5);
    EXPECT_EQ(richink::FindConverterFolder(registry_), "C:\\Program Files\\Sync");
}

TEST_F(ConverterFolder, EmptyWhenNeitherIsRegistered) {
    EXPECT_EQ(richink::FindConverterFolder(registry_), "");
    EXPECT_FALSE(registry_.keyExists(win::RootKey::ClassesRoot, richink::kConverterClassKeys[0]))
        << "looking up must not create the key";
}

TEST_F(ConverterFolder, FoundFolderLoadsTheConverter) {
    registerClass(0, RICHINK_PLUGIN);
    // Joins the two halves: the folder goes from the lookup to the converter just as it was
    // returned.
    InkConverter converter(richink::FindConverterFolder(registry_));
    const auto rtf = bytesOf(kRtf);
    EXPECT_TRUE(converter.convertFromRtf(rtf.data(), rtf.size(), kRichInkFormatInk));
}

}  // namespace
