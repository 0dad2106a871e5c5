/*
 * Keeps each registry root as one text file in a folder. A RegistryKey holds the file, root and
 * path but no contents, so every read parses the file again through readHive, which takes no lock
 * and treats a missing file as an empty hive. Every change goes through changeHive, which locks,
 * reads, applies a callback and replaces the file only if the callback answers true. Registry
 * finds the file of a root and hands out keys; closing a key only sets a flag that load and change
 * test first. File and hive errors come out as RegistryError.
 */
#include "platform/win/Registry.h"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <utility>

#include "common/AtomicFile.h"

namespace win {
namespace {

namespace fs = std::filesystem;

// These names serve both as the root inside the hive and as the file name, so altering one would
// leave existing files unfound.
std::string rootName(RootKey root) {
    switch (root) {
        case RootKey::ClassesRoot:
            return "HKEY_CLASSES_ROOT";
        case RootKey::CurrentUser:
            return "HKEY_CURRENT_USER";
        case RootKey::LocalMachine:
            return "HKEY_LOCAL_MACHINE";
    }
    throw RegistryError("unknown registry root " + std::to_string(static_cast<int>(root)));
}

std::string keyName(RootKey root, std::string_view path) {
    std::string normalPath = common::normalizeKeyPath(path);
    return rootName(root) + (normalPath.empty() ? "" : "\\") + normalPath;
}

// The registry holds the user's settings: the folders made for it are the user's alone.
void makePrivateFolder(const fs::path& folder) {
    std::error_code unknown;
    if (folder.empty() || fs::is_directory(folder, unknown)) {
        return;
    }
    // Parents come first and are made with 0700 too; the comparison ends the recursion at the file
    // system's root, whose parent is itself.
    if (folder.has_parent_path() && folder.parent_path() != folder) {
        makePrivateFolder(folder.parent_path());
    }
    // EEXIST is no failure: another process may have made the folder since the test above.
    if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) {
        throw RegistryError("cannot create the registry folder " + folder.string() + ": " +
                            std::strerror(errno));
    }
}

common::Hive readHive(const fs::path& file, RootKey root) {
    try {
        std::string text;
        if (!common::readWholeFile(file, text)) {
            return common::Hive(rootName(root));
        }
        return common::parseHive(text, rootName(root), file.string());
    } catch (const common::FileError& error) {
        throw RegistryError(error.what());
    } catch (const common::HiveError& error) {
        throw RegistryError(error.what());
    }
}

// Applies `change` under the hive's lock to the file as it is now and replaces the file when
// `change` answers that it changed something. A file that does not parse stays as it is.
bool changeHive(const fs::path& file, RootKey root,
                const std::function<bool(common::Hive&)>& change) {
    try {
        makePrivateFolder(file.parent_path());
        common::FileLock lock(file);
        common::Hive hive = readHive(file, root);
        // Answering false leaves the file as it was; so does an exception from `change`, as
        // nothing is written before it returns.
        if (!change(hive)) {
            return false;
        }
        common::writeFileAtomically(file, common::formatHive(hive));
        return true;
    } catch (const common::FileError& error) {
        throw RegistryError(error.what());
    } catch (const common::HiveError& error) {
        throw RegistryError(error.what());
    }
}

std::string homeFolder() {
    if (const char* home = std::getenv("HOME"); home != nullptr && *home != '\0') {
        return home;
    }
    if (const passwd* entry = ::getpwuid(::getuid());
        entry != nullptr && entry->pw_dir != nullptr && *entry->pw_dir != '\0') {
        return entry->pw_dir;
    }
    throw RegistryError("cannot find the registry folder: HOME is not set");
}

}  // namespace

RegistryKey::RegistryKey(fs::path file, RootKey root, std::string path)
    : file_(std::move(file)), root_(root), path_(std::move(path)) {}

void RegistryKey::checkOpen() const {
    if (!open_) {
        throw RegistryError("the registry key " + keyName(root_, path_) + " is closed");
    }
}

common::Hive RegistryKey::load() const {
    checkOpen();
    return readHive(file_, root_);
}

bool RegistryKey::valueExists(std::string_view name) const {
    return load().findValue(path_, name) != nullptr;
}

std::optional<RegistryValue> RegistryKey::queryValue(std::string_view name) const {
    common::Hive hive = load();
    // The value is copied out because the pointer would not outlive the local hive.
    const RegistryValue* value = hive.findValue(path_, name);
    return value == nullptr ? std::nullopt : std::optional<RegistryValue>(*value);
}

std::string RegistryKey::readString(std::string_view name) const {
    std::optional<RegistryValue> value = queryValue(name);
    if (!value) {
        // A missing string reads as empty, whereas readInteger and readBinary throw for a missing
        // value.
        return {};
    }
    if (value->type != RegistryType::String) {
        throw RegistryError("Invalid data type for '" + std::string(name) + "'");
    }
    return std::string(value->data.begin(), value->data.end());
}

std::int32_t RegistryKey::readInteger(std::string_view name) const {
    std::vector<std::uint8_t> data = readTyped(name, RegistryType::DWord);
    // The indexing below needs exactly four bytes; a DWord value of another length is refused like
    // one of the wrong type.
    if (data.size() != 4) {
        throw RegistryError("Invalid data type for '" + std::string(name) + "'");
    }
    // Lowest byte first: 78 56 34 12 gives 0x12345678, and FF FF FF FF becomes -1 in the cast.
    auto number = static_cast<std::uint32_t>(data[0]) | static_cast<std::uint32_t>(data[1]) << 8 |
                  static_cast<std::uint32_t>(data[2]) << 16 |
                  static_cast<std::uint32_t>(data[3]) << 24;
    return static_cast<std::int32_t>(number);
}

std::vector<std::uint8_t> RegistryKey::readBinary(std::string_view name) const {
    return readTyped(name, RegistryType::Binary);
}

std::vector<std::uint8_t> RegistryKey::readTyped(std::string_view name, RegistryType type) const {
    std::optional<RegistryValue> value = queryValue(name);
    if (!value) {
        throw RegistryError("Missing value '" + std::string(name) + "' in " +
                            keyName(root_, path_));
    }
    if (value->type != type) {
        throw RegistryError("Invalid data type for '" + std::string(name) + "'");
    }
    return std::move(value->data);
}

void RegistryKey::writeString(std::string_view name, std::string_view value) {
    writeValue(name, RegistryValue::fromString(value));
}

void RegistryKey::writeInteger(std::string_view name, std::int32_t value) {
    // The cast keeps the bits: -1 goes in as 0xFFFFFFFF, and readInteger casts it back.
    writeValue(name, RegistryValue::fromDWord(static_cast<std::uint32_t>(value)));
}

void RegistryKey::writeBinary(std::string_view name, std::span<const std::uint8_t> value) {
    writeValue(name, RegistryValue::fromBinary(value));
}

// The callback answers true in any case, so writing an equal value still rewrites the file.
void RegistryKey::writeValue(std::string_view name, const RegistryValue& value) {
    change([&](common::Hive& hive) {
        hive.setValue(path_, name, value);
        return true;
    });
}

bool RegistryKey::deleteValue(std::string_view name) {
    // The hive's answer decides both the result and whether the file is rewritten.
    return change([&](common::Hive& hive) { return hive.deleteValue(path_, name); });
}

std::vector<std::string> RegistryKey::valueNames() const {
    return load().valueNames(path_);
}

std::vector<std::string> RegistryKey::subKeyNames() const {
    return load().subKeyNames(path_);
}

void RegistryKey::close() {
    open_ = false;
}

// The one way to write through a key: it refuses a closed key, then checks under the lock that the
// key is still there, so that a write does not bring a deleted key back.
bool RegistryKey::change(const std::function<bool(common::Hive&)>& apply) {
    checkOpen();
    return changeHive(file_, root_, [&](common::Hive& hive) {
        // Another process may have deleted the key since it was opened.
        if (!hive.keyExists(path_)) {
            throw RegistryError("the registry key " + keyName(root_, path_) + " has been deleted");
        }
        return apply(hive);
    });
}

Registry::Registry(fs::path folder) : folder_(std::move(folder)) {}

// Takes the first that is usable: DESKBRIDGE_REGISTRY as it stands, then XDG_CONFIG_HOME or the
// home folder's .config with two folders added, as in /home/user/.config/deskbridge/registry.
fs::path Registry::defaultFolder() {
    if (const char* folder = std::getenv("DESKBRIDGE_REGISTRY");
        folder != nullptr && *folder != '\0') {
        return folder;
    }
    fs::path config;
    // A relative XDG_CONFIG_HOME is invalid and is ignored, as the base directory rules say.
    if (const char* xdg = std::getenv("XDG_CONFIG_HOME"); xdg != nullptr && *xdg == '/') {
        config = xdg;
    } else {
        config = fs::path(homeFolder()) / ".config";
    }
    return config / "deskbridge" / "registry";
}

fs::path Registry::hiveFile(RootKey root) const {
    return folder_ / (rootName(root) + ".reg");
}

std::optional<RegistryKey> Registry::openKey(RootKey root, std::string_view path, bool create) {
    fs::path file = hiveFile(root);
    // This look takes no lock, so another process may create the key before changeHive runs. The
    // callback's answer then only decides whether the file is written; the key is handed out
    // either way.
    if (!readHive(file, root).keyExists(path)) {
        if (!create) {
            return std::nullopt;
        }
        changeHive(file, root, [&](common::Hive& hive) { return hive.createKey(path); });
    }
    return RegistryKey(std::move(file), root, std::string(path));
}

bool Registry::keyExists(RootKey root, std::string_view path) {
    return readHive(hiveFile(root), root).keyExists(path);
}

bool Registry::deleteKey(RootKey root, std::string_view path) {
    fs::path file = hiveFile(root);
    // Checked first so that deleting from a registry that was never written creates nothing.
    if (!common::normalizeKeyPath(path).empty() && !readHive(file, root).keyExists(path)) {
        return false;
    }
    // The hive is read again under the lock, so its answer counts, not the earlier look, if the
    // key went meanwhile. A path that is empty once normalized comes here without that look.
    return changeHive(file, root, [&](common::Hive& hive) { return hive.deleteKey(path); });
}

}  // namespace win
