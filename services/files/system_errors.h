// The conversion from a system last-error code to the small error number that the services record.
// Pure: touches no system call, so it is tested natively.
#pragma once

#include <cstdint>

namespace marklaunch {

// The number recorded for a system code. Codes 0 to 39 come from a 40-row table, 112 (disk full)
// shares the number of 39 (handle disk full), and every other code is 75. Code 0 gives 0, but
// code 0 is never a failure, so a recorded number is never 0.
std::uint8_t MapSystemError(std::uint32_t systemCode);

}  // namespace marklaunch
