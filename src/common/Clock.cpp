/*
 * Reads the system clock and turns it into a local date-time value through encodeDateTime.
 */
#include "common/Clock.h"

#include <chrono>
#include <ctime>

namespace common {

DateTime localNow() {
    using namespace std::chrono;
    const auto now = system_clock::now();
    // Rounded down, so the milliseconds left over stay within 0 to 999, as encodeDateTime demands.
    const auto wholeSeconds = floor<seconds>(now);
    const std::time_t sinceEpoch = system_clock::to_time_t(wholeSeconds);
    std::tm local{};
    localtime_r(&sinceEpoch, &local);
    // A leap second reads as the last second of its minute.
    const int second = local.tm_sec > 59 ? 59 : local.tm_sec;
    const int millisecond =
        static_cast<int>(duration_cast<milliseconds>(now - wholeSeconds).count());
    // std::tm counts years from 1900 and months from 0.
    return encodeDateTime({local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_hour,
                           local.tm_min, second, millisecond});
}

}  // namespace common
