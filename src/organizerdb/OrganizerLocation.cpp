/*
 * Works out where the organizer keeps its settings and reads the database path and the colours
 * from there. `LocateOrganizerSettings` takes the program path that `FindOrganizerProgram` reads
 * and settles on registry or profile file; its `useRegistry` and `iniPath` then go to
 * `FindDatabase` and `ReadColorScheme`, so that both read the same source. `iniPath` matters even
 * when the registry is used, because its folder is where the default database is looked for.
 */
#include "organizerdb/OrganizerLocation.h"

#include <optional>
#include <system_error>

#include "platform/win/ProfileFile.h"

namespace {

// The same two names serve both sources: a key and value in the registry, a section and entry in
// the profile file.
constexpr std::string_view kDatabasesSection = "Databases";
constexpr std::string_view kDefaultDatabase = "DefaultDatabase";

std::string databasesKeyPath() {
    return std::string(kOrganizerKey) + "\\" + std::string(kDatabasesSection);
}

// The path that the registry's Databases key names, or empty.
std::string databaseFromRegistry(win::Registry& registry) {
    std::optional<win::RegistryKey> key =
        registry.openKey(win::RootKey::CurrentUser, databasesKeyPath(), false);
    if (!key || !key->valueExists(kDefaultDatabase)) {
        return {};
    }
    // Two look-ups: the inner one gives the name of a value, the outer one that value's data. With
    // `DefaultDatabase` = "Home" and `Home` = "D:/data/home.qdb", the result is
    // "D:/data/home.qdb".
    return key->readString(key->readString(kDefaultDatabase));
}

// The path that the profile file's [Databases] section names, or empty. A named key that is
// missing from the section gives empty as well, so that the default database file is used.
std::string databaseFromProfile(const std::filesystem::path& iniPath) {
    win::ProfileFile profile(iniPath);
    if (!profile.valueExists(kDatabasesSection, kDefaultDatabase)) {
        return {};
    }
    std::string name = profile.readString(kDatabasesSection, kDefaultDatabase, "");
    // An entry that is present but blank names no other entry, so the search ends here and
    // `FindDatabase` falls back to the default file.
    if (name.empty()) {
        return {};
    }
    return profile.readString(kDatabasesSection, name, "");
}

}  // namespace

std::filesystem::path JoinPath(const std::filesystem::path& folder, std::string_view fileName) {
    std::string text = folder.string();
    // Stops at one character so that a root folder survives: "a//" becomes "a", but "/" stays "/"
    // and gets no second separator below.
    while (text.size() > 1 && text.back() == '/') {
        text.pop_back();
    }
    // Without this an empty folder would gain a "/" and turn a relative name into one at the root.
    if (text.empty()) {
        return std::filesystem::path(fileName);
    }
    if (text.back() != '/') {
        text += '/';
    }
    return std::filesystem::path(text + std::string(fileName));
}

std::string FindOrganizerProgram(win::Registry& registry) {
    std::optional<win::RegistryKey> key =
        registry.openKey(win::RootKey::CurrentUser, kOrganizerKey, false);
    return key ? key->readString("File") : std::string();
}

OrganizerSettings LocateOrganizerSettings(const std::filesystem::path& programFile) {
    OrganizerSettings settings;
    settings.iniPath = JoinPath(programFile.parent_path(), "quillery.ini");
    std::error_code ignored;
    // The absolute test comes first, so a bare or empty program path never has its `iniPath`
    // looked up in the working folder. With the error code, a path that cannot be examined counts
    // as having no file and selects the registry instead of throwing.
    settings.useRegistry =
        !programFile.is_absolute() || !std::filesystem::is_regular_file(settings.iniPath, ignored);
    return settings;
}

std::filesystem::path FindDatabase(win::Registry& registry, bool useRegistry,
                                   const std::filesystem::path& iniPath) {
    std::string path = useRegistry ? databaseFromRegistry(registry) : databaseFromProfile(iniPath);
    if (path.empty()) {
        // With `iniPath` "C:/Q/quillery.ini" this gives "C:/Q/quillery.qdb"; the file's existence
        // is not checked here.
        return JoinPath(iniPath.parent_path(), "quillery.qdb");
    }
    return path;
}

OrganizerColourScheme ReadColorScheme(win::Registry& registry, bool useRegistry,
                                      const std::filesystem::path& iniPath) {
    constexpr std::string_view kMainForm = "MainForm";
    OrganizerColourScheme colours;
    if (!useRegistry) {
        win::ProfileFile profile(iniPath);
        // The field's initial value is passed as the fallback, so the defaults are stated only in
        // the struct.
        colours.scheme = profile.readInteger(kMainForm, "ColorScheme", colours.scheme);
        colours.interfaceStyle = profile.readInteger(kMainForm, "Interface", colours.interfaceStyle);
        return colours;
    }
    std::optional<win::RegistryKey> key = registry.openKey(
        win::RootKey::CurrentUser, std::string(kOrganizerKey) + "\\" + std::string(kMainForm),
        false);
    if (!key) {
        return colours;
    }
    // Each value is checked separately: with only `Interface` = 1 stored, the result is scheme 2
    // and style 1.
    if (key->valueExists("ColorScheme")) {
        colours.scheme = key->readInteger("ColorScheme");
    }
    if (key->valueExists("Interface")) {
        colours.interfaceStyle = key->readInteger("Interface");
    }
    return colours;
}
