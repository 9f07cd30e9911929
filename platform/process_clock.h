// The values by which the services of both systems name a process and a moment.
#pragma once

#include <cstdint>

namespace marklaunch {

using ProcessId = std::uint32_t;

// Microseconds since 1 January 1970, UTC: the one clock in which process start times and file
// times are compared on both systems.
using WallMicroseconds = std::int64_t;

}  // namespace marklaunch
