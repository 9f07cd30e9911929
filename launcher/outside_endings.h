// What reaches the launcher from outside while it runs, on Windows: Ctrl+C and Ctrl+Break, its
// console closed, and the end of the session.
#pragma once

#include <optional>

#include "platform/control_handler.h"
#include "platform/unique_handle.h"
#include "platform/windows_calls.h"

namespace marklaunch {

// How long the console's close and the session's end wait for the marker: one second below the
// 5 s that Windows gives a process after its console's close event, and an application after the
// session's end message, before it ends the process.
inline constexpr DWORD kMarkerWaitMs = 4000;

// From construction to destruction, for the whole run (one object per process):
// - Ctrl+C and Ctrl+Break are left to the application: the launcher lives on through them, also
//   while it deletes the marker and at its key waits (AnswerControlEvent).
// - When the console is closed (or a logoff or shutdown event comes), the routine waits until the
//   marker is settled, at most kMarkerWaitMs, and then ends the process with exit code 0. Before
//   the application has started, that means it is never started (EndingCame): the main thread
//   deletes the marker at once.
// - A hidden top-level window, on a thread of its own, hears of the session's end: at
//   WM_ENDSESSION it counts as an ending that came and waits for the marker the same way before
//   it returns, after which Windows ends the process. WM_QUERYENDSESSION is always granted.
// - Windows is asked to end the launcher after the applications at logoff and shutdown.
// The main thread stays the only one that deletes the marker and reports: the others only wait for
// MarkerSettled, which it calls once nothing more will be done to the marker.
class OutsideEndings {
public:
    OutsideEndings();
    // Settles the marker if that has not happened, waits for the window's thread to end, then
    // removes the routine.
    ~OutsideEndings();
    OutsideEndings(const OutsideEndings&) = delete;
    OutsideEndings& operator=(const OutsideEndings&) = delete;

    void MarkerSettled() const;
    // Whether the console's close, a logoff or shutdown event or the session's end has come.
    bool EndingCame() const;

private:
    platform::UniqueKernelHandle settled_;
    std::optional<platform::ScopedControlHandler> controlEvents_;
    platform::UniqueKernelHandle windowThread_;
};

// The console control handler routine: TRUE at once for Ctrl+C and Ctrl+Break (handled, the
// launcher goes on). For the console's close, logoff and shutdown it runs on a thread that the
// system made for the event, waits for the marker as above and ends the process with exit code 0.
// Any other event goes on to the next handler.
BOOL WINAPI AnswerControlEvent(DWORD event);

}  // namespace marklaunch
