#pragma once
// The property catalogue of the Pocket Outlook store: which properties each kind of item
// has, under which name and of which type, and the store's convention for "no date".
// Items and the command line both look names up here, so that a name is known in one place.

#include <optional>
#include <span>
#include <string_view>

#include "common/DateTime.h"

namespace poom {

enum class ItemKind { Contact = 0, Task = 1, Appointment = 2 };

// Texts are UTF-8, numbers 32-bit, flags true or false, dates the shared date-time value.
enum class PropertyType { Text, Number, Flag, Date };

struct PropertyInfo {
    std::string_view name;
    PropertyType type;
    bool readOnly = false;  // kept by the store itself (IsRecurring, DateCompleted)
};

// Every property of a kind, in a stable order. The notes text is "Body".
std::span<const PropertyInfo> propertiesOf(ItemKind kind);
std::optional<PropertyInfo> findProperty(ItemKind kind, std::string_view name);

// The thirteen values of a repetition pattern, in their customary order.
std::span<const PropertyInfo> patternProperties();
std::optional<PropertyInfo> findPatternProperty(std::string_view name);

// The store marks an absent date with the year 4501: an unset date reads as
// 4501-01-01 00:00:00, and any date in that year written to a property clears it.
common::DateTime noDate();
bool isNoDate(common::DateTime value);
// Whether a date-time lies within the calendar the store can hold (the years 1 to 9999).
bool isStorableDate(common::DateTime value);

}  // namespace poom
