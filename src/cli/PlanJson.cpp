/*
 * Composes the JSON document by hand: small helpers return each object or array as a string, and
 * writeMembers puts them on the stream with their commas and line breaks. Texts from the plan pass
 * through jsonString, which adds the quotes, so the helpers must not add their own.
 */
#include "cli/PlanJson.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "cli/JsonString.h"

namespace cli {
namespace {

struct CountKey {
    std::string_view key;
    // A pointer to member lets one loop read all the counters; the order of the table below is the
    // order of the keys in the output.
    std::size_t StageCounts::*count;
};
constexpr CountKey kCountKeys[] = {
    {"added_to_quillery", &StageCounts::addedToOrganizer},
    {"replaced_in_quillery", &StageCounts::replacedInOrganizer},
    {"deleted_from_quillery", &StageCounts::deletedFromOrganizer},
    {"added_to_handheld", &StageCounts::addedToDevice},
    {"replaced_on_handheld", &StageCounts::replacedOnDevice},
    {"deleted_from_handheld", &StageCounts::deletedFromDevice},
};

std::string identifier(std::int32_t value) {
    return value == 0 ? "null" : std::to_string(value);
}

std::string countsObject(const StageCounts& counts) {
    std::string object = "{";
    for (const CountKey& key : kCountKeys) {
        // More than the opening brace means that a member is already there, so a comma is due.
        if (object.size() > 1) {
            object += ", ";
        }
        object += jsonString(key.key) + ": " + std::to_string(counts.*key.count);
    }
    return object + "}";
}

std::string fieldsArray(const std::vector<FieldChange>& fields) {
    std::string array = "[";
    for (const FieldChange& field : fields) {
        if (array.size() > 1) {
            array += ", ";
        }
        array += "{\"name\": " + jsonString(field.name) +
                 ", \"before\": " + jsonString(field.before) +
                 ", \"after\": " + jsonString(field.after) + "}";
    }
    return array + "]";
}

std::string actionObject(const PlannedAction& action) {
    return "{\"kind\": " + jsonString(kindEntry(action.kind).word) +
           ", \"action\": " + jsonString(actionWord(action.type)) +
           ", \"to\": " + jsonString(sideWord(action.to)) +
           ", \"organizer_id\": " + identifier(action.organizerId) +
           ", \"handheld_oid\": " + identifier(action.handheldOid) +
           ", \"title\": " + jsonString(action.title) +
           ", \"fields\": " + fieldsArray(action.fields) +
           ", \"reason\": " + jsonString(action.reason) + "}";
}

// Writes `items` as the members of an object or array, one per line, indented by four.
template <typename Items, typename Show>
void writeMembers(std::ostream& out, const Items& items, Show show) {
    // With no items nothing is written, and the caller's brackets close up as {} or []. Otherwise
    // each item but the first brings the comma for the one before it, and the last line break puts
    // the closing bracket under its key.
    bool first = true;
    for (const auto& item : items) {
        out << (first ? "\n    " : ",\n    ") << show(item);
        first = false;
    }
    if (!first) {
        out << "\n  ";
    }
}

}  // namespace

void writePlanJson(std::ostream& out, const DryRunCounts& counts, const RunPlan& plan) {
    // Filtered before writing, so that writeMembers places commas only between kinds that ran and
    // counts.at is asked only for kinds it has.
    std::vector<RecordKind> ran;
    for (RecordKind kind : kStageOrder) {
        if (counts.contains(kind)) {
            ran.push_back(kind);
        }
    }
    out << "{\n  \"counts\": {";
    writeMembers(out, ran, [&](RecordKind kind) {
        return jsonString(kindEntry(kind).word) + ": " + countsObject(counts.at(kind));
    });
    out << "},\n  \"actions\": [";
    writeMembers(out, plan.actions, actionObject);
    out << "]\n}\n";
}

}  // namespace cli
