#pragma once
// The contact field map: which of the organizer's catalogue fields each symbolic name of a
// handheld contact field stands for, and which fields the person chose to synchronize. It
// is loaded once per run from the profile file ab_fields.map beside the program; names are
// matched without regard to case.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// One chosen field. `catalogueId` is the organizer's catalogue row that the contacts store
// resolved for it, or -1 when there is none (or it has not been resolved yet).
struct SelectedField {
    std::string name;
    std::int32_t catalogueId = -1;
};

struct FieldMap {
    // The keys of [ab_fields] in file order, and the value of each at the same position (a
    // key without a value stands for itself).
    std::vector<std::string> keys;
    std::vector<std::string> values;
    // The keys of [ab_included_fields] in file order.
    std::vector<SelectedField> selected;
    // Why the map cannot serve a run, naming its file: the file is missing or cannot be
    // read, or it holds no field catalogue. None for a usable map, whatever its selection.
    std::optional<std::string> problem;
    // The file the map was loaded from, which a new selection is saved to.
    std::filesystem::path file;

    // The organizer's name of a symbolic name; empty when the map does not have it.
    std::string OrganizerNameOf(std::string_view fieldName) const;
    // The symbolic name of the first entry that stands for `organizerName`; empty when none.
    std::string FieldNameOf(std::string_view organizerName) const;
    // The chosen entry of that symbolic name, or null when it is not chosen.
    const SelectedField* selectedEntry(std::string_view fieldName) const;
    bool isSelected(std::string_view fieldName) const { return selectedEntry(fieldName); }
};

inline constexpr const char* kFieldMapFileName = "ab_fields.map";

// Loads the map from `file`; a missing or unreadable file, or a missing section, gives
// empty lists, and a file without a field catalogue says so in `problem`.
FieldMap LoadFieldMap(const std::filesystem::path& file);

// Loads the map from the folder of the running program.
FieldMap LoadFieldMap();

// Makes the fields with these organizer names, in this order, the selection: each stands for
// the symbolic name of the first map entry whose value it is (a name without one is passed
// over). The section [ab_included_fields] of `map.file` is replaced in one step, a key with an
// empty value for each field; only then does `map.selected` change. Throws common::FileError,
// and leaves file and map as they were, when the file cannot be written.
void SaveFieldSelection(FieldMap& map, const std::vector<std::string>& organizerNames);
