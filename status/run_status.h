// What marklaunch-status does once its command line is read, the same on every system: look at
// the marker and the processes, decide, say it in one line, and wait or remove when asked.
#pragma once

#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "services/process/process_info.h"
#include "status/status_options.h"

namespace marklaunch {

// The exit code of a wait that reached its time limit, as timeout(1) ends.
inline constexpr int kWaitTimedOut = 124;

// `absolutePaths` are the paths of the options made absolute as this system makes the launcher's
// own. One path that is no folder, in the text format, is answered as ever (and may be waited
// for or removed); anything else is answered for each path, or each marker of a folder, in turn,
// from one look at the processes, with the exit status of the first that does not run.
// `slack` is how far a process's start time may lie after the marker's time of writing and
// still count, for the coarseness of the two clocks. The one line goes to `out`.
// The answer to a command line that asks for no status: the usage (--help) or the version on
// standard output and 0, or 1 with a message when that output could not be written whole (closed
// or full); a usage error said on standard error with the usage, and 2. Nothing when a status is
// asked for.
std::optional<int> AnswerWithoutStatus(const StatusOptions& options, const char* usage,
                                       const char* version);

int RunStatus(const StatusOptions& options, const std::vector<std::string>& absolutePaths,
              WallMicroseconds slack, std::FILE* out);

}  // namespace marklaunch
