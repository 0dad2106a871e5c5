#pragma once
// How the organizer's file holds a date: a day number, or null for none. An empty date
// (day 0, 1899-12-30) is never stored as 0.0, which the organizer would show as that day.

#include <cmath>
#include <cstdint>

#include "common/DateTime.h"
#include "platform/db/Value.h"

inline db::Value dateOrNull(common::DateTime value) {
    return common::isEmptyDate(value) ? db::Value{} : db::Value{value};
}

// The day number of a stored date, its time of day dropped: 45000.75 gives 45000.
inline std::int64_t wholeDays(common::DateTime value) {
    return static_cast<std::int64_t>(std::trunc(value));
}
