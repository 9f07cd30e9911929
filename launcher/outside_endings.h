// What reaches the launcher from outside while it runs, on Windows: Ctrl+C and Ctrl+Break, its
// console closed, and the end of the session.
#pragma once

#include <functional>
#include <optional>

#include "platform/control_handler.h"
#include "platform/unique_handle.h"
#include "platform/windows_calls.h"

namespace marklaunch {

// How long the console's close and the session's end wait for the marker: one second below the
// 5 s that Windows gives a process after its console's close event, and an application after the
// session's end message, before it ends the process.
inline constexpr DWORD kMarkerWaitMs = 4000;

// From construction to destruction, for the whole run (one object per process, made on the main
// thread):
// - Ctrl+C and Ctrl+Break are left to the application: the launcher lives on through them, also
//   while it deletes the marker and at its key waits (AnswerControlEvent).
// - When the console is closed (or a logoff or shutdown event comes), the routine waits until the
//   marker is settled, at most kMarkerWaitMs, and then ends the process with exit code 0. Before
//   the application has started, that means it is never started (EndingCame): the main thread
//   deletes the marker at once.
// - A hidden top-level window of the main thread hears of the session's end. The main thread
//   answers its messages in each of its waits, and right before the start (EndingCame). At
//   WM_ENDSESSION the ending counts as come, and the answer settles the marker before it returns,
//   after which Windows may end the process at any moment: at once when no application runs,
//   else once it ends, waiting for that at most kMarkerWaitMs. WM_QUERYENDSESSION is always
//   granted.
// - Windows is asked to end the launcher after the applications at logoff and shutdown.
// The main thread stays the only one that deletes the marker and reports: the routine's thread
// only waits for MarkerSettled, which the main thread calls once nothing more will be done to the
// marker.
class OutsideEndings {
public:
    OutsideEndings();
    // Settles the marker if that has not happened, removes the window and then the routine.
    ~OutsideEndings();
    OutsideEndings(const OutsideEndings&) = delete;
    OutsideEndings& operator=(const OutsideEndings&) = delete;

    // What settles the written marker at once, for the session's end, until MarkerSettled.
    void MarkerWritten(std::function<void()> settleNow) const;
    void MarkerSettled() const;
    // Whether the console's close, a logoff or shutdown event or the session's end has come; a
    // session's end sent to the window by now is answered first.
    bool EndingCame() const;

private:
    platform::UniqueKernelHandle settled_;
    std::optional<platform::ScopedControlHandler> controlEvents_;
    // The class before the window, which goes first.
    platform::UniqueExeWindowClass windowClass_;
    platform::UniqueWindow window_;
};

// The console control handler routine: TRUE at once for Ctrl+C and Ctrl+Break (handled, the
// launcher goes on). For the console's close, logoff and shutdown it runs on a thread that the
// system made for the event, waits for the marker as above and ends the process with exit code 0.
// Any other event goes on to the next handler.
BOOL WINAPI AnswerControlEvent(DWORD event);

}  // namespace marklaunch
