#include "launcher/outside_endings.h"

#include <atomic>
#include <functional>
#include <utility>

#include "platform/message_wait.h"
#include "services/process/run_and_wait.h"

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
// What settles the marker at once; the main thread's only, as is the window.
std::function<void()> g_settleNow;

// Waits until the main thread has settled the marker, or the time is up.
void AwaitMarker() {
    const HANDLE settled = g_markerSettled.load();
    if (settled != nullptr) {
        win::WaitForSingleObject(settled, kMarkerWaitMs);
    }
}

// The session ends once this returns. It runs inside one of the main thread's waits, which
// cannot go on to settle the marker meanwhile, so the marker is settled here: at once when no
// application runs, else when the application ends within the time Windows gives, else left, as
// the application still runs.
void SettleForTheSessionsEnd() {
    // A copy: settling the marker clears the hook.
    const std::function<void()> settleNow = g_settleNow;
    if (settleNow && AwaitApplicationEnd(kMarkerWaitMs)) {
        settleNow();
    }
}

LRESULT CALLBACK AnswerSessionMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    // DefWindowProcA grants WM_QUERYENDSESSION.
    if (message == WM_ENDSESSION && wParam != FALSE) {
        g_endingCame.store(true);
        SettleForTheSessionsEnd();
        return 0;
    }
    return win::DefWindowProcA(window, message, wParam, lParam);
}

using DisableImeCall = BOOL(WINAPI*)(DWORD);

// Windows gives each thread an input method window of its own along with its first top-level
// window, for typing East Asian text into it. Nobody types into the session window: the thread
// goes without one, which saves making and destroying a second window on the way to the start.
// Asked for before that first window, as ImmDisableIME requires. Looked up, not imported: imm32
// is loaded (by user32) only where the system has input methods, and only there is there
// anything to disable.
void GoWithoutInputMethod() {
    const HMODULE imm32 = win::GetModuleHandleA("imm32.dll");
    const FARPROC found = imm32 == nullptr ? nullptr : win::GetProcAddress(imm32, "ImmDisableIME");
    if (found != nullptr) {
        // Through the function type without parameters, which converts to any other without a
        // warning. 0: this thread only.
        reinterpret_cast<DisableImeCall>(reinterpret_cast<void (*)()>(found))(0);
    }
}

// The session's end is announced to top-level windows, never to message-only ones such as the COM
// apartment's, so the window is a top-level one, never shown. It belongs to the main thread, as
// Microsoft's documentation of SetConsoleCtrlHandler asks: a console program that loads user32
// hears of logoff and shutdown only through such a window. A pop-up, with no frame or caption
// to lay out.
platform::UniqueWindow MakeSessionWindow() {
    GoWithoutInputMethod();
    const HINSTANCE exe = win::GetModuleHandleA(nullptr);
    // Without WS_VISIBLE, never shown.
    return platform::UniqueWindow(win::CreateWindowExA(0, kSessionWindowClass, "", WS_POPUP, 0, 0,
                                                       0, 0, nullptr, nullptr, exe, nullptr));
}

platform::UniqueExeWindowClass RegisterSessionWindowClass() {
    WNDCLASSA windowClass{};
    windowClass.lpfnWndProc = AnswerSessionMessage;
    windowClass.hInstance = win::GetModuleHandleA(nullptr);
    windowClass.lpszClassName = kSessionWindowClass;
    return platform::UniqueExeWindowClass(win::RegisterClassA(&windowClass));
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

OutsideEndings::OutsideEndings()
    : settled_(win::CreateEventA(nullptr, TRUE, FALSE, nullptr)),
      windowClass_(RegisterSessionWindowClass()) {
    g_markerSettled.store(settled_.get());
    controlEvents_.emplace(AnswerControlEvent);
    win::SetProcessShutdownParameters(kLastApplicationLevel, SHUTDOWN_NORETRY);
    if (windowClass_) {
        window_ = MakeSessionWindow();
    }
}

OutsideEndings::~OutsideEndings() {
    MarkerSettled();
    window_.reset();
    windowClass_.reset();
    // A close event being answered meanwhile ends the process as soon as it sees the marker
    // settled; the routine goes only after that.
    controlEvents_.reset();
    g_markerSettled.store(nullptr);
}

void OutsideEndings::MarkerWritten(std::function<void()> settleNow) const {
    g_settleNow = std::move(settleNow);
}

bool OutsideEndings::EndingCame() const {
    platform::DispatchWaitingMessages();
    return g_endingCame.load();
}

void OutsideEndings::MarkerSettled() const {
    g_settleNow = nullptr;
    if (settled_) {
        win::SetEvent(settled_.get());
    }
}

}  // namespace marklaunch
