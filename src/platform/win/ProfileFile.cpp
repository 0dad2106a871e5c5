/*
 * Parses an INI file into a list of lines, each with its raw text and line end beside the name and
 * value found in it, so that serialize gives back untouched lines byte for byte. Reads search the
 * list held by the object and do not go back to the disk. writeString and replaceSection check
 * names and values first; each write then passes a change to changeOnDisk, which locks, reads,
 * parses, changes and replaces the file. The list it returns becomes the object's new snapshot, so
 * later reads see the write together with whatever was on disk before it.
 */
#include "platform/win/ProfileFile.h"

#include <charconv>
#include <cmath>
#include <optional>
#include <stdexcept>
#include <system_error>
#include <utility>

#include "common/AsciiCase.h"
#include "common/AtomicFile.h"

namespace win {
namespace detail {

// One line of the file as read, with what the parser made of it.
struct ProfileLine {
    // Other covers blank lines, comments, lines before the first header and lines without a key
    // name; they are kept only to be written back.
    enum class Kind { Other, Section, Key };
    std::string text;    // without its line end
    std::string ending;  // "\r\n", "\n", or "" for a last line without one
    Kind kind = Kind::Other;
    std::string name;                  // section or key name, trimmed
    std::optional<std::string> value;  // a key's value, trimmed and unquoted; none without "="
};

struct ProfileContents {
    std::string byteOrderMark;  // a UTF-8 signature, kept as found
    std::vector<ProfileLine> lines;
    std::string lineEnd = "\r\n";  // for added lines: the style of the file's first line end
};

}  // namespace detail

namespace {

using detail::ProfileContents;
using Line = detail::ProfileLine;
using Kind = Line::Kind;

constexpr std::string_view kUtf8Signature = "\xEF\xBB\xBF";
// The carriage return is here for a last line that ends in one without a line feed: parse leaves
// it in the text, and trimming keeps it out of names and values.
constexpr std::string_view kBlanks = " \t\r";

std::string_view trim(std::string_view text) {
    std::size_t first = text.find_first_not_of(kBlanks);
    if (first == std::string_view::npos) {
        return {};
    }
    return text.substr(first, text.find_last_not_of(kBlanks) - first + 1);
}

// Takes off one matching pair only; a lone quote is too short and stays. The caller trims before
// this, so blanks inside the quotes survive.
std::string unquote(std::string_view value) {
    if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') &&
        value.back() == value.front()) {
        value = value.substr(1, value.size() - 2);
    }
    return std::string(value);
}

// A file in UTF-16 would be read as noise and written back broken; it is treated as foreign.
bool isUtf16(std::string_view bytes) {
    return bytes.starts_with("\xFF\xFE") || bytes.starts_with("\xFE\xFF");
}

// Keys count only inside a section; before the first header the platform ignores them.
Line parseLine(std::string text, std::string ending, bool inSection) {
    Line line;
    line.text = std::move(text);
    line.ending = std::move(ending);
    // The views below point into line.text, so the text must be moved in first and stay unaltered
    // until the name and value are copied.
    std::string_view content = trim(line.text);
    if (content.empty() || content.front() == ';' || content.front() == '#') {
        return line;
    }
    if (content.front() == '[') {
        std::size_t close = content.find(']');
        line.kind = Kind::Section;
        // The name ends at the first closing bracket: in "[Main] x" that is index 5, so 4
        // characters are taken and the x is ignored. Without a closing bracket the rest of the
        // line is the name.
        line.name = trim(content.substr(1, close == std::string_view::npos ? close : close - 1));
        return line;
    }
    if (!inSection) {
        return line;
    }
    // Only the first equals sign splits: "a=b=c" gives a the value b=c. "Key" alone is a key
    // without a value, "Key=" has an empty one, and "=5" has no name and stays Other.
    std::size_t equals = content.find('=');
    std::string_view name = trim(content.substr(0, equals));
    if (name.empty()) {
        return line;
    }
    line.kind = Kind::Key;
    line.name = name;
    if (equals != std::string_view::npos) {
        line.value = unquote(trim(content.substr(equals + 1)));
    }
    return line;
}

ProfileContents parse(std::string_view bytes) {
    ProfileContents contents;
    // Left in place, the mark would hide the bracket of a header on the first line.
    if (bytes.starts_with(kUtf8Signature)) {
        contents.byteOrderMark = kUtf8Signature;
        bytes.remove_prefix(kUtf8Signature.size());
    }
    std::size_t firstBreak = bytes.find('\n');
    if (firstBreak != std::string_view::npos) {
        contents.lineEnd = firstBreak > 0 && bytes[firstBreak - 1] == '\r' ? "\r\n" : "\n";
    }
    bool inSection = false;
    // The text "a\r\nb" becomes a with the ending \r\n and b with none. A file that ends in a line
    // break yields no empty line after it, as nothing is left to read.
    while (!bytes.empty()) {
        std::size_t lineBreak = bytes.find('\n');
        std::string_view text = bytes.substr(0, lineBreak);
        std::string_view ending;
        if (lineBreak == std::string_view::npos) {
            bytes = {};
        } else {
            bytes.remove_prefix(lineBreak + 1);
            ending = "\n";
            if (text.ends_with('\r')) {
                text.remove_suffix(1);
                ending = "\r\n";
            }
        }
        Line line = parseLine(std::string(text), std::string(ending), inSection);
        inSection = inSection || line.kind == Kind::Section;
        contents.lines.push_back(std::move(line));
    }
    return contents;
}

std::string serialize(const ProfileContents& contents) {
    std::string bytes = contents.byteOrderMark;
    for (const Line& line : contents.lines) {
        bytes += line.text;
        bytes += line.ending;
    }
    return bytes;
}

std::optional<std::size_t> findSection(const ProfileContents& contents, std::string_view section) {
    for (std::size_t i = 0; i < contents.lines.size(); ++i) {
        const Line& line = contents.lines[i];
        if (line.kind == Kind::Section && common::equalsIgnoringCase(line.name, section)) {
            return i;
        }
    }
    return std::nullopt;
}

// The index of the line after the section that starts at `header`.
std::size_t sectionEnd(const ProfileContents& contents, std::size_t header) {
    std::size_t end = header + 1;
    while (end < contents.lines.size() && contents.lines[end].kind != Kind::Section) {
        ++end;
    }
    return end;
}

// Looks only in the first section of that name; a key that stands only in a second one counts as
// missing. The pointer goes into `contents` and holds until its lines change.
const Line* findKey(const ProfileContents& contents, std::string_view section,
                    std::string_view key) {
    std::optional<std::size_t> header = findSection(contents, section);
    if (!header) {
        return nullptr;
    }
    for (std::size_t i = *header + 1; i < sectionEnd(contents, *header); ++i) {
        const Line& line = contents.lines[i];
        if (line.kind == Kind::Key && common::equalsIgnoringCase(line.name, key)) {
            return &line;
        }
    }
    return nullptr;
}

void addName(std::vector<std::string>& names, const std::string& name) {
    for (const std::string& known : names) {
        if (common::equalsIgnoringCase(known, name)) {
            return;
        }
    }
    names.push_back(name);
}

void insertLine(ProfileContents& contents, std::size_t at, std::string text) {
    // A last line without an ending must get one first, or adding b=2 after a=1 would yield
    // a=1b=2.
    if (at > 0 && contents.lines[at - 1].ending.empty()) {
        contents.lines[at - 1].ending = contents.lineEnd;
    }
    auto position = contents.lines.begin() + static_cast<std::ptrdiff_t>(at);
    // Parsed like a line from the file, so that later searches in the same change find it.
    // replaceSection relies on this: its first entry adds the header and the next ones look it up.
    contents.lines.insert(position, parseLine(std::move(text), contents.lineEnd, true));
}

void setValue(ProfileContents& contents, std::string_view section, std::string_view key,
              std::string_view value) {
    std::optional<std::size_t> header = findSection(contents, section);
    if (!header) {
        // A blank line keeps the new section apart from the last one, as people write them.
        if (!contents.lines.empty() && !trim(contents.lines.back().text).empty()) {
            insertLine(contents, contents.lines.size(), "");
        }
        insertLine(contents, contents.lines.size(), "[" + std::string(section) + "]");
        insertLine(contents, contents.lines.size(), std::string(key) + "=" + std::string(value));
        return;
    }
    // insertAt follows the last key seen: with the header at 0, keys at 1 and 2 and a blank line
    // at 3, a new key goes in at 3, ahead of the blank line. A section without keys gets it right
    // under the header.
    std::size_t insertAt = *header + 1;
    for (std::size_t i = *header + 1; i < sectionEnd(contents, *header); ++i) {
        Line& line = contents.lines[i];
        if (line.kind != Kind::Key) {
            continue;
        }
        if (common::equalsIgnoringCase(line.name, key)) {
            // Keeps the name as the file spells it and the line's own ending; a last line without
            // an ending stays without one.
            line = parseLine(line.name + "=" + std::string(value), std::move(line.ending), true);
            return;
        }
        insertAt = i + 1;
    }
    insertLine(contents, insertAt, std::string(key) + "=" + std::string(value));
}

// Every header decides anew whether its lines go, so all sections of the name vanish while lines
// before the first header stay.
bool eraseSections(ProfileContents& contents, std::string_view section) {
    std::vector<Line> kept;
    bool erasing = false;
    for (Line& line : contents.lines) {
        if (line.kind == Kind::Section) {
            erasing = common::equalsIgnoringCase(line.name, section);
        }
        if (!erasing) {
            kept.push_back(std::move(line));
        }
    }
    bool changed = kept.size() != contents.lines.size();
    contents.lines = std::move(kept);
    return changed;
}

// A line break would split the text in two on the next read, and the second part could pass for a
// key or a header.
void requireWritable(std::string_view text, std::string_view what,
                     const std::filesystem::path& path) {
    if (text.find_first_of("\r\n") != std::string_view::npos) {
        throw std::invalid_argument("cannot write " + std::string(what) + " \"" +
                                    std::string(text) + "\" to " + path.string() +
                                    ": it holds a line break");
    }
}

void requireName(std::string_view name, std::string_view what, std::string_view forbidden,
                 const std::filesystem::path& path) {
    requireWritable(name, what, path);
    // parseLine trims names, ends a section name at the first closing bracket and a key at the
    // first equals sign, so a name refused here would come back altered or not at all.
    if (name.empty() || trim(name) != name || name.find_first_of(forbidden) != name.npos) {
        throw std::invalid_argument("cannot write " + std::string(what) + " \"" +
                                    std::string(name) + "\" to " + path.string() +
                                    ": the name would not read back as written");
    }
}

void requireEntry(std::string_view section, std::string_view key, std::string_view value,
                  const std::filesystem::path& path) {
    requireName(section, "section", "]", path);
    requireName(key, "key", "=", path);
    if (key.front() == ';' || key.front() == '#' || key.front() == '[') {
        throw std::invalid_argument("cannot write key \"" + std::string(key) + "\" to " +
                                    path.string() + ": it would read as a comment or header");
    }
    requireWritable(value, "value", path);
}

template <typename Number>
std::optional<Number> parseNumber(std::string_view text) {
    // The platform accepts a leading plus sign; from_chars does not.
    if (text.size() > 1 && text.front() == '+' && text[1] != '-') {
        text.remove_prefix(1);
    }
    Number number{};
    const char* end = text.data() + text.size();
    auto [stop, error] = std::from_chars(text.data(), end, number);
    if (text.empty() || error != std::errc() || stop != end) {
        return std::nullopt;
    }
    return number;
}

struct Snapshot {
    std::shared_ptr<const ProfileContents> contents;
    bool exists = false;
};

// The one durable step of every write: read the file afresh under its lock, change it and
// replace it. `change` answers whether it changed anything; an unchanged file is left alone.
template <typename Change>
Snapshot changeOnDisk(const std::filesystem::path& path, Change change) {
    // Held from the read to the replacement. If it were released in between, a write made by
    // another process under the same lock could be overwritten unseen.
    common::FileLock lock(path);
    std::string bytes;
    bool exists = common::readWholeFile(path, bytes);
    if (isUtf16(bytes)) {
        throw common::FileError("cannot write " + path.string() +
                                ": the file is in UTF-16, which this program does not write");
    }
    auto contents = std::make_shared<ProfileContents>(parse(bytes));
    if (change(*contents)) {
        common::writeFileAtomically(path, serialize(*contents));
        exists = true;
    }
    return {std::move(contents), exists};
}

}  // namespace

// The empty list set first is what each early return leaves, so contents_ is never null. exists_
// stays true for a regular file that cannot be read or is in UTF-16.
ProfileFile::ProfileFile(std::filesystem::path path)
    : path_(std::move(path)), contents_(std::make_shared<const ProfileContents>()) {
    std::error_code error;
    exists_ = std::filesystem::is_regular_file(path_, error);
    std::string bytes;
    try {
        if (!exists_ || !common::readWholeFile(path_, bytes) || isUtf16(bytes)) {
            return;
        }
    } catch (const common::FileError&) {
        return;
    }
    contents_ = std::make_shared<const ProfileContents>(parse(bytes));
}

std::string ProfileFile::readString(std::string_view section, std::string_view key,
                                    std::string_view defaultValue) const {
    const Line* line = findKey(*contents_, section, key);
    // A line "key=" yields the empty string, not the default, since its value is present but
    // empty.
    return line && line->value ? *line->value : std::string(defaultValue);
}

std::int32_t ProfileFile::readInteger(std::string_view section, std::string_view key,
                                      std::int32_t defaultValue) const {
    const Line* line = findKey(*contents_, section, key);
    if (!line || !line->value) {
        return defaultValue;
    }
    return parseNumber<std::int32_t>(*line->value).value_or(defaultValue);
}

double ProfileFile::readFloat(std::string_view section, std::string_view key,
                              double defaultValue) const {
    const Line* line = findKey(*contents_, section, key);
    if (!line || !line->value) {
        return defaultValue;
    }
    std::optional<double> number = parseNumber<double>(*line->value);
    // from_chars also accepts "inf" and "nan"; they are not finite and give the default.
    return number && std::isfinite(*number) ? *number : defaultValue;
}

bool ProfileFile::sectionExists(std::string_view section) const {
    return findSection(*contents_, section).has_value();
}

bool ProfileFile::valueExists(std::string_view section, std::string_view key) const {
    return findKey(*contents_, section, key) != nullptr;
}

std::vector<std::string> ProfileFile::sectionNames() const {
    std::vector<std::string> names;
    for (const Line& line : contents_->lines) {
        if (line.kind == Kind::Section) {
            addName(names, line.name);
        }
    }
    return names;
}

std::vector<std::string> ProfileFile::keyNames(std::string_view section) const {
    std::vector<std::string> names;
    std::optional<std::size_t> header = findSection(*contents_, section);
    if (!header) {
        return names;
    }
    for (std::size_t i = *header + 1; i < sectionEnd(*contents_, *header); ++i) {
        if (contents_->lines[i].kind == Kind::Key) {
            addName(names, contents_->lines[i].name);
        }
    }
    return names;
}

void ProfileFile::writeString(std::string_view section, std::string_view key,
                              std::string_view value) {
    requireEntry(section, key, value, path_);
    Snapshot snapshot = changeOnDisk(path_, [&](ProfileContents& contents) {
        setValue(contents, section, key, value);
        return true;
    });
    // Reached only when the step on disk succeeded; an exception leaves the old snapshot in place.
    contents_ = std::move(snapshot.contents);
    exists_ = snapshot.exists;
}

void ProfileFile::eraseSection(std::string_view section) {
    Snapshot snapshot = changeOnDisk(
        path_, [&](ProfileContents& contents) { return eraseSections(contents, section); });
    // Erasing a section that is not there leaves the file alone, but the snapshot still takes in
    // what was just read.
    contents_ = std::move(snapshot.contents);
    exists_ = snapshot.exists;
}

void ProfileFile::replaceSection(std::string_view section,
                                 const std::vector<std::pair<std::string, std::string>>& entries) {
    requireName(section, "section", "]", path_);
    for (const auto& [key, value] : entries) {
        requireEntry(section, key, value, path_);
    }
    Snapshot snapshot = changeOnDisk(path_, [&](ProfileContents& contents) {
        // With the old sections gone, the first setValue adds the section at the end and the
        // others extend it. A key given twice keeps its first place and takes the last value: a=1,
        // b=2, A=3 ends as a=3, b=2.
        eraseSections(contents, section);
        for (const auto& [key, value] : entries) {
            setValue(contents, section, key, value);
        }
        return true;
    });
    contents_ = std::move(snapshot.contents);
    exists_ = snapshot.exists;
}

}  // namespace win
