#pragma once
// A repeating series as the model test sets it, and how each side holds it: the organizer in
// its repeat columns, the handheld in its item's pattern. Its text form, the value "repeat",
// is "daily 2 never", "weekly 1 0101010 after 6" or "monthly 1 15 until 2027-04-05": the
// type, the interval, the days it uses (weekly: Sunday first; monthly: the day of the
// month), and the end.

#include <optional>
#include <string>
#include <vector>

#include "ModelValues.h"
#include "platform/db/Query.h"
#include "platform/device/pim/PimItem.h"

namespace model {

struct Repeat {
    std::string type = "daily";  // daily, weekly, monthly
    int interval = 1;
    std::string weekDays = "0000000";
    int dayOfMonth = 0;
    std::string end = "never";  // never, after, until
    int count = 0;
    std::string until;  // the last day, "YYYY-MM-DD"

    std::string text() const;
    static std::optional<Repeat> parse(const std::string& text);
};

// A series starting at `start`, ending never, after 5 to 8 occurrences, or on the day of
// its seventh occurrence.
Repeat randomRepeat(Random& random, DateTime start);

// The first `count` occurrence starts of the series from `start`, whatever its end.
std::vector<DateTime> occurrences(const Repeat& repeat, DateTime start, int count);
// The zero-based position of the occurrence on the day of `when`, or -1.
int occurrenceOn(const Repeat& repeat, DateTime start, DateTime when);

// The organizer's repeat columns (Repeat, Count_Val, Week_Days, Day_M, Per_Type,
// Repeat_Count, Per_Date) with their values; a series that does not repeat has Repeat "0".
struct Column {
    std::string name;
    db::Value value;
};
std::vector<Column> organizerRepeatColumns(const std::optional<Repeat>& repeat);
// The series a row's repeat columns hold; "" when it does not repeat.
std::string readOrganizerRepeat(db::Query& row);

// Sets the pattern of a handheld item to the series starting at `start`, as the handheld's
// own apps do.
void applyPattern(poom::RecurrencePattern& pattern, const Repeat& repeat, DateTime start);
std::string readPattern(const poom::RecurrencePattern& pattern);

}  // namespace model
