// Feeds arbitrary bytes to the profile (.ini) file reader as the file's contents, reads
// every section and key, then makes one change through the writer, as the program does
// with its contact field map: the input's length chooses a new section, a new key in the
// first section, a new value for the first key, or erasing the first section. A write may
// be refused (a name that would not read back, a file in UTF-16), and then the file must
// be left byte for byte as it was. Otherwise the change must read back, every other
// section and key must read as before, and a write must leave every line but the few it
// adds or rewrites byte for byte as it was: a write that disturbs its neighbours loses the
// author's settings or comments. Anything else (a crash, another exception) is a fault.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "ScratchFolder.h"
#include "common/AsciiCase.h"
#include "common/AtomicFile.h"
#include "platform/win/ProfileFile.h"

namespace {

// A sentinel that no file can hold as a value, since values never hold line breaks.
constexpr std::string_view kMissing = "\n(missing)\n";

struct Entry {
    std::string section;
    std::string key;
    std::string value;
};

struct Snapshot {
    std::vector<std::string> sections;
    std::vector<Entry> entries;
};

Snapshot read(const win::ProfileFile& file) {
    Snapshot snapshot;
    snapshot.sections = file.sectionNames();
    for (const std::string& section : snapshot.sections) {
        for (const std::string& key : file.keyNames(section)) {
            snapshot.entries.push_back({section, key, file.readString(section, key, kMissing)});
            // The numeric readers parse the same value; they may refuse it, never fail.
            file.readInteger(section, key, 0);
            file.readFloat(section, key, 0.0);
        }
    }
    return snapshot;
}

std::string contents(const std::filesystem::path& path) {
    std::string bytes;
    common::readWholeFile(path, bytes);
    return bytes;
}

// The file's lines, each with its line end.
std::vector<std::string_view> lines(std::string_view text) {
    std::vector<std::string_view> result;
    while (!text.empty()) {
        std::size_t end = text.find('\n');
        end = end == std::string_view::npos ? text.size() : end + 1;
        result.push_back(text.substr(0, end));
        text.remove_prefix(end);
    }
    return result;
}

// Whether `after` is `before` with at most `removed` lines taken out of one place and at
// most `added` put in there. The line before an added line may gain the line end it lacked.
bool changedInOnePlace(std::string_view before, std::string_view after, std::size_t removed,
                       std::size_t added) {
    std::vector<std::string_view> old = lines(before);
    std::vector<std::string_view> now = lines(after);
    std::size_t prefix = 0;
    while (prefix < old.size() && prefix < now.size() && old[prefix] == now[prefix]) {
        ++prefix;
    }
    std::size_t suffix = 0;
    while (suffix < old.size() - prefix && suffix < now.size() - prefix &&
           old[old.size() - 1 - suffix] == now[now.size() - 1 - suffix]) {
        ++suffix;
    }
    std::size_t oldMiddle = old.size() - prefix - suffix;
    std::size_t newMiddle = now.size() - prefix - suffix;
    if (oldMiddle > 0 && newMiddle > 0 && !old[prefix].ends_with('\n') &&
        now[prefix].starts_with(old[prefix])) {
        return oldMiddle <= removed + 1 && newMiddle <= added + 1;  // the last line gained its end
    }
    return oldMiddle <= removed && newMiddle <= added;
}

// Every entry of `before` but those of the changed key (or of the erased section) reads
// the same in `after`.
bool othersKept(const Snapshot& before, const win::ProfileFile& after, std::string_view section,
                std::optional<std::string_view> key) {
    for (const Entry& entry : before.entries) {
        bool changed = common::equalsIgnoringCase(entry.section, section) &&
                       (!key || common::equalsIgnoringCase(entry.key, *key));
        if (!changed && after.readString(entry.section, entry.key, kMissing) != entry.value) {
            return false;
        }
    }
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const std::filesystem::path path = fuzz::scratchFolder() / "fuzz.ini";
    {
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    }
    win::ProfileFile file(path);
    const Snapshot before = read(file);
    const std::string original = contents(path);

    const std::string firstSection = before.sections.empty() ? "" : before.sections.front();
    const std::vector<std::string> firstKeys =
        before.sections.empty() ? std::vector<std::string>{} : file.keyNames(firstSection);
    std::string section = "Fuzz Added";
    std::optional<std::string> key = "FuzzKey";
    const int mode = before.sections.empty() ? 0 : static_cast<int>(size % 4);
    if (mode == 1) {
        section = firstSection;
    } else if (mode == 2) {
        section = firstSection;
        if (!firstKeys.empty()) {
            key = firstKeys.front();
        }
    } else if (mode == 3) {
        section = firstSection;
        key.reset();
    }
    const std::string value = "written value";

    try {
        if (key) {
            file.writeString(section, *key, value);
        } else {
            file.eraseSection(section);
        }
    } catch (const std::invalid_argument&) {
        if (contents(path) != original) {
            std::abort();
        }
        return 0;
    } catch (const common::FileError&) {
        if (contents(path) != original) {
            std::abort();
        }
        return 0;
    }

    win::ProfileFile again(path);
    if (!othersKept(before, again, section, key)) {
        std::abort();
    }
    // A new section adds a blank line, its header and the key; a key adds or rewrites one
    // line. (Erasing takes out every section of the name, wherever it stands.)
    if (key && !changedInOnePlace(original, contents(path), 1, 3)) {
        std::abort();
    }
    if (key ? again.readString(section, *key, kMissing) != value : again.sectionExists(section)) {
        std::abort();
    }
    return 0;
}
