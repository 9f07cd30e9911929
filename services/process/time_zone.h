// Where a local clock reading of this machine lies in time: the markers hold local time.
#pragma once

#include <optional>

namespace marklaunch {

// The offset from UTC, in minutes east, that this machine's time zone gives the local reading
// (with the daylight saving rule of that date). A reading that the clock skips when it is put
// forward, or passes twice when it is put back, gets the offset the system picks. Nothing when
// the system cannot place it. Records no error number.
std::optional<int> UtcOffsetMinutesAt(int year, int month, int day, int hour, int minute,
                                      int second);

}  // namespace marklaunch
