// The launcher's reading of the local wall clock, as the marker's texts show it.
#pragma once

#include <string>

#include "marker/date_time_text.h"

namespace marklaunch {

// The six fields of the local wall clock now, from the system.
ClockFields ReadLocalClock();

// The local date and the local time; each reads the clock afresh.
std::string DateText();
std::string TimeText();

}  // namespace marklaunch
