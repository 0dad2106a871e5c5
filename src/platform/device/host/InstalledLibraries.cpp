/*
 * Copies libraries into the handheld's file system and keeps a record of which ones were installed
 * and what their files looked like then. installLibrary writes the file, takes its identity and
 * replaces its line in the record. installedLibraryFile later gives out a host path only if the
 * record names the library and the file still has that identity. Both reduce device paths to one
 * canonical form and compare them without regard to letter case.
 */
#include "platform/device/host/InstalledLibraries.h"

#include <sys/stat.h>

#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "common/AsciiCase.h"
#include "common/AtomicFile.h"
#include "common/Utf.h"
#include "platform/device/Device.h"

namespace device::host {
namespace {

// What is compared to notice that an installed file was replaced or altered: a difference in any
// one of the three fields makes the identities unequal.
struct Identity {
    std::uint64_t inode = 0;
    std::uint64_t size = 0;
    std::int64_t modified = 0;  // nanoseconds

    bool operator==(const Identity&) const = default;
};

struct Entry {
    std::string devicePath;  // canonical: "\Folder\Name", as installed
    Identity identity;
};

std::filesystem::path recordFile() {
    return device::root() / "installed-libraries";
}

// The path's components joined with single backslashes; nothing when a component could
// leave the file system or is no name at all.
std::optional<std::string> canonicalPath(std::u16string_view devicePath) {
    std::string path;
    std::string component;
    // The added backslash makes the loop finish the last component too. Empty components are
    // dropped, so "Windows\\Foo.dll" with a doubled separator and no leading one gives
    // "\Windows\Foo.dll".
    std::string text = common::utf16ToUtf8(devicePath) + "\\";
    for (char letter : text) {
        if (letter != '\\') {
            component.push_back(letter);
            continue;
        }
        if (component.empty()) {
            continue;
        }
        // The explicit length of 2 makes the NUL part of the search set; without it the string
        // would end after the slash.
        if (component == "." || component == ".." ||
            component.find_first_of(std::string("/\0", 2)) != std::string::npos) {
            return std::nullopt;
        }
        path += "\\" + component;
        component.clear();
    }
    if (path.empty()) {
        return std::nullopt;
    }
    return path;
}

// Expects canonicalPath's form, whose leading backslash is cut off here. Components must hold no
// slash, because appending an absolute path would replace the root instead of extending it.
std::filesystem::path hostFile(const std::string& canonical) {
    std::filesystem::path file = device::fileSystemRoot();
    std::string component;
    for (char letter : canonical.substr(1) + "\\") {
        if (letter == '\\') {
            file /= component;
            component.clear();
        } else {
            component.push_back(letter);
        }
    }
    return file;
}

// The identity of a regular file that is not a symbolic link.
std::optional<Identity> identityOf(const std::filesystem::path& file) {
    struct stat status {};
    // lstat examines a symbolic link itself instead of its target, so a link fails the
    // regular-file test.
    if (::lstat(file.c_str(), &status) != 0 || !S_ISREG(status.st_mode)) {
        return std::nullopt;
    }
    return Identity{
        static_cast<std::uint64_t>(status.st_ino), static_cast<std::uint64_t>(status.st_size),
        static_cast<std::int64_t>(status.st_mtim.tv_sec) * 1000000000 + status.st_mtim.tv_nsec};
}

// Unreadable lines are skipped: they name no library that may be loaded.
std::vector<Entry> readRecord() {
    std::string contents;
    std::vector<Entry> entries;
    if (!common::readWholeFile(recordFile(), contents)) {
        return entries;
    }
    std::istringstream lines(contents);
    std::string line;
    while (std::getline(lines, line)) {
        std::istringstream fields(line);
        Entry entry;
        // The path is read up to the tab and may therefore contain blanks; this is also why
        // installLibrary refuses a path with a tab in it.
        if (std::getline(fields, entry.devicePath, '\t') &&
            fields >> entry.identity.inode >> entry.identity.size >> entry.identity.modified) {
            entries.push_back(entry);
        }
    }
    return entries;
}

}  // namespace

void installLibrary(const std::filesystem::path& source, std::u16string_view devicePath) {
    std::optional<std::string> canonical = canonicalPath(devicePath);
    if (!canonical || canonical->find('\t') != std::string::npos) {
        throw std::runtime_error("'" + common::utf16ToUtf8(devicePath) +
                                 "' is not a valid device path for a library");
    }
    std::string contents;
    if (!common::readWholeFile(source, contents)) {
        throw std::runtime_error("the library " + source.string() + " does not exist");
    }
    std::filesystem::path target = hostFile(*canonical);
    common::writeFileAtomically(target, contents);
    // The identity has to be taken after the write, since it describes the new file on the
    // handheld and not the source.
    std::optional<Identity> identity = identityOf(target);
    if (!identity) {
        throw std::runtime_error("cannot install the library at " + target.string());
    }
    // Held across both reading and rewriting the record, so that two installs at once do not lose
    // each other's entries.
    common::FileLock lock(recordFile());
    std::ostringstream record;
    for (const Entry& entry : readRecord()) {
        // Drops an earlier entry for the same library in any letter case, so installing again
        // replaces its line instead of adding a second.
        if (common::foldedCase(entry.devicePath) != common::foldedCase(*canonical)) {
            record << entry.devicePath << '\t' << entry.identity.inode << '\t'
                   << entry.identity.size << '\t' << entry.identity.modified << '\n';
        }
    }
    record << *canonical << '\t' << identity->inode << '\t' << identity->size << '\t'
           << identity->modified << '\n';
    common::writeFileAtomically(recordFile(), record.str());
}

std::optional<std::filesystem::path> installedLibraryFile(std::u16string_view devicePath) {
    std::optional<std::string> canonical = canonicalPath(devicePath);
    if (!canonical) {
        return std::nullopt;
    }
    for (const Entry& entry : readRecord()) {
        if (common::foldedCase(entry.devicePath) != common::foldedCase(*canonical)) {
            continue;
        }
        // Uses the spelling recorded at installation, because the host's file names may be
        // case-sensitive: a request for "\WINDOWS\foo.dll" still reaches "\Windows\Foo.dll".
        std::filesystem::path file = hostFile(entry.devicePath);
        // A file that is missing or has become a link has no identity, and an empty optional never
        // equals the recorded value, so the library counts as not installed.
        if (identityOf(file) == entry.identity) {
            return file;
        }
        return std::nullopt;
    }
    return std::nullopt;
}

}  // namespace device::host
