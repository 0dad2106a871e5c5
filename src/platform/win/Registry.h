#pragma once
// The registry: keys under three roots, holding typed values. It stands in for the
// operating system's registry of the desktop and of the handheld, with one REGEDIT4 hive
// file per root in one folder (HKEY_CURRENT_USER.reg, ...).
//
// Several processes may use one folder at once: every change locks its hive file, reads
// it afresh, applies the one change and replaces the file in one step, so that writers
// of different keys or values lose nothing; every read sees the file as it is on disk.
// A missing hive file is an empty hive; a hive file that does not parse is an error for
// readers and writers alike and is never overwritten.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "common/RegistryHive.h"

namespace win {

enum class RootKey { ClassesRoot, CurrentUser, LocalMachine };

// Type codes: String (REG_SZ), Binary (REG_BINARY), DWord (REG_DWORD); others kept raw.
using RegistryType = common::RegistryType;
// A value as stored: its type code and its bytes.
using RegistryValue = common::RegistryValue;

// What callers catch: a value of another type than asked, a missing value, a hive file that
// cannot be read, parsed or written. The message is meant for a person.
class RegistryError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// An open key. Each call reads or changes the hive file; a key deleted meanwhile by
// someone else reads as empty and refuses writes.
class RegistryKey {
public:
    bool valueExists(std::string_view name) const;
    std::optional<RegistryValue> queryValue(std::string_view name) const;
    // "" when the value is missing.
    std::string readString(std::string_view name) const;
    // The next two throw when the value is missing. All three throw when it has another type.
    std::int32_t readInteger(std::string_view name) const;
    std::vector<std::uint8_t> readBinary(std::string_view name) const;

    void writeString(std::string_view name, std::string_view value);
    void writeInteger(std::string_view name, std::int32_t value);
    void writeBinary(std::string_view name, std::span<const std::uint8_t> value);
    void writeValue(std::string_view name, const RegistryValue& value);
    // False when there was no such value.
    bool deleteValue(std::string_view name);

    // Names in stored order; the default value is the empty name.
    std::vector<std::string> valueNames() const;
    std::vector<std::string> subKeyNames() const;

    // Using a key after close() is an error.
    void close();

private:
    friend class Registry;
    RegistryKey(std::filesystem::path file, RootKey root, std::string path);

    void checkOpen() const;
    common::Hive load() const;
    // The bytes of a value that must exist and have `type`.
    std::vector<std::uint8_t> readTyped(std::string_view name, RegistryType type) const;
    // Runs `apply` on the hive under its lock; the file is replaced when it answers true.
    bool change(const std::function<bool(common::Hive&)>& apply);

    std::filesystem::path file_;
    RootKey root_;
    std::string path_;
    bool open_ = true;
};

// The hives in one folder. Paths of keys are relative to the root, with or without a
// leading backslash ("\Software\Brackenfold\QuilleryPro"); an empty value name is the key's
// default value.
class Registry {
public:
    explicit Registry(std::filesystem::path folder);

    // $DESKBRIDGE_REGISTRY, else $XDG_CONFIG_HOME/deskbridge/registry, else
    // $HOME/.config/deskbridge/registry.
    static std::filesystem::path defaultFolder();

    // Nothing when the key is missing and `create` is false. Creating makes the folder
    // (mode 0700) and the hive file when they are missing.
    std::optional<RegistryKey> openKey(RootKey root, std::string_view path, bool create);
    bool keyExists(RootKey root, std::string_view path);
    // Removes the key with its subtree; false when it did not exist.
    bool deleteKey(RootKey root, std::string_view path);

private:
    std::filesystem::path hiveFile(RootKey root) const;

    std::filesystem::path folder_;
};

}  // namespace win
