#include "launcher/outside_endings.h"

#include <atomic>

#include "platform/message_wait.h"

namespace marklaunch {

namespace {

// Every ending of the launcher on Windows gives 0: its callers rely on it.
constexpr UINT kEnded = 0;
// Windows ends processes at logoff and shutdown from the highest level to the lowest;
// applications start at 0x280, and 0x100 is the lowest of the applications' own levels, so the
// application is dealt with before the launcher. No retry dialog: the launcher never holds the
// user up.
constexpr DWORD kLastApplicationLevel = 0x100;
constexpr char kSessionWindowClass[] = "marklaunch session end";

// The control handler routine and the window procedure take no context of their own.
std::atomic<HANDLE> g_markerSettled{nullptr};
// Set by the console's close, logoff, shutdown and the session's end: an application that has not
// been started by then is not started at all.
std::atomic<bool> g_endingCame{false};

// Waits until the main thread has settled the marker, or the time is up.
void AwaitMarker() {
    const HANDLE settled = g_markerSettled.load();
    if (settled != nullptr) {
        win::WaitForSingleObject(settled, kMarkerWaitMs);
    }
}

LRESULT CALLBACK AnswerSessionMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    // DefWindowProcA grants WM_QUERYENDSESSION. Once WM_ENDSESSION that ends the session has been
    // answered, Windows may end the process at any moment.
    if (message == WM_ENDSESSION && wParam != FALSE) {
        g_endingCame.store(true);
        AwaitMarker();
        return 0;
    }
    return win::DefWindowProcA(window, message, wParam, lParam);
}

// The session's end is announced to top-level windows, never to message-only ones such as the COM
// apartment's; and a sent message to a window of the main thread would only be handled inside
// the main thread's own wait, which cannot then wait for the main thread. So the window has a
// thread of its own, which answers its messages until the marker is settled.
DWORD WINAPI RunSessionWindow(void* settled) {
    const HINSTANCE exe = win::GetModuleHandleA(nullptr);
    WNDCLASSA windowClass{};
    windowClass.lpfnWndProc = AnswerSessionMessage;
    windowClass.hInstance = exe;
    windowClass.lpszClassName = kSessionWindowClass;
    const platform::UniqueExeWindowClass registered(win::RegisterClassA(&windowClass));
    if (!registered) {
        return 0;
    }
    // Without WS_VISIBLE, never shown.
    const platform::UniqueWindow window(win::CreateWindowExA(
        0, kSessionWindowClass, "", WS_OVERLAPPED, 0, 0, 0, 0, nullptr, nullptr, exe, nullptr));
    if (window) {
        platform::WaitAnsweringMessages(static_cast<HANDLE>(settled));
    }
    return 0;
}

}  // namespace

BOOL WINAPI AnswerControlEvent(DWORD event) {
    switch (event) {
        case CTRL_C_EVENT:
        case CTRL_BREAK_EVENT:
            // They reach every process on the console: the application decides.
            return TRUE;
        case CTRL_CLOSE_EVENT:
        case CTRL_LOGOFF_EVENT:
        case CTRL_SHUTDOWN_EVENT:
            // Windows ends the process when this returns, or about 5 s after the event.
            g_endingCame.store(true);
            AwaitMarker();
            win::ExitProcess(kEnded);
        default:
            return FALSE;
    }
}

OutsideEndings::OutsideEndings() : settled_(win::CreateEventA(nullptr, TRUE, FALSE, nullptr)) {
    g_markerSettled.store(settled_.get());
    controlEvents_.emplace(AnswerControlEvent);
    win::SetProcessShutdownParameters(kLastApplicationLevel, SHUTDOWN_NORETRY);
    if (settled_) {
        windowThread_.reset(
            win::CreateThread(nullptr, 0, RunSessionWindow, settled_.get(), 0, nullptr));
    }
}

OutsideEndings::~OutsideEndings() {
    MarkerSettled();
    if (windowThread_) {
        platform::WaitAnsweringMessages(windowThread_.get());
    }
    // A close event being answered meanwhile ends the process as soon as it sees the marker
    // settled; the routine goes only after that.
    controlEvents_.reset();
    g_markerSettled.store(nullptr);
}

bool OutsideEndings::EndingCame() const {
    return g_endingCame.load();
}

void OutsideEndings::MarkerSettled() const {
    if (settled_) {
        win::SetEvent(settled_.get());
    }
}

}  // namespace marklaunch
