#pragma once
// "Now" as the system's rules see it: the local wall-clock time as a date-time value. Code
// whose results depend on the day or the time takes a Clock, so that tests can set it.

#include <functional>

#include "common/DateTime.h"

namespace common {

using Clock = std::function<DateTime()>;

// The local date and time now, to the millisecond.
DateTime localNow();

}  // namespace common
