#include <time.h>

#include "services/process/time_zone.h"

namespace marklaunch {

std::optional<int> UtcOffsetMinutesAt(int year, int month, int day, int hour, int minute,
                                      int second) {
    struct tm local {};
    local.tm_year = year - 1900;
    local.tm_mon = month - 1;
    local.tm_mday = day;
    local.tm_hour = hour;
    local.tm_min = minute;
    local.tm_sec = second;
    // The zone's own rule decides whether daylight saving time applies.
    local.tm_isdst = -1;
    ::tzset();
    // -1 is also the last second of 1969, which no marker holds.
    if (::mktime(&local) == static_cast<time_t>(-1)) {
        return std::nullopt;
    }
    return static_cast<int>(local.tm_gmtoff / 60);
}

}  // namespace marklaunch
