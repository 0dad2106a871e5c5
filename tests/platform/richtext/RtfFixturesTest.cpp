// The fixtures read as their hand-written text; each says truly whether it was read whole.

#include <gtest/gtest.h>

#include <map>
#include <string>

#include "RtfFixtures.h"
#include "platform/richtext/Rtf.h"

namespace richtext {
namespace {

std::size_t pictures(const Document& document) {
    std::size_t count = 0;
    for (const Paragraph& paragraph : document.paragraphs) {
        for (const Item& item : paragraph.items) {
            const auto* opaque = std::get_if<OpaqueItem>(&item);
            count += opaque != nullptr && opaque->kind == OpaqueItem::kPicture;
        }
    }
    return count;
}

TEST(RtfFixturesTest, EachReadsAsTheTextAWordProcessorShows) {
    // Pictures each fixture holds; one shown in two forms (\shppict and \nonshppict) is one.
    const std::map<std::string, std::size_t> picturesIn = {{"picture", 2}, {"lo-picture", 1}};
    for (const auto& fixture : rtf_fixtures::all()) {
        SCOPED_TRACE(fixture.name);
        Document document;
        RtfReadResult result = readRtf(fixture.rtf, document);
        EXPECT_EQ(savePlainText(document), fixture.expectedText);
        auto wanted = picturesIn.find(fixture.name);
        EXPECT_EQ(pictures(document), wanted == picturesIn.end() ? 0 : wanted->second);
        bool damaged = fixture.name == rtf_fixtures::kDamaged;
        EXPECT_EQ(result.clean(), !damaged) << result.problem();
        EXPECT_EQ(result.problem().empty(), !damaged);
    }
}

TEST(RtfFixturesTest, APictureKeepsItsBytes) {
    for (const auto& fixture : rtf_fixtures::all()) {
        if (fixture.name != "picture") {
            continue;
        }
        Document document;
        ASSERT_TRUE(readRtf(fixture.rtf, document).clean());
        ASSERT_GE(document.paragraphs.size(), 2u);
        ASSERT_EQ(document.paragraphs[1].items.size(), 1u);
        const auto& picture = std::get<OpaqueItem>(document.paragraphs[1].items[0]);
        // A whole PNG file: its signature first, its end chunk last.
        ASSERT_GT(picture.body.size(), 16u);
        EXPECT_EQ(std::string(picture.body.begin() + 1, picture.body.begin() + 4), "PNG");
        EXPECT_EQ(std::string(picture.body.end() - 8, picture.body.end() - 4), "IEND");
    }
}

}  // namespace
}  // namespace richtext
