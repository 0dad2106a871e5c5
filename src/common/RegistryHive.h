#pragma once
// One registry hive in memory and its text form, the REGEDIT4 file that stands in for
// the registry of the desktop and of the handheld. This module knows the format only;
// reading and writing the files, locking and the registry API live in the platform layer.
//
// A hive is a list of keys in file order, each with its values in order. Key paths are
// written below the hive's root without a leading backslash ("Software\Brackenfold");
// the root key itself is the empty path. Key and value names compare without regard to
// ASCII case, and a name keeps the spelling it was first created with.

#include <cstdint>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace common {

// A hive text that does not parse ("source:line: what"), or a name that cannot be stored.
class HiveError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Registry type codes with a text form of their own; any other code is kept as raw bytes.
enum class RegistryType : std::uint32_t { String = 1, Binary = 3, DWord = 4 };

// The data of one value: its type code and its bytes. A string's bytes are its UTF-8 text
// without a terminator; a DWORD's are its four bytes, least significant first.
struct RegistryValue {
    RegistryType type = RegistryType::Binary;
    std::vector<std::uint8_t> data;

    static RegistryValue fromString(std::string_view text);
    static RegistryValue fromDWord(std::uint32_t number);
    static RegistryValue fromBinary(std::span<const std::uint8_t> bytes);

    bool operator==(const RegistryValue&) const = default;
};

struct HiveValue {
    std::string name;  // empty for the default (unnamed) value
    RegistryValue value;
};

struct HiveKey {
    std::string path;
    std::vector<HiveValue> values;
};

// Every `path` argument may carry a leading, trailing or repeated backslashes.
class Hive {
public:
    explicit Hive(std::string rootName);

    const std::string& rootName() const { return rootName_; }
    // The keys that have a section of their own, in file order.
    const std::vector<HiveKey>& keys() const { return keys_; }

    // A key exists when it has a section or when one of its subkeys does; the root always.
    bool keyExists(std::string_view path) const;
    // Gives the key a section of its own; false when it had one already.
    bool createKey(std::string_view path);
    // Removes the key and its subtree; false when it did not exist. The root cannot go.
    bool deleteKey(std::string_view path);
    // The names of the key's direct subkeys, in the order they first appear.
    std::vector<std::string> subKeyNames(std::string_view path) const;

    // Null when the key or the value does not exist.
    const RegistryValue* findValue(std::string_view path, std::string_view name) const;
    std::vector<std::string> valueNames(std::string_view path) const;
    // Creates the key when needed; a value that exists keeps its place and its spelling.
    void setValue(std::string_view path, std::string_view name, RegistryValue value);
    bool deleteValue(std::string_view path, std::string_view name);

private:
    HiveKey* findKey(std::string_view normalPath);
    const HiveKey* findKey(std::string_view normalPath) const;

    std::string rootName_;
    std::vector<HiveKey> keys_;
};

// "\\a\\\\b\\" -> "a\\b": any run of backslashes is one separator, none at either end.
std::string normalizeKeyPath(std::string_view path);

// Parses the text of one hive file whose keys must all lie under `rootName`. Errors name
// `sourceName` (the file's path) and the line.
Hive parseHive(std::string_view text, std::string_view rootName, std::string_view sourceName);

// The text of the hive, which parseHive reads back to an equal hive.
std::string formatHive(const Hive& hive);

}  // namespace common
