// Starting an application as a child process in the launcher's own console.
#pragma once

#include <cstdint>
#include <string_view>

namespace marklaunch {

// Bits 0 to 14 of the option word: the show state of the child's first window.
inline constexpr std::uint16_t kShowStateMask = 0x7FFF;
// Bit 15: wait until the child has ended.
inline constexpr std::uint16_t kWaitForEnd = 0x8000;

// Starts the command exactly as given (nothing added, removed or quoted; the system finds the
// program from its first token) with the launcher's environment, current folder, inheritable
// handles and console. With kWaitForEnd it blocks, without a time limit and without using the
// processor, until that process (not the ones it starts) has ended; the child's exit code is not
// collected. Returns the child's process identifier, or 0 when the system refuses the start; the
// refusal is recorded with RaiseError as the mapped system error.
std::uint32_t RunAndWait(std::string_view command, std::uint16_t options);

}  // namespace marklaunch
