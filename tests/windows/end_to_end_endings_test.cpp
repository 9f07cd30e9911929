// The endings that reach the launcher from outside: Ctrl+C and Ctrl+Break at its key wait, its
// console closed, the end of the session. The marker is gone once the application has ended, if
// that happens within the time Windows gives; an application that outlives the launcher keeps it.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "launcher/outside_endings.h"
#include "launcher_fixture.h"
#include "platform/control_handler.h"

namespace marklaunch {
namespace {

using testing_support::kTimeoutMs;

// Ctrl+C reaches every process on the console, the test program too, which keeps it off with a
// routine of its own (an ignore flag would be handed on to the launcher it starts).
BOOL WINAPI TestProgramSurvivesControlC(DWORD event) {
    return event == CTRL_C_EVENT ? TRUE : FALSE;
}

// A named event that the application waits for (the probe's wait-event), set by the test.
class Go {
public:
    Go() : name_(UniqueName()), event_(::CreateEventA(nullptr, TRUE, FALSE, name_.c_str())) {
        EXPECT_TRUE(event_) << "error " << ::GetLastError();
    }
    const std::string& name() const { return name_; }
    void Set() const { ::SetEvent(event_.get()); }

private:
    static std::string UniqueName() {
        static std::atomic<int> counter{0};
        return "marklaunch-test-go-" + std::to_string(::GetCurrentProcessId()) + "-" +
               std::to_string(::GetTickCount()) + "-" + std::to_string(counter++);
    }

    std::string name_;
    platform::UniqueKernelHandle event_;
};

// Delivers a console control event to one process the way the console host has Windows deliver
// it: a new thread in that process runs the system's CtrlRoutine, which calls the process's
// handler routines in turn. Wine's console cannot show these endings itself: it generates no
// Ctrl+Break (GenerateConsoleCtrlEvent fails with error 6), and when its terminal goes away the
// processes on it end without a close event. The system's DLLs sit at one address in every
// process. Returns the thread, which ends when the handlers have answered.
platform::UniqueKernelHandle DeliverControlEvent(DWORD processId, DWORD event) {
    const FARPROC found = ::GetProcAddress(::GetModuleHandleA("kernel32.dll"), "CtrlRoutine");
    platform::UniqueKernelHandle process(::OpenProcess(PROCESS_ALL_ACCESS, FALSE, processId));
    platform::UniqueKernelHandle thread;
    if (found != nullptr && process) {
        const auto routine =
            reinterpret_cast<LPTHREAD_START_ROUTINE>(reinterpret_cast<void (*)()>(found));
        thread.reset(::CreateRemoteThread(process.get(), nullptr, 0, routine,
                                          reinterpret_cast<void*>(std::uintptr_t{event}), 0,
                                          nullptr));
    }
    EXPECT_TRUE(thread) << "no CtrlRoutine thread in process " << processId << ", error "
                        << ::GetLastError();
    return thread;
}

// The application that the launcher runs: it reports itself, then waits for the test to let it
// end.
class ApplicationRun {
public:
    ApplicationRun(const std::string& stateFile, const Go& go)
        : tail_(testing_support::Quoted(testing_support::ProbeExe()) + " state " + stateFile +
                " wait-event " + go.name()),
          stateFile_(stateFile) {}

    const std::string& tail() const { return tail_; }

    // Once it runs: its process, to watch it and end it. The report is held open without sharing
    // while it is written.
    bool Started() {
        platform::UniqueFile report(::CreateFileA(stateFile_.c_str(), GENERIC_READ, FILE_SHARE_READ,
                                                  nullptr, OPEN_EXISTING, 0, nullptr));
        char bytes[1024] = {};
        DWORD got = 0;
        if (!report || !::ReadFile(report.get(), bytes, sizeof bytes - 1, &got, nullptr)) {
            return false;
        }
        const std::string state(bytes, got);
        const std::size_t pid = state.find("pid=");
        if (pid == std::string::npos || state.empty() || state.back() != '\n') {
            return false;
        }
        process_.reset(::OpenProcess(SYNCHRONIZE | PROCESS_TERMINATE, FALSE,
                                     std::stoul(state.substr(pid + 4))));
        return static_cast<bool>(process_);
    }
    bool Running() const { return ::WaitForSingleObject(process_.get(), 0) == WAIT_TIMEOUT; }
    void AwaitEnd() const { ::WaitForSingleObject(process_.get(), kTimeoutMs); }

private:
    std::string tail_;
    std::string stateFile_;
    platform::UniqueKernelHandle process_;
};

std::vector<DWORD> ApplicationsOf(DWORD launcherId);
void EndApplications(const std::vector<DWORD>& ids);

class EndingBeforeTheStart : public LauncherTest {
protected:
    void ExpectNothingStarted(const std::function<bool(const ChildProcess&)>& canHold,
                              const std::function<void(const ChildProcess&, bool held)>& deliver);
};

class EndToEndEndings : public EndingBeforeTheStart {};

TEST_F(EndToEndEndings, CtrlCAndCtrlBreakAtTheKeyWaitLeaveTheLauncherWaiting) {
    const platform::ScopedControlHandler testProgramSurvives(TestProgramSurvivesControlC);
    const HANDLE input = ::GetStdHandle(STD_INPUT_HANDLE);
    const DWORD inputMode = console_.InputMode();
    struct EventCase {
        const char* what;
        std::function<void(const ChildProcess& launcher)> deliver;
    };
    const std::vector<EventCase> cases = {
        {"Ctrl+C from a program that turned processed input on, as cmd.exe does",
         [&](const ChildProcess&) {
             const std::string handled = folder_ / "handled";
             ::DeleteFileA(handled.c_str());
             ChildProcess helper = ChildProcess::Start(Probe("ctrl-c " + handled));
             EXPECT_EQ(helper.Wait(), std::optional<DWORD>(0));
             EXPECT_EQ(ReadFileBytes(handled), "handled") << "the event was sent";
         }},
        {"Ctrl+Break",
         [&](const ChildProcess& launcher) {
             const platform::UniqueKernelHandle answer =
                 DeliverControlEvent(launcher.id(), CTRL_BREAK_EVENT);
             EXPECT_EQ(::WaitForSingleObject(answer.get(), kTimeoutMs), DWORD{WAIT_OBJECT_0});
         }},
    };
    for (const EventCase& c : cases) {
        SCOPED_TRACE(c.what);
        console_.Clear();
        console_.FlushInput();
        // The application deletes the marker itself: the launcher reports it and waits for a key.
        ChildProcess launcher = Launch(Probe("delete " + Marker()));
        ASSERT_TRUE(WaitUntil([&] { return console_.FindRow(kDeleteFailed) >= 0; }))
            << "no message; row 0: " << console_.Row(0);

        c.deliver(launcher);
        ::SetConsoleMode(input, inputMode);
        // A launcher that the event ends is gone at once.
        EXPECT_FALSE(launcher.Wait(2000).has_value()) << "it still waits for its key";

        console_.Type(KeyStroke(' ', 0x39));
        EXPECT_EQ(launcher.Wait(), std::optional<DWORD>(0));
    }
}

TEST_F(EndToEndEndings, AClosedConsoleEndsTheLauncherOnceTheApplicationHasEnded) {
    // On Windows the console host sends the close event to its processes one after the other,
    // the most recently attached first: a console application gets it before the launcher does,
    // and ends, or takes time of its own. Here the application waits for the test instead. Logoff
    // and shutdown come the same way to a console program without windows; the launcher answers
    // all three alike.
    struct CloseCase {
        const char* what;
        DWORD event;
        bool applicationEndsInTime;
    };
    const CloseCase cases[] = {
        {"the application ends while the launcher waits for it", CTRL_CLOSE_EVENT, true},
        {"logoff, the application ends in time", CTRL_LOGOFF_EVENT, true},
        {"shutdown, the application ends in time", CTRL_SHUTDOWN_EVENT, true},
        {"the application outlives the console, as a windowed program does", CTRL_CLOSE_EVENT,
         false},
    };
    for (const CloseCase& c : cases) {
        SCOPED_TRACE(c.what);
        console_.Clear();
        const std::string state = folder_ / "state";
        ::DeleteFileA(state.c_str());
        const Go go;
        ApplicationRun application(state, go);
        ChildProcess launcher = Launch(application.tail());
        ASSERT_TRUE(WaitUntil([&] { return application.Started(); })) << "no application";

        const platform::UniqueKernelHandle answer = DeliverControlEvent(launcher.id(), c.event);
        if (c.applicationEndsInTime) {
            EXPECT_EQ(::WaitForSingleObject(answer.get(), 500), DWORD{WAIT_TIMEOUT})
                << "the launcher's answer waits while the application runs";
            go.Set();
            EXPECT_EQ(launcher.Wait(), std::optional<DWORD>(0));
            EXPECT_FALSE(FileExists(Marker())) << "deleted before the launcher ended";
            EXPECT_EQ(console_.FindRow("Fout"), -1);
        } else {
            EXPECT_EQ(launcher.Wait(), std::optional<DWORD>(0))
                << "the launcher ends within the time Windows gives";
            EXPECT_TRUE(application.Running());
            EXPECT_TRUE(FileExists(Marker())) << "the application still runs";
            go.Set();
            application.AwaitEnd();
            EXPECT_TRUE(FileExists(Marker())) << "nobody is left to delete it";
            ::DeleteFileA(Marker().c_str());
        }
    }
}

// The probes that the process started, alive or ended but still known to the system.
std::vector<DWORD> ApplicationsOf(DWORD launcherId) {
    std::vector<DWORD> found;
    const platform::UniqueKernelHandle snapshot(::CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0));
    PROCESSENTRY32 entry{};
    entry.dwSize = sizeof entry;
    for (BOOL more = ::Process32First(snapshot.get(), &entry); more;
         more = ::Process32Next(snapshot.get(), &entry)) {
        // A dead parent's id stays in its children's entries, and may be another's by now: the
        // image tells the launcher's probe.
        if (entry.th32ParentProcessID == launcherId &&
            ::lstrcmpiA(entry.szExeFile, "probe.exe") == 0) {
            found.push_back(entry.th32ProcessID);
        }
    }
    return found;
}

void EndApplications(const std::vector<DWORD>& ids) {
    for (const DWORD id : ids) {
        const platform::UniqueKernelHandle process(::OpenProcess(PROCESS_TERMINATE, FALSE, id));
        ::TerminateProcess(process.get(), 1);
    }
}

// An ending before the application has started: it is never started, the marker is deleted and
// the launcher ends with 0. To know that the ending came before the start, the test holds the
// launcher's main thread (SuspendThread) between its marker and the line with the marker's path,
// which it shows before the start: the ending is delivered while the launcher is held there, and
// the main thread goes on only once the launcher has it (deliver returns then, or the ending
// waits for the main thread, as a message to its window does). Where the test
// comes too late to hold it there (the path is shown, or the application runs), the ending counts
// as one during the start, and only the ending without a marker is checked. The run is tried until
// the ending was delivered before the start once. canHold tells whatever else the delivery needs.
void EndingBeforeTheStart::ExpectNothingStarted(
    const std::function<bool(const ChildProcess&)>& canHold,
    const std::function<void(const ChildProcess&, bool held)>& deliver) {
    constexpr int kAttempts = 40;
    int beforeTheStart = 0;
    for (int attempt = 0; attempt < kAttempts && beforeTheStart == 0; ++attempt) {
        SCOPED_TRACE("attempt " + std::to_string(attempt));
        console_.Clear();
        const std::string state = folder_ / "state";
        ::DeleteFileA(state.c_str());
        const Go go;
        ApplicationRun application(state, go);
        ChildProcess launcher = Launch(application.tail());
        // Looked for as fast as the test can, so as to come before the path is shown.
        const DWORD since = ::GetTickCount();
        while (!FileExists(Marker()) && launcher.Running() &&
               ::GetTickCount() - since < kTimeoutMs) {
        }
        const platform::UniqueKernelHandle main(
            ::OpenThread(THREAD_SUSPEND_RESUME, FALSE, launcher.mainThreadId()));
        ASSERT_NE(::SuspendThread(main.get()), DWORD(-1)) << "error " << ::GetLastError();
        const bool held = FileExists(Marker()) && console_.FindRow(Marker()) < 0 &&
                          ApplicationsOf(launcher.id()).empty() && canHold(launcher);
        deliver(launcher, held);
        if (held) {
            ++beforeTheStart;
        } else {
            go.Set();
        }
        ::ResumeThread(main.get());
        EXPECT_EQ(launcher.Wait(), std::optional<DWORD>(0));
        const std::vector<DWORD> started = ApplicationsOf(launcher.id());
        if (held) {
            EXPECT_TRUE(started.empty()) << "an application started after the ending";
            EXPECT_FALSE(FileExists(state));
            EndApplications(started);
        }
        EXPECT_FALSE(FileExists(Marker()));
        ::DeleteFileA(Marker().c_str());
    }
    EXPECT_GE(beforeTheStart, 1) << "the launcher was never held between its marker and its "
                                    "start in "
                                 << kAttempts << " runs";
}

// The console's close, logoff or shutdown, delivered as the console host has it delivered; the
// launcher's answer takes it at once, and two and a half seconds are ample for the event's thread
// to get there, in an emulated machine too (Windows gives the answer 5 s, and the launcher ends
// itself 4 s after it).
TEST_F(EndToEndEndings, AnEndingBeforeTheStartStartsNothing) {
    const std::pair<DWORD, const char*> events[] = {{CTRL_CLOSE_EVENT, "close"},
                                                    {CTRL_LOGOFF_EVENT, "logoff"},
                                                    {CTRL_SHUTDOWN_EVENT, "shutdown"}};
    for (const auto& [event, name] : events) {
        SCOPED_TRACE(name);
        ExpectNothingStarted([](const ChildProcess&) { return true; },
                             [event = event](const ChildProcess& launcher, bool held) {
                                 const platform::UniqueKernelHandle answer =
                                     DeliverControlEvent(launcher.id(), event);
                                 if (held) {
                                     ::WaitForSingleObject(answer.get(), 2500);
                                 }
                             });
    }
}

struct WindowSearch {
    DWORD processId;
    std::vector<HWND> found;
};

BOOL CALLBACK NoteWindowOfProcess(HWND window, LPARAM parameter) {
    WindowSearch& search = *reinterpret_cast<WindowSearch*>(parameter);
    DWORD owner = 0;
    ::GetWindowThreadProcessId(window, &owner);
    if (owner == search.processId) {
        search.found.push_back(window);
    }
    return TRUE;
}

// The top-level windows of a process, in the order the system lists them.
std::vector<HWND> TopLevelWindows(DWORD processId) {
    WindowSearch search{processId, {}};
    ::EnumWindows(NoteWindowOfProcess, reinterpret_cast<LPARAM>(&search));
    return search.found;
}

// Whether the window's thread handles a message within a tenth of a second.
bool Answers(HWND window) {
    DWORD_PTR result = 0;
    return ::SendMessageTimeoutA(window, WM_NULL, 0, 0, SMTO_NORMAL, 100, &result) != 0;
}

std::string SystemFolder() {
    char folder[MAX_PATH + 1] = {};
    ::GetSystemDirectoryA(folder, MAX_PATH);
    return folder;
}

// wineboot --end-session does to the windows of every process of the Wine prefix what Windows
// does at logoff: it sends WM_QUERYENDSESSION and WM_ENDSESSION to each top-level window,
// process by process, and ends each process once its windows have answered. On the host these
// tests therefore run in a prefix of their own, with a display driver (the null one, as there is
// no X server here), without which Wine makes no top-level window.
class EndToEndSessionEnd : public EndingBeforeTheStart {};

// WM_ENDSESSION sent to the launcher's hidden window before the application has started, as
// Windows sends it at logoff. The window is the held main thread's: the message waits for it, and
// the launcher must answer it before it would start the application.
TEST_F(EndToEndSessionEnd, TheEndOfTheSessionBeforeTheStartStartsNothing) {
    ExpectNothingStarted(
        [](const ChildProcess& launcher) { return !TopLevelWindows(launcher.id()).empty(); },
        [](const ChildProcess& launcher, bool) {
            for (HWND window : TopLevelWindows(launcher.id())) {
                ::SendNotifyMessageA(window, WM_ENDSESSION, TRUE, 0);
            }
        });
}

TEST_F(EndToEndSessionEnd, TheEndOfTheSessionWaitsForTheApplicationToEnd) {
    struct SessionCase {
        const char* what;
        bool applicationEndsInTime;
    };
    const SessionCase cases[] = {
        {"the application ends while the launcher holds the session's end", true},
        {"the application outlives the time Windows gives", false},
    };
    for (const SessionCase& c : cases) {
        SCOPED_TRACE(c.what);
        console_.Clear();
        const std::string state = folder_ / "state";
        ::DeleteFileA(state.c_str());
        const Go go;
        ApplicationRun application(state, go);
        ChildProcess launcher = Launch(application.tail());
        ASSERT_TRUE(WaitUntil([&] { return application.Started(); })) << "no application";
        std::vector<HWND> windows;
        ASSERT_TRUE(WaitUntil([&] { return !(windows = TopLevelWindows(launcher.id())).empty(); }))
            << "the launcher has no top-level window: Wine makes them only with a display "
               "driver (tests/support/use-null-display.sh gives a prefix the null one)";
        for (HWND window : windows) {
            EXPECT_FALSE(::IsWindowVisible(window)) << "hidden";
        }

        ChildProcess endSession =
            ChildProcess::Start(Quoted(SystemFolder() + "\\wineboot.exe") + " --end-session");
        if (c.applicationEndsInTime) {
            // While its window holds the session's end, the launcher's main thread answers
            // nothing else.
            EXPECT_TRUE(WaitUntil([&] { return !launcher.Running() || !Answers(windows[0]); }));
            go.Set();
        }
        EXPECT_EQ(endSession.Wait(), std::optional<DWORD>(0));
        EXPECT_TRUE(launcher.Wait().has_value()) << "the session's end ended the launcher";
        if (c.applicationEndsInTime) {
            EXPECT_FALSE(FileExists(Marker())) << "deleted before the session's end went on";
        } else {
            EXPECT_TRUE(application.Running());
            EXPECT_TRUE(FileExists(Marker())) << "the application still runs";
            go.Set();
            application.AwaitEnd();
            ::DeleteFileA(Marker().c_str());
        }
    }
}

// At logoff and shutdown Windows ends the processes from the highest level to the lowest: the
// launcher asks for the lowest of the applications' own levels, so that its application is dealt
// with first, and for no retry dialog. (Wine's wineboot does not go by the levels, so what is
// checked is what the launcher asks for.)
TEST(OutsideEndings, AskToBeEndedAfterTheApplicationsWithoutARetryDialog) {
    DWORD level = 0;
    DWORD flags = 0;
    {
        const OutsideEndings endings;
        ASSERT_TRUE(::GetProcessShutdownParameters(&level, &flags));
    }
    EXPECT_EQ(level, DWORD{0x100});
    EXPECT_EQ(flags, DWORD{SHUTDOWN_NORETRY});
}

TEST(OutsideEndings, CtrlCAndCtrlBreakAreLeftToTheApplication) {
    // The routine's answer, TRUE, ends the search for a handler: the launcher goes on. (The
    // console's close, logoff and shutdown end the process that answers them, so they are
    // delivered to a real launcher above.)
    for (const DWORD event : {DWORD{CTRL_C_EVENT}, DWORD{CTRL_BREAK_EVENT}}) {
        EXPECT_EQ(AnswerControlEvent(event), TRUE) << "event " << event;
    }
}

}  // namespace
}  // namespace marklaunch
