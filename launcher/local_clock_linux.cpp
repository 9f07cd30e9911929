// The local clock from the wall clock and the time zone (TZ, else /etc/localtime).
#include <time.h>

#include "launcher/local_clock.h"

namespace marklaunch {

ClockFields ReadLocalClock() {
    const time_t now = ::time(nullptr);
    // localtime_r need not read the time zone itself.
    ::tzset();
    struct tm local {};
    if (::localtime_r(&now, &local) == nullptr) {
        return {};
    }
    return {local.tm_year + 1900, local.tm_mon + 1, local.tm_mday,
            local.tm_hour,        local.tm_min,     local.tm_sec};
}

}  // namespace marklaunch
