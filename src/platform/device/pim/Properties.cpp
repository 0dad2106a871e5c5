/*
 * Answers which properties an item kind or a repetition pattern has, and of which type, from
 * tables that live as long as the program. Tasks, appointments and patterns use constant arrays;
 * the contact table is built on first use and then kept. Both name lookups run the same linear
 * search and return a copy of the entry, or nothing for an unknown name. The date helpers below
 * decide by decoding the value, taking a ConversionError as the answer for a date outside the
 * calendar.
 */
#include "platform/device/pim/Properties.h"

#include <algorithm>
#include <string>
#include <vector>

#include "common/ConversionError.h"
#include "common/ExchangeNames.h"

namespace poom {

namespace {

constexpr PropertyInfo kTaskProperties[] = {
    {"Subject", PropertyType::Text},           {"StartDate", PropertyType::Date},
    {"DueDate", PropertyType::Date},           {"DateCompleted", PropertyType::Date, true},
    {"Importance", PropertyType::Number},      {"Complete", PropertyType::Flag},
    {"ReminderSet", PropertyType::Flag},       {"ReminderTime", PropertyType::Date},
    {"IsRecurring", PropertyType::Flag, true}, {"Body", PropertyType::Text},
};

constexpr PropertyInfo kAppointmentProperties[] = {
    {"Subject", PropertyType::Text},
    {"Start", PropertyType::Date},
    {"End", PropertyType::Date},
    {"AllDayEvent", PropertyType::Flag},
    {"ReminderSet", PropertyType::Flag},
    {"ReminderMinutesBeforeStart", PropertyType::Number},
    {"IsRecurring", PropertyType::Flag, true},
    {"Body", PropertyType::Text},
};

constexpr PropertyInfo kPatternProperties[] = {
    {"RecurrenceType", PropertyType::Number}, {"PatternStartDate", PropertyType::Date},
    {"PatternEndDate", PropertyType::Date},   {"NoEndDate", PropertyType::Flag},
    {"Occurrences", PropertyType::Number},    {"StartTime", PropertyType::Date},
    {"EndTime", PropertyType::Date},          {"Duration", PropertyType::Number},
    {"Interval", PropertyType::Number},       {"DayOfWeekMask", PropertyType::Number},
    {"DayOfMonth", PropertyType::Number},     {"Instance", PropertyType::Number},
    {"MonthOfYear", PropertyType::Number},
};

// The contact's names come from the shared vocabulary (UTF-16 there, plain ASCII), so that
// the store and the documents cannot drift apart; "Notes" is the body.
std::vector<PropertyInfo> makeContactProperties() {
    // PropertyInfo holds only a string_view, so the strings must outlive the table; hence static.
    // The function appends to this list on each call, so it has to run once, which the static in
    // propertiesOf ensures.
    static std::vector<std::string> names;
    for (std::u16string_view name : xmlname::contactTexts) {
        if (name != xmlname::Notes) {
            names.emplace_back(name.begin(), name.end());
        }
    }
    // The views are taken only now that the list is complete: growing it afterwards could move the
    // strings and leave earlier views dangling.
    std::vector<PropertyInfo> properties{{"Anniversary", PropertyType::Date},
                                         {"Birthday", PropertyType::Date}};
    for (const std::string& name : names) {
        properties.push_back({name, PropertyType::Text});
    }
    properties.push_back({"Body", PropertyType::Text});
    return properties;
}

std::optional<PropertyInfo> findIn(std::span<const PropertyInfo> properties,
                                   std::string_view name) {
    auto found = std::find_if(properties.begin(), properties.end(),
                              [name](const PropertyInfo& info) { return info.name == name; });
    if (found == properties.end()) {
        return std::nullopt;
    }
    return *found;
}

}  // namespace

// The span points into static storage and stays valid. A value outside the three kinds gets an
// empty span, so a lookup in it finds nothing.
std::span<const PropertyInfo> propertiesOf(ItemKind kind) {
    static const std::vector<PropertyInfo> contactProperties = makeContactProperties();
    switch (kind) {
        case ItemKind::Contact:
            return contactProperties;
        case ItemKind::Task:
            return kTaskProperties;
        case ItemKind::Appointment:
            return kAppointmentProperties;
    }
    return {};
}

std::optional<PropertyInfo> findProperty(ItemKind kind, std::string_view name) {
    return findIn(propertiesOf(kind), name);
}

std::span<const PropertyInfo> patternProperties() {
    return kPatternProperties;
}

std::optional<PropertyInfo> findPatternProperty(std::string_view name) {
    return findIn(kPatternProperties, name);
}

common::DateTime noDate() {
    static const common::DateTime value = common::encodeDateTime({common::kNoDateYear, 1, 1});
    return value;
}

// The decoded parts are not needed; whether decoding throws is the whole test.
bool isStorableDate(common::DateTime value) {
    try {
        common::decodeDateTime(value);
        return true;
    } catch (const common::ConversionError&) {
        return false;
    }
}

// Only the year counts, so 4501-07-15 12:00 is "no date" too. A value that cannot be decoded
// answers false here, so a caller that must refuse such values asks isStorableDate first.
bool isNoDate(common::DateTime value) {
    try {
        return common::decodeDateTime(value).year == common::kNoDateYear;
    } catch (const common::ConversionError&) {
        return false;
    }
}

}  // namespace poom
