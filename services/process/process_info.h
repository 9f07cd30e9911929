// What the process services tell of one process. Plain data, the same on every system.
#pragma once

#include <string>

#include "platform/process_clock.h"

namespace marklaunch {

struct ProcessInfo {
    ProcessId id = 0;
    ProcessId parent = 0;
    WallMicroseconds started = 0;
    // The program's file name without its folder ("sleep", "app.exe"); may be empty.
    std::string name;
};

}  // namespace marklaunch
