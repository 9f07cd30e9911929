// What the process services tell of one process. Plain data, the same on every system.
#pragma once

#include <cstdint>
#include <string>

namespace marklaunch {

using ProcessId = std::uint32_t;

// Microseconds since 1 January 1970, UTC: the one clock in which process start times and file
// times are compared on both systems.
using WallMicroseconds = std::int64_t;

struct ProcessInfo {
    ProcessId id = 0;
    ProcessId parent = 0;
    WallMicroseconds started = 0;
    // The program's file name without its folder ("sleep", "app.exe"); may be empty.
    std::string name;
};

}  // namespace marklaunch
