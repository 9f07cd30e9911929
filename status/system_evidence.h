// What each system adds to the evidence beyond the marker's own look: on Linux, the marker's
// locks and the processes that hold them.
#pragma once

#include "marker/marker_path.h"
#include "services/files/file_inspection.h"
#include "status/status_decision.h"

namespace marklaunch {

// Linux: the launcher's lock and the application's claim on the marker (their holders checked by
// their program files), the writers' lock, and whether the launcher's path leads to a file.
void AddSystemEvidence(const StatusPaths& paths, const FileLook& look, StatusEvidence& evidence);

}  // namespace marklaunch
