#pragma once

#include <functional>

namespace marklaunch {

// One launch: writes the marker beside the executable, shows its path, starts the command tail
// and waits for it to end, deletes the marker and beeps. A marker that cannot be created or
// deleted is answered on the console with a message, a beep and a wait for a key; so is a marker
// whose name the system would cut short of the suffix (on Windows, an executable path of 254
// bytes or more), as that name would be another file's. Returns the process exit code, which the
// process services decide (always 0 on Windows): ExitCodeWithoutStart when nothing was started,
// else ExitCodeOfStart, also when the marker could not be deleted; before it returns, the run may
// end the launcher by a signal instead (EndAsTheRunEnded). markerSettled, when given, is called as
// soon as nothing more will be done to the marker: after a failed creation, and after the deletion
// whatever its outcome, before the message, beep and key wait that follow.
int RunLauncher(const std::function<void()>& markerSettled = {});

}  // namespace marklaunch
