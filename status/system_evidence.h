// What each system adds to the evidence beyond the marker's own look: on Linux, the marker's
// locks and the processes that hold them; on Windows, the processes of the launcher's exe and
// what they started.
#pragma once

#include <chrono>

#include "marker/marker_path.h"
#include "services/files/file_inspection.h"
#include "services/process/process_list.h"
#include "status/status_decision.h"

namespace marklaunch {

// How often the status program looks again where it cannot block on what it waits for: a few
// times a second at most.
inline constexpr std::chrono::milliseconds kLookAgain{250};

// Linux: the launcher's lock and the application's claim on the marker (their holders checked by
// their program files), the writers' lock, and whether the launcher's path leads to a file.
// Windows: the launchers of the path (from `processes` where given, else from the system) and
// the application each started, the application of a launcher that is gone, and whether the
// launcher's path leads to a file.
void AddSystemEvidence(const StatusPaths& paths, const FileLook& look,
                       const ProcessSnapshot* processes, StatusEvidence& evidence);

}  // namespace marklaunch
