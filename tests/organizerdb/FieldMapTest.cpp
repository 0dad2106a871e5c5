/*
 * Checks how LoadFieldMap turns a map file into parallel lists of keys and values plus a
 * selection, and how the resulting FieldMap answers lookups both ways. The fixture's load writes a
 * text into its own temporary folder and reads it back through the real loader, so a test spells
 * out the file it means. The last test calls LoadFieldMap without a path and checks the default
 * map instead. A file that gives no catalogue is expected to come back as a map with problem set.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "TempFolder.h"
#include "organizerdb/FieldMap.h"

namespace {

std::vector<std::string> selectedNames(const FieldMap& map) {
    std::vector<std::string> names;
    for (const auto& entry : map.selected)
        names.push_back(entry.name);
    return names;
}

class FieldMapTest : public ::testing::Test {
protected:
    FieldMap load(const std::string& contents) {
        const auto path = folder / "ab_fields.map";
        // The unnamed stream is destroyed at the end of this statement, which flushes and closes
        // the file before LoadFieldMap opens it. A named stream could still hold the text in its
        // buffer.
        std::ofstream(path) << contents;
        return LoadFieldMap(path);
    }

    TempFolder folder;
};

TEST_F(FieldMapTest, ReadsKeysValuesAndSelectionInFileOrder) {
    const auto map = load(
        "[ab_fields]\n"
        "AB_WORKTEL=Business Phone\n"
        "AB_FIRSTNAME=First Name\n"
        "AB_NICK\n"
        "AB_EMPTY=\n"
        "[ab_included_fields]\n"
        "AB_FIRSTNAME=\n"
        "AB_WORKTEL=\n");

    EXPECT_EQ(map.keys,
              (std::vector<std::string>{"AB_WORKTEL", "AB_FIRSTNAME", "AB_NICK", "AB_EMPTY"}));
    // A key with no '=' and a key with nothing after it both take their own name as value, so
    // values stays as long as keys and shares its indexes.
    EXPECT_EQ(map.values,
              (std::vector<std::string>{"Business Phone", "First Name", "AB_NICK", "AB_EMPTY"}));
    // The selection follows the order of its own section, not the catalogue's.
    EXPECT_EQ(selectedNames(map), (std::vector<std::string>{"AB_FIRSTNAME", "AB_WORKTEL"}));
    for (const auto& entry : map.selected)
        EXPECT_EQ(entry.catalogueId, -1);
}

TEST_F(FieldMapTest, LooksUpNamesWithoutRegardToCaseAndFirstEntryWins) {
    const auto map = load(
        "[ab_fields]\n"
        "AB_WORKTEL=Business Phone\n"
        "AB_WORKTEL2=Business Phone\n"
        "[ab_included_fields]\n"
        "ab_worktel=\n");

    EXPECT_EQ(map.OrganizerNameOf("ab_WorkTel"), "Business Phone");
    EXPECT_EQ(map.OrganizerNameOf("AB_PAGER"), "");
    // AB_WORKTEL and AB_WORKTEL2 share this name; the reverse lookup gives the earlier one.
    EXPECT_EQ(map.FieldNameOf("BUSINESS PHONE"), "AB_WORKTEL");
    EXPECT_EQ(map.FieldNameOf("Pager"), "");
    EXPECT_TRUE(map.isSelected("AB_WORKTEL"));
    EXPECT_FALSE(map.isSelected("AB_WORKTEL2"));
}

TEST_F(FieldMapTest, MissingFileOrSectionsGiveEmptyLists) {
    const auto missing = LoadFieldMap(folder / "absent.map");
    EXPECT_TRUE(missing.keys.empty());
    EXPECT_TRUE(missing.selected.empty());

    const auto noSections = load("; nothing here\n[other]\nA=B\n");
    EXPECT_TRUE(noSections.keys.empty());
    EXPECT_TRUE(noSections.values.empty());
    EXPECT_TRUE(noSections.selected.empty());
}

// A map that cannot serve a run says why, naming its file, so that the contacts stage can
// stay out rather than make nameless contacts. An empty selection is a choice, not a fault.
TEST_F(FieldMapTest, AMapWithoutItsCatalogueSaysWhyAndNamesItsFile) {
    const auto missing = LoadFieldMap(folder / "absent.map");
    ASSERT_TRUE(missing.problem);
    EXPECT_NE(missing.problem->find((folder / "absent.map").string()), std::string::npos);
    EXPECT_NE(missing.problem->find("missing"), std::string::npos);

    for (const char* text : {"; nothing here\n[other]\nA=B\n", "\x01\x02garbage\xff\n",
                             "[ab_included_fields]\nAB_WORKTEL=\n"}) {
        const auto map = load(text);
        // Stops here when problem is unset, because the next line dereferences it.
        ASSERT_TRUE(map.problem) << text;
        EXPECT_NE(map.problem->find("no field catalogue"), std::string::npos) << *map.problem;
    }

    const auto noneChosen = load("[ab_fields]\nAB_WORKTEL=Business Phone\n");
    EXPECT_FALSE(noneChosen.problem);
    EXPECT_TRUE(noneChosen.selected.empty());
}

// The map shipped beside the program: every field the handheld knows maps to a catalogue
// name, and every one of them is chosen, so that no handheld field is emptied by default.
TEST(ShippedFieldMapTest, MapsAndSelectsEveryHandheldField) {
    const auto map = LoadFieldMap();

    ASSERT_EQ(map.keys.size(), 43u);
    EXPECT_EQ(map.OrganizerNameOf("AB_WORKTEL"), "Business Phone");
    EXPECT_EQ(map.OrganizerNameOf("AB_ANNIVESARY"), "Anniversary");
    EXPECT_EQ(map.FieldNameOf("Last Name"), "AB_LASTNAME");
    EXPECT_EQ(selectedNames(map), map.keys);
    // A key without a name would have itself as value, and a name used twice would lead back to
    // the earlier key, so these two checks show that keys and names pair one to one.
    for (std::size_t i = 0; i < map.keys.size(); ++i) {
        EXPECT_NE(map.values[i], map.keys[i]) << map.keys[i] << " has no organizer name";
        EXPECT_EQ(map.FieldNameOf(map.values[i]), map.keys[i]) << "organizer name used twice";
    }
}

}  // namespace
