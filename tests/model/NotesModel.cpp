// Notes. Values: title (the handheld's file name), text (the body, without blanks around
// it) and format. On the handheld a note is a file in "\My Documents\"; its body may be
// empty.
//
// What each side holds:
//   title   both, exactly, letter case included.
//   format  the organizer plain, bold or rich (two paragraphs, bold, red, Courier); the
//           handheld plain or bold (its notes know no colours or fonts). A body whose text
//           and boldness arrive unchanged keeps the organizer's format.
//   text    both, exactly.

#include <cctype>

#include "ModelKind.h"
#include "common/Utf.h"
#include "platform/device/FileSystem.h"

namespace model {
namespace {

// Ends in a backslash because file names are put straight after it; the write, delete and search
// paths all start from it.
constexpr std::u16string_view kFolder = u"\\My Documents\\";

std::u16string notePath(const std::string& title) {
    return std::u16string(kFolder) + common::utf8ToUtf16(title) + u".pwi";
}

// A note's title begins with its key, and what finds a note again (a row update and both removals)
// goes by keyOf(title). An edit may change the rest of the title but must leave the key as it is.
class NotesModel final : public ModelKind {
public:
    std::string option() const override { return "notes"; }
    std::string labelName() const override { return "title"; }

    Values toHandheld(const Values& organizer) const override {
        Values held = organizer;
        if (held["format"] == "rich") {
            held["format"] = "bold";
        }
        return held;
    }
    // `before` is null when there are no earlier organizer values to compare with. With "rich"
    // before and the same text arriving as "bold", the result stays "rich", since bold is all the
    // handheld holds of it. If it arrives as "plain", or with other text, the handheld's format
    // stands.
    Values toOrganizer(const Values& handheld, const Values* before) const override {
        Values held = handheld;
        if (before != nullptr && before->at("text") == handheld.at("text") &&
            toHandheld(*before).at("format") == handheld.at("format")) {
            held["format"] = before->at("format");
        }
        return held;
    }

    Values made(Random& random, const std::string& key, Side side) const override {
        Values values{{"title", key + " " + capitalized(randomWords(random, 2))}};
        setBody(random, values, side);
        return values;
    }

    // Handheld edits change only the body: a new title there would mean a new file name, and
    // writeHandheld would leave the old file beside the new one. The side is tested first, so a
    // handheld edit draws no chance from `random`.
    Values edited(Random& random, const Values& current, Side side) const override {
        Values values = current;
        if (side == Side::Organizer && random.chance(35)) {
            // The same title in other letter case.
            values["title"] =
                keyOf(current.at("title")) +
                caseSwapped(current.at("title").substr(keyOf(current.at("title")).size()));
        } else {
            setBody(random, values, side);
        }
        return values;
    }

protected:
    // An update finds its row by key, so it still works when the letter case of the title has just
    // been changed.
    void writeOrganizer(e2e::SyncWorld& world, const Values& values, bool isNew) override {
        std::vector<std::uint8_t> description = descriptionRvf(values.at("text"), formatOf(values));
        writeRow(world, "notes",
                 {{"Type", "1"},
                  {"HasAttachment", "N"},
                  {"Title", values.at("title")},
                  {"Description", db::Bytes(description.begin(), description.end())},
                  {"Modified", isNew ? madeModified() : editedModified()}},
                 isNew ? 0 : organizerId(world, keyOf(values.at("title"))));
    }
    // The unnamed flag (new or edited) makes no difference here: the file is created afresh either
    // way, and an edit keeps its name.
    void writeHandheld(const Values& values, bool) override {
        // An empty body is an empty file, as the handheld's own app leaves a note it never
        // wrote into.
        const std::vector<std::uint8_t> ink = values.at("text").empty()
                                                  ? std::vector<std::uint8_t>{}
                                                  : noteInk(values.at("text"), formatOf(values));
        // The write is tried only once the file is created, and a failure of either throws, so
        // that a change the handheld did not take cannot go unnoticed.
        device::File file;
        if (device::createAlways(notePath(values.at("title")), file) != 0 || file.write(ink) != 0) {
            throw std::runtime_error("cannot write the note " + values.at("title"));
        }
    }

    void removeFromOrganizer(e2e::SyncWorld& world, const std::string& key) override {
        world.execute("delete from notes where ID = ?1", {organizerId(world, key)});
    }
    // Only the key is known here but the file name needs the whole title, so the titles are read
    // from the files. The list is complete before the first deletion.
    void removeFromHandheld(const std::string& key) override {
        for (const Values& values : readHandheld()) {
            if (keyOf(values.at("title")) == key) {
                device::deleteFile(notePath(values.at("title")));
            }
        }
    }

    // Rows marked as deleted are left out, so to the model they count as gone.
    std::vector<Values> readOrganizer(e2e::SyncWorld& world) override {
        return readRows(world,
                        "select * from notes where Type = '1' and Deleted is null order by ID",
                        [](db::Query& row) {
                            Values values{{"title", row.text("Title")}};
                            readDescription(row, values["text"], values["format"]);
                            values["text"] = trimmed(values["text"]);
                            return values;
                        });
    }
    std::vector<Values> readHandheld() override {
        std::vector<Values> items;
        device::FileSearch search(std::u16string(kFolder) + u"*.pwi");
        for (bool more = search.error() == 0; more; more = search.next()) {
            const std::u16string& name = search.entry().name;
            Values values{{"title", common::utf16ToUtf8(name.substr(0, name.size() - 4))},
                          {"text", ""},
                          {"format", "plain"}};
            const std::vector<std::uint8_t> bytes = handheldFile(std::u16string(kFolder) + name);
            // An empty file keeps the empty text and "plain" set above. One whose bytes cannot be
            // read stays in the list with a marker as its text, so that it can show up as a
            // difference.
            if (!bytes.empty() && !readInk(bytes, values["text"], values["format"])) {
                values["text"] = "(damaged note)";
            }
            values["text"] = trimmed(values["text"]);
            items.push_back(std::move(values));
        }
        return items;
    }

private:
    static BodyFormat formatOf(const Values& values) {
        return values.at("format") == "rich"   ? BodyFormat::Rich
               : values.at("format") == "bold" ? BodyFormat::Bold
                                               : BodyFormat::Plain;
    }

    // Of the ten shapes, 0 to 4 give the organizer a rich body of two paragraphs; on the handheld
    // 0 and 1 give an empty body and 2 to 4 a bold one. Shapes 5 to 9 give one plain line on
    // either side. The format is reset first, or an edit would keep that of the former body.
    static void setBody(Random& random, Values& values, Side side) {
        const int shape = random.below(10);
        values["format"] = "plain";
        if (side == Side::Handheld && shape < 2) {
            values["text"] = "";  // a note nobody wrote into
        } else if (shape < 5) {
            values["text"] = randomWords(random, 3) + "\n" + randomWords(random, 2);
            values["format"] = side == Side::Organizer ? "rich" : "bold";
        } else {
            values["text"] = randomWords(random, 5);
        }
    }

    static std::string capitalized(std::string text) {
        bool start = true;
        for (char& letter : text) {
            letter = start ? static_cast<char>(std::toupper(static_cast<unsigned char>(letter)))
                           : letter;
            start = letter == ' ';
        }
        return text;
    }
    static std::string caseSwapped(std::string text) {
        for (char& letter : text) {
            const auto byte = static_cast<unsigned char>(letter);
            letter =
                static_cast<char>(std::isupper(byte) ? std::tolower(byte) : std::toupper(byte));
        }
        return text;
    }

    static std::int64_t organizerId(e2e::SyncWorld& world, const std::string& key) {
        return organizerIdOf(world, "select ID, Title from notes where Type = '1'", "Title", key);
    }
};

}  // namespace

std::unique_ptr<ModelKind> notesModel() {
    return std::make_unique<NotesModel>();
}

}  // namespace model
