/*
 * Loads the contact field map from a profile file, translates names in both directions and writes
 * a changed selection back. Loading fills two parallel lists, and both lookups rely on a shared
 * index to pair a key with its value. Load failures are reported through `problem` rather than
 * thrown, so a caller has to check it before using the map. Saving goes through the same lookup as
 * reading, so only names the loaded map knows can be selected.
 */
#include "organizerdb/FieldMap.h"

#include <algorithm>
#include <fstream>
#include <system_error>

#include "common/AsciiCase.h"
#include "platform/win/ProfileFile.h"

namespace {

constexpr const char* kFieldsSection = "ab_fields";
constexpr const char* kIncludedSection = "ab_included_fields";

// Follows the link to the running executable, so the map is found whatever the working directory;
// the current directory serves only when the link cannot be read.
std::filesystem::path programFolder() {
    std::error_code error;
    const auto program = std::filesystem::read_symlink("/proc/self/exe", error);
    return error ? std::filesystem::current_path() : program.parent_path();
}

}  // namespace

std::string FieldMap::OrganizerNameOf(std::string_view fieldName) const {
    for (std::size_t i = 0; i < keys.size(); ++i) {
        if (common::equalsIgnoringCase(keys[i], fieldName))
            return values[i];
    }
    return {};
}

std::string FieldMap::FieldNameOf(std::string_view organizerName) const {
    for (std::size_t i = 0; i < values.size(); ++i) {
        if (common::equalsIgnoringCase(values[i], organizerName))
            return keys[i];
    }
    return {};
}

// The pointer refers into `selected`, so it must not be kept across SaveFieldSelection, which
// replaces that vector.
const SelectedField* FieldMap::selectedEntry(std::string_view fieldName) const {
    const auto found = std::ranges::find_if(selected, [fieldName](const SelectedField& entry) {
        return common::equalsIgnoringCase(entry.name, fieldName);
    });
    return found == selected.end() ? nullptr : &*found;
}

FieldMap LoadFieldMap(const std::filesystem::path& file) {
    const win::ProfileFile profile(file);
    FieldMap map;
    map.file = file;
    if (!profile.exists()) {
        map.problem = "the contact field map " + file.string() + " is missing";
        return map;
    }
    if (!std::ifstream(file)) {
        map.problem = "the contact field map " + file.string() + " cannot be read";
        return map;
    }
    map.keys = profile.keyNames(kFieldsSection);
    for (const auto& key : map.keys) {
        // A key without a value, with or without "=", stands for itself.
        auto value = profile.readString(kFieldsSection, key, key);
        map.values.push_back(value.empty() ? key : std::move(value));
    }
    for (auto& name : profile.keyNames(kIncludedSection)) {
        map.selected.push_back({std::move(name), -1});
    }
    // An empty selection is no problem here; only missing catalogue keys are.
    if (map.keys.empty()) {
        map.problem = "the contact field map " + file.string() + " has no field catalogue [" +
                      kFieldsSection + "]";
    }
    return map;
}

FieldMap LoadFieldMap() {
    return LoadFieldMap(programFolder() / kFieldMapFileName);
}

void SaveFieldSelection(FieldMap& map, const std::vector<std::string>& organizerNames) {
    std::vector<SelectedField> selected;
    std::vector<std::pair<std::string, std::string>> entries;
    for (const auto& organizerName : organizerNames) {
        std::string name = map.FieldNameOf(organizerName);
        if (name.empty()) {
            continue;
        }
        // Copies the name before the next line moves it away; swapping the two would write empty
        // keys.
        entries.emplace_back(name, "");
        selected.push_back({std::move(name), -1});
    }
    win::ProfileFile(map.file).replaceSection(kIncludedSection, entries);
    map.selected = std::move(selected);
}
