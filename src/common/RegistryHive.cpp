/*
 * Parses REGEDIT4 text into a Hive, edits the Hive in memory and writes it out as text again. Keys
 * form one flat list of full paths rather than a tree, so subtrees are found by comparing path
 * prefixes, and a parent may exist merely because a longer path runs through it. HiveParser stores
 * what it reads through createKey and setValue, so parsed text meets the same name checks and
 * duplicate rules as direct edits. The writing helpers mirror the parser's: a change to quoting,
 * wrapping or type codes on one side needs its counterpart on the other.
 */
#include "common/RegistryHive.h"

#include <utf8.h>

#include <algorithm>
#include <optional>
#include <utility>

#include "common/AsciiCase.h"

namespace common {
namespace {

constexpr std::string_view kHeader = "REGEDIT4";
// regedit keeps its lines within 80 columns; a wrapped line ends in ",\".
constexpr std::size_t kWrapColumn = 78;

bool sameName(std::string_view a, std::string_view b) {
    return equalsIgnoringCase(a, b);
}

bool startsWithName(std::string_view text, std::string_view prefix) {
    return text.size() >= prefix.size() && sameName(text.substr(0, prefix.size()), prefix);
}

// Every byte could stand on one line of the file, and the whole is UTF-8.
bool isPrintable(std::string_view text) {
    // A tab counts as a control character too, so a string holding one is written as bytes. Bytes
    // from 0x80 up pass this loop and are left to the UTF-8 check.
    for (char c : text) {
        auto byte = static_cast<unsigned char>(c);
        if (byte < 0x20 || byte == 0x7F) {
            return false;
        }
    }
    return utf8::is_valid(text.begin(), text.end());
}

// An empty name passes, which the default value relies on.
void checkName(std::string_view name, std::string_view what) {
    if (!isPrintable(name)) {
        throw HiveError("invalid " + std::string(what) + " name '" + std::string(name) +
                        "': control characters and malformed UTF-8 are not allowed");
    }
}

// The parts are views into `normalPath`, which must outlive them. The root's empty path gives no
// parts at all.
std::vector<std::string_view> splitPath(std::string_view normalPath) {
    std::vector<std::string_view> parts;
    std::size_t start = 0;
    while (start < normalPath.size()) {
        std::size_t end = std::min(normalPath.find('\\', start), normalPath.size());
        parts.push_back(normalPath.substr(start, end - start));
        start = end + 1;
    }
    return parts;
}

// True when `keyPath` is `path` itself or lies below it (both normalised).
bool isWithin(std::string_view keyPath, std::string_view path) {
    if (path.empty()) {
        return true;
    }
    // The prefix must end at a separator or at the end of the key's path; otherwise "Software"
    // would also take in "Software2".
    return startsWithName(keyPath, path) &&
           (keyPath.size() == path.size() || keyPath[path.size()] == '\\');
}

bool isHexDigit(char c) {
    return (c >= '0' && c <= '9') || (foldCase(c) >= 'a' && foldCase(c) <= 'f');
}

// Expects a character that isHexDigit has accepted; anything else gives a meaningless number.
int hexDigitValue(char c) {
    return c <= '9' ? c - '0' : foldCase(c) - 'a' + 10;
}

// 1 to `maxDigits` hex digits and nothing else.
std::optional<std::uint32_t> parseHexNumber(std::string_view text, std::size_t maxDigits) {
    if (text.empty() || text.size() > maxDigits ||
        !std::all_of(text.begin(), text.end(), isHexDigit)) {
        return std::nullopt;
    }
    // Eight digits fill the 32 bits exactly, so `maxDigits` must not exceed 8 or the leading
    // digits would be lost.
    std::uint32_t number = 0;
    for (char c : text) {
        number = number * 16 + static_cast<std::uint32_t>(hexDigitValue(c));
    }
    return number;
}

std::string_view trim(std::string_view text) {
    std::size_t begin = text.find_first_not_of(" \t");
    if (begin == std::string_view::npos) {
        return {};
    }
    return text.substr(begin, text.find_last_not_of(" \t") - begin + 1);
}

// Reads a hive text line by line, keeping the line number for its messages.
class HiveParser {
public:
    // The text and the source name are kept as views and must outlive the parser; the root name is
    // copied into the hive.
    HiveParser(std::string_view text, std::string_view rootName, std::string_view sourceName)
        : text_(text), source_(sourceName), hive_(std::string(rootName)) {
        // A UTF-8 byte order mark would otherwise become part of the first line and fail the
        // header comparison.
        if (text_.starts_with("\xEF\xBB\xBF")) {
            text_.remove_prefix(3);
        }
    }

    // Can run once per parser, because the finished hive is moved out at the end.
    Hive parse() {
        std::string_view line;
        bool sawHeader = false;
        while (nextLine(line)) {
            line = trim(line);
            if (line.empty()) {
                continue;
            }
            // This test comes before the one for comments, so blank lines may precede the header
            // but a ';' line may not.
            if (!sawHeader) {
                if (line != kHeader) {
                    fail("the file does not begin with " + std::string(kHeader));
                }
                sawHeader = true;
            } else if (line.front() == ';') {
                continue;
            } else if (line.front() == '[') {
                parseKeyLine(line);
            } else {
                parseValueLine(line);
            }
        }
        if (!sawHeader) {
            lineNumber_ = 1;
            fail("the file does not begin with " + std::string(kHeader));
        }
        return std::move(hive_);
    }

private:
    // Wrapped values fetch their further lines here too, so an error inside one names the line
    // last read, not the line where the value began. A last line without a line feed is still
    // returned.
    bool nextLine(std::string_view& line) {
        if (position_ >= text_.size()) {
            return false;
        }
        std::size_t end = text_.find('\n', position_);
        if (end == std::string_view::npos) {
            end = text_.size();
        }
        line = text_.substr(position_, end - position_);
        if (line.ends_with('\r')) {
            line.remove_suffix(1);
        }
        position_ = end + 1;
        ++lineNumber_;
        return true;
    }

    [[noreturn]] void fail(const std::string& what) const {
        throw HiveError(std::string(source_) + ":" + std::to_string(lineNumber_) + ": " + what);
    }

    // Runs a change of the hive, turning a refused name into an error of this line.
    template <typename Change>
    void apply(Change change) {
        // `change` should hold nothing but calls on the hive: an error raised by fail() inside it
        // would get the source and line prefix twice.
        try {
            change();
        } catch (const HiveError& error) {
            fail(error.what());
        }
    }

    void parseKeyLine(std::string_view line) {
        if (!line.ends_with(']')) {
            fail("a key name is missing its closing ']'");
        }
        // The line starts with '[' and ends with ']', so it has at least two characters and the
        // subtraction cannot wrap around.
        std::string_view name = line.substr(1, line.size() - 2);
        if (name.starts_with('-')) {
            fail("a hive cannot hold key deletions");
        }
        // For "[ROOT\Software\X]" the root is "ROOT" and the remainder "\Software\X" becomes the
        // path "Software\X"; "[ROOT]" gives the empty path, the root key itself.
        std::string_view root = name.substr(0, name.find('\\'));
        if (!sameName(root, hive_.rootName())) {
            fail("the key '" + std::string(name) + "' does not belong to " + hive_.rootName());
        }
        std::string path = normalizeKeyPath(name.substr(root.size()));
        // The result is ignored on purpose: a key whose section appears twice gathers its values
        // in the first one, and a value named again replaces the earlier data.
        apply([&] { hive_.createKey(path); });
        currentKey_ = std::move(path);
    }

    void parseValueLine(std::string_view line) {
        // The optional separates "no key line yet" from the root key, whose path is an empty
        // string.
        if (!currentKey_) {
            fail("a value comes before any key");
        }
        std::string name;
        // The name stays empty for '@', which marks the default value; an empty pair of quotes
        // leads to the same value.
        if (line.front() == '@') {
            line.remove_prefix(1);
        } else if (line.front() == '"') {
            name = parseQuoted(line);
        } else {
            fail("a value name must be @ or a text in quotes");
        }
        line = trim(line);
        if (!line.starts_with('=')) {
            fail("a value name must be followed by '='");
        }
        RegistryValue value = parseData(trim(line.substr(1)));
        apply([&] { hive_.setValue(*currentKey_, name, std::move(value)); });
    }

    // Reads a text in quotes from the front of `line` and leaves the rest in `line`.
    std::string parseQuoted(std::string_view& line) {
        // Scanning starts at 1 because the caller has already seen the opening quote. From
        // `"a\\b"=1` this returns `a\b` and leaves `=1`.
        std::string text;
        for (std::size_t i = 1; i < line.size(); ++i) {
            char c = line[i];
            if (c == '"') {
                line.remove_prefix(i + 1);
                return text;
            }
            if (c == '\\') {
                // The end of the line is tested first, so a lone backslash there is reported
                // instead of read past.
                if (++i == line.size() || (line[i] != '\\' && line[i] != '"')) {
                    fail("a text in quotes may only escape \\ and \"");
                }
                c = line[i];
            }
            text += c;
        }
        fail("a text in quotes is missing its closing quote");
    }

    RegistryValue parseData(std::string_view data) {
        if (data.starts_with('"')) {
            std::string text = parseQuoted(data);
            // parseQuoted has cut the string off `data`, so whatever is left other than blanks is
            // surplus.
            if (!trim(data).empty()) {
                fail("unexpected text after a string value");
            }
            return RegistryValue::fromString(text);
        }
        if (startsWithName(data, "dword:")) {
            std::optional<std::uint32_t> number = parseHexNumber(trim(data.substr(6)), 8);
            if (!number) {
                fail("a dword value must be 1 to 8 hex digits");
            }
            return RegistryValue::fromDWord(*number);
        }
        if (startsWithName(data, "hex:")) {
            return RegistryValue{RegistryType::Binary, parseBytes(data.substr(4))};
        }
        if (startsWithName(data, "hex(")) {
            std::size_t close = data.find("):");
            std::optional<std::uint32_t> type;
            // The search can succeed at index 4 at the earliest, just past "hex(", so the length
            // is not negative. When it fails, `type` stays empty and the error below stops `close`
            // from being used.
            if (close != std::string_view::npos) {
                type = parseHexNumber(data.substr(4, close - 4), 8);
            }
            if (!type) {
                fail("a typed value must begin with hex(N): where N is a hex type code");
            }
            return typedValue(*type, parseBytes(data.substr(close + 2)));
        }
        if (data == "-") {
            fail("a hive cannot hold value deletions");
        }
        fail("unknown value data '" + std::string(data) + "'");
    }

    // Comma-separated bytes; a line that ends in a backslash continues on the next line.
    std::vector<std::uint8_t> parseBytes(std::string_view segment) {
        std::vector<std::uint8_t> bytes;
        for (;;) {
            segment = trim(segment);
            bool continues = segment.ends_with('\\');
            if (continues) {
                segment = trim(segment.substr(0, segment.size() - 1));
            }
            // The comma before a continuation backslash separates this line's last byte from the
            // next line's first, so it is dropped here; kept, it would yield an empty item and an
            // error.
            if (continues && segment.ends_with(',')) {
                segment.remove_suffix(1);
            }
            std::size_t start = 0;
            // Letting `start` equal the size makes a trailing comma on the final line yield an
            // empty item, which is refused: "01," fails while "01" passes. An empty segment skips
            // the loop, so "hex:" alone is a value with no bytes.
            while (!segment.empty() && start <= segment.size()) {
                std::size_t end = std::min(segment.find(',', start), segment.size());
                std::string_view item = trim(segment.substr(start, end - start));
                std::optional<std::uint32_t> byte = parseHexNumber(item, 2);
                if (!byte) {
                    fail("'" + std::string(item) + "' is not a hex byte");
                }
                bytes.push_back(static_cast<std::uint8_t>(*byte));
                start = end + 1;
            }
            if (!continues) {
                return bytes;
            }
            if (!nextLine(segment)) {
                fail("the value continues past the end of the file");
            }
        }
    }

    // hex(N) data: strings and DWORDs become their own types so that they read as such.
    static RegistryValue typedValue(std::uint32_t type, std::vector<std::uint8_t> bytes) {
        // Undoes the terminator that appendValue adds for hex(1): 61 0a 00 becomes 61 0a. Just one
        // zero is removed, so zeros that belong to the text survive.
        if (type == static_cast<std::uint32_t>(RegistryType::String) && !bytes.empty() &&
            bytes.back() == 0) {
            bytes.pop_back();
        }
        // The cast also keeps codes that have no enumerator, and typeCode later writes the same
        // number back.
        return RegistryValue{static_cast<RegistryType>(type), std::move(bytes)};
    }

    std::string_view text_;
    std::string_view source_;
    std::size_t position_ = 0;
    std::size_t lineNumber_ = 0;
    Hive hive_;
    std::optional<std::string> currentKey_;
};

// Escapes the two characters that parseQuoted accepts after a backslash; escaping any other would
// make the text unreadable to it.
std::string quoted(std::string_view text) {
    std::string result = "\"";
    for (char c : text) {
        if (c == '\\' || c == '"') {
            result += '\\';
        }
        result += c;
    }
    result += '"';
    return result;
}

// `line` arrives holding the value's name and type prefix and then serves as the buffer for the
// line being built.
void appendHexData(std::string& out, std::string line, std::span<const std::uint8_t> bytes) {
    static constexpr char kDigits[] = "0123456789abcdef";
    bool lineHasBytes = false;
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        std::string piece{kDigits[bytes[i] >> 4], kDigits[bytes[i] & 0xF]};
        if (i + 1 < bytes.size()) {
            piece += ',';
        }
        // The first byte stays beside the name however long that is. A continuation line starts
        // with two blanks and takes three columns per byte, so 25 bytes reach column 77, the next
        // would pass 78, and the line is closed with a backslash. The comma is already in place,
        // giving the ",\" ending that parseBytes expects.
        if (lineHasBytes && line.size() + piece.size() > kWrapColumn) {
            out += line;
            out += "\\\n";
            line = "  ";
        }
        line += piece;
        lineHasBytes = true;
    }
    out += line;
    out += '\n';
}

std::string typeCode(RegistryType type) {
    static constexpr char kDigits[] = "0123456789abcdef";
    auto code = static_cast<std::uint32_t>(type);
    std::string digits;
    // The body runs at least once so that code 0 gives "0"; the parser refuses an empty code.
    do {
        digits.insert(digits.begin(), kDigits[code & 0xF]);
        code >>= 4;
    } while (code != 0);
    return digits;
}

void appendValue(std::string& out, const HiveValue& entry) {
    std::string line = entry.name.empty() ? std::string("@") : quoted(entry.name);
    line += '=';
    const RegistryValue& value = entry.value;
    std::string_view text(reinterpret_cast<const char*>(value.data.data()), value.data.size());
    if (value.type == RegistryType::String && isPrintable(text)) {
        out += line + quoted(text) + '\n';
    } else if (value.type == RegistryType::String) {
        // A text that cannot stand on one line travels as its bytes and a terminator.
        std::vector<std::uint8_t> bytes = value.data;
        // The zero goes on a copy, since strings in memory are held without a terminator.
        bytes.push_back(0);
        appendHexData(out, line + "hex(1):", bytes);
    } else if (value.type == RegistryType::DWord && value.data.size() == 4) {
        // A DWORD whose data is not four bytes long does not come here; it is written as hex(4)
        // further down, which keeps its bytes as they are.
        static constexpr char kDigits[] = "0123456789abcdef";
        line += "dword:";
        // Runs from the last byte to the first, because text puts the most significant digits in
        // front: 2a 00 00 00 becomes 0000002a.
        for (std::size_t i = 4; i-- > 0;) {
            line += kDigits[value.data[i] >> 4];
            line += kDigits[value.data[i] & 0xF];
        }
        out += line + '\n';
    } else if (value.type == RegistryType::Binary) {
        appendHexData(out, line + "hex:", value.data);
    } else {
        appendHexData(out, line + "hex(" + typeCode(value.type) + "):", value.data);
    }
}

}  // namespace

RegistryValue RegistryValue::fromString(std::string_view text) {
    return RegistryValue{RegistryType::String, std::vector<std::uint8_t>(text.begin(), text.end())};
}

RegistryValue RegistryValue::fromDWord(std::uint32_t number) {
    // Each cast keeps the low eight bits, so 0x12345678 is stored as 78 56 34 12.
    return RegistryValue{
        RegistryType::DWord,
        {static_cast<std::uint8_t>(number), static_cast<std::uint8_t>(number >> 8),
         static_cast<std::uint8_t>(number >> 16), static_cast<std::uint8_t>(number >> 24)}};
}

RegistryValue RegistryValue::fromBinary(std::span<const std::uint8_t> bytes) {
    return RegistryValue{RegistryType::Binary,
                         std::vector<std::uint8_t>(bytes.begin(), bytes.end())};
}

// Key names never hold a backslash, so any run of them is one separator.
std::string normalizeKeyPath(std::string_view path) {
    std::string result;
    std::size_t start = 0;
    while (start < path.size()) {
        std::size_t end = path.find('\\', start);
        if (end == std::string_view::npos) {
            end = path.size();
        }
        if (end > start) {
            if (!result.empty()) {
                result += '\\';
            }
            result.append(path.substr(start, end - start));
        }
        start = end + 1;
    }
    return result;
}

Hive::Hive(std::string rootName) : rootName_(std::move(rootName)) {}

// Finds keys with an entry of their own; a parent implied by a longer path gives null here
// although keyExists reports it. The pointer is valid until keys are added or removed.
const HiveKey* Hive::findKey(std::string_view normalPath) const {
    auto found = std::find_if(keys_.begin(), keys_.end(),
                              [&](const HiveKey& key) { return sameName(key.path, normalPath); });
    return found == keys_.end() ? nullptr : &*found;
}

HiveKey* Hive::findKey(std::string_view normalPath) {
    // Casting const away is legitimate because this overload runs on a non-const Hive.
    return const_cast<HiveKey*>(std::as_const(*this).findKey(normalPath));
}

bool Hive::keyExists(std::string_view path) const {
    std::string normalPath = normalizeKeyPath(path);
    return normalPath.empty() || std::any_of(keys_.begin(), keys_.end(), [&](const HiveKey& key) {
               return isWithin(key.path, normalPath);
           });
}

// Names are checked before anything is stored, so a refused path leaves the hive unchanged. A
// parent known so far just through its subkeys gets its own entry, and the result is true.
bool Hive::createKey(std::string_view path) {
    std::string normalPath = normalizeKeyPath(path);
    if (findKey(normalPath) != nullptr) {
        return false;
    }
    std::vector<std::string_view> parts = splitPath(normalPath);
    for (std::string_view part : parts) {
        checkName(part, "key");
    }
    // Parents that exist already keep their spelling: take it from the key that shares the
    // most leading names with the new one.
    std::size_t shared = 0;
    std::vector<std::string_view> model;
    for (const HiveKey& key : keys_) {
        std::vector<std::string_view> keyParts = splitPath(key.path);
        std::size_t matching = 0;
        while (matching < parts.size() && matching < keyParts.size() &&
               sameName(parts[matching], keyParts[matching])) {
            ++matching;
        }
        // The strict comparison lets the earliest key win a tie. With "Software\Foo" present,
        // creating "SOFTWARE\foo\Bar" shares two names and is stored as "Software\Foo\Bar".
        if (matching > shared) {
            shared = matching;
            model = std::move(keyParts);
        }
    }
    std::string spelling;
    for (std::size_t i = 0; i < parts.size(); ++i) {
        if (i > 0) {
            spelling += '\\';
        }
        spelling += i < shared ? model[i] : parts[i];
    }
    // Must come after the spelling is complete: `model` holds views into the paths in `keys_`, and
    // adding a key may move them.
    keys_.push_back(HiveKey{std::move(spelling), {}});
    return true;
}

bool Hive::deleteKey(std::string_view path) {
    std::string normalPath = normalizeKeyPath(path);
    // Without this test the empty path would match every key and clear the hive.
    if (normalPath.empty()) {
        throw HiveError("the root key " + rootName_ + " cannot be deleted");
    }
    return std::erase_if(keys_,
                         [&](const HiveKey& key) { return isWithin(key.path, normalPath); }) > 0;
}

std::vector<std::string> Hive::subKeyNames(std::string_view path) const {
    std::string normalPath = normalizeKeyPath(path);
    // Below the root there is no separator to step over, hence 0 instead of 1.
    std::size_t skip = normalPath.empty() ? 0 : normalPath.size() + 1;
    std::vector<std::string> names;
    for (const HiveKey& key : keys_) {
        // The length test leaves out the key itself, which isWithin would accept.
        if (key.path.size() <= normalPath.size() || !isWithin(key.path, normalPath)) {
            continue;
        }
        std::string_view rest = std::string_view(key.path).substr(skip);
        // Deeper keys contribute their first name below `path`: for "a", the key "a\b\c" yields
        // "b", and the check that follows drops repeats from its siblings.
        std::string_view child = rest.substr(0, rest.find('\\'));
        if (std::none_of(names.begin(), names.end(),
                         [&](const std::string& name) { return sameName(name, child); })) {
            names.emplace_back(child);
        }
    }
    return names;
}

// The pointer refers to data inside the hive and must not be kept across a change to it.
const RegistryValue* Hive::findValue(std::string_view path, std::string_view name) const {
    const HiveKey* key = findKey(normalizeKeyPath(path));
    if (key == nullptr) {
        return nullptr;
    }
    for (const HiveValue& entry : key->values) {
        if (sameName(entry.name, name)) {
            return &entry.value;
        }
    }
    return nullptr;
}

std::vector<std::string> Hive::valueNames(std::string_view path) const {
    std::vector<std::string> names;
    if (const HiveKey* key = findKey(normalizeKeyPath(path))) {
        for (const HiveValue& entry : key->values) {
            names.push_back(entry.name);
        }
    }
    return names;
}

void Hive::setValue(std::string_view path, std::string_view name, RegistryValue value) {
    // Checked before the key is created, so a refused value name does not leave a new empty key
    // behind.
    checkName(name, "value");
    std::string normalPath = normalizeKeyPath(path);
    createKey(normalPath);
    // Looked up after createKey, which ensures that an entry exists and may have moved the others.
    HiveKey* key = findKey(normalPath);
    for (HiveValue& entry : key->values) {
        if (sameName(entry.name, name)) {
            entry.value = std::move(value);
            return;
        }
    }
    key->values.push_back(HiveValue{std::string(name), std::move(value)});
}

// The key keeps its section even when its last value goes.
bool Hive::deleteValue(std::string_view path, std::string_view name) {
    HiveKey* key = findKey(normalizeKeyPath(path));
    return key != nullptr && std::erase_if(key->values, [&](const HiveValue& entry) {
                                 return sameName(entry.name, name);
                             }) > 0;
}

Hive parseHive(std::string_view text, std::string_view rootName, std::string_view sourceName) {
    // The parser is a temporary, but the hive is moved out and owns its strings, so the result
    // does not depend on `text`.
    return HiveParser(text, rootName, sourceName).parse();
}

std::string formatHive(const Hive& hive) {
    std::string out = std::string(kHeader) + "\n\n";
    for (const HiveKey& key : hive.keys()) {
        // The root key's section is the bare root name; the separator is added for longer paths
        // only. Parents without an entry get no section, and reading the text back implies them
        // again.
        out += '[' + hive.rootName() + (key.path.empty() ? "" : "\\") + key.path + "]\n";
        for (const HiveValue& entry : key.values) {
            appendValue(out, entry);
        }
        out += '\n';
    }
    return out;
}

}  // namespace common
