// Between the shared error-state operations and each system's per-thread storage.
#pragma once

#include <cstdint>

namespace marklaunch {

struct ThreadRecord {
    std::uint8_t errorNumber;
    // Linux: the errno of the last system call that failed under GuardedCall since the last
    // ClearError; 0 for none.
    int systemError;
};

// The calling thread's record, or nullptr when no ServiceState has set one up.
ThreadRecord* CurrentRecord();

}  // namespace marklaunch
