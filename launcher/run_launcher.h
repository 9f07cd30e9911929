#pragma once

#include <functional>

namespace marklaunch {

// Settles the marker at once, from inside one of the main thread's waits at a moment when no
// application runs (before the start, or once it has ended): deletes it, and when that succeeds
// the run counts it as settled and does not delete it again. Nothing is reported, nothing beeps.
using SettleNow = std::function<void()>;

// What reaches the run from outside (Windows: OutsideEndings); each may be empty.
struct RunHooks {
    // Called as soon as nothing more will be done to the marker: after a failed creation, and
    // after the deletion whatever its outcome, before the message, beep and key wait that follow.
    std::function<void()> markerSettled;
    // Asked right before the start: true when the launcher was told to end (its console closed,
    // the session ending) before the application started. Then nothing is started, the marker is
    // deleted and the run ends as without a start, without the beep. Linux keeps this in the
    // process services instead (TakeTerminationSignals).
    std::function<bool()> endingCame;
    // Called once the marker is written, with what settles it at once. Windows hears of the
    // session's end inside one of the main thread's waits (a window's message) and may end the
    // process as soon as it has answered, so the answer settles the marker first. It no longer
    // applies once markerSettled has been called.
    std::function<void(SettleNow)> markerWritten;
};

// One launch: writes the marker beside the executable, shows its path, starts the command tail
// and waits for it to end, deletes the marker and beeps. A marker that cannot be created or
// deleted is answered on the console with a message, a beep and a wait for a key; so is a marker
// whose name the system would cut short of the suffix (on Windows, an executable path of 254
// bytes or more), as that name would be another file's. On Linux a second line names the marker
// and the system's reason, on the console and on a standard error that is not the console.
// Returns the process exit code, which the process services decide (always 0 on Windows):
// ExitCodeWithoutStart when nothing was started because of the marker, else ExitCodeOfStart,
// also when the marker could not be deleted; before it returns, the run may end the launcher by a
// signal instead (EndAsTheRunEnded).
int RunLauncher(const RunHooks& hooks = {});

}  // namespace marklaunch
