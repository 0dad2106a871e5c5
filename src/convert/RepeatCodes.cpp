#include "convert/RepeatCodes.h"

namespace {

using enum RepeatDays;
using enum RepeatFrequency;

// clang-format off
constexpr RepeatCode kRepeatCodes[] = {
    //  code  type  frequency days       interval monthDay weekNo month
    {"11", 0, Daily,   None,      true,  false, false, false},
    {"12", 1, Weekly,  Weekdays,  false, false, false, false},
    {"2",  1, Weekly,  WeekDays,  true,  false, false, false},
    {"31", 2, Monthly, None,      true,  true,  false, false},
    {"32", 3, Monthly, DayOfWeek, true,  false, true,  false},
    {"41", 5, Yearly,  None,      false, true,  false, true},
    {"42", 6, Yearly,  DayOfWeek, false, false, true,  true},
};
// clang-format on

}  // namespace

const RepeatCode* findRepeatCode(std::string_view code) {
    for (const RepeatCode& entry : kRepeatCodes) {
        if (entry.code == code) {
            return &entry;
        }
    }
    return nullptr;
}

const RepeatCode* repeatCodeOfHandheldType(std::int32_t type) {
    // Every weekday is a weekly type by its mask, so the reader never starts from it.
    for (const RepeatCode& entry : kRepeatCodes) {
        if (entry.handheldType == type && entry.days != Weekdays) {
            return &entry;
        }
    }
    return nullptr;
}
