#include "services/process/run_and_wait.h"

#include <new>
#include <vector>

#include "platform/message_wait.h"
#include "platform/unique_handle.h"
#include "platform/windows_calls.h"
#include "services/files/error_state.h"
#include "services/files/guarded_call.h"

namespace marklaunch {

namespace {

// The system may write into the command line it is given, so it gets its own writable copy of
// the whole command and the NUL.
std::vector<char> WritableCommandLine(std::string_view command) {
    std::vector<char> line(command.begin(), command.end());
    line.push_back('\0');
    return line;
}

// The process that RunAndWait waits for, while it waits; only its thread reads it.
HANDLE g_awaited = nullptr;

// Makes the process the one awaited for as long as it lives.
class AwaitedProcess {
public:
    explicit AwaitedProcess(HANDLE process) { g_awaited = process; }
    ~AwaitedProcess() { g_awaited = nullptr; }
    AwaitedProcess(const AwaitedProcess&) = delete;
    AwaitedProcess& operator=(const AwaitedProcess&) = delete;
};

}  // namespace

std::uint32_t RunAndWait(std::string_view command, std::uint16_t options) {
    const WORD showState = options & kShowStateMask;
    const bool waitForEnd = (options & kWaitForEnd) != 0;

    PROCESS_INFORMATION process{};
    STARTUPINFOA startup{};
    std::vector<char> commandLine;
    try {
        commandLine = WritableCommandLine(command);
    } catch (const std::bad_alloc&) {
        RaiseError(kOutOfMemory);
        return 0;
    }
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESHOWWINDOW;
    startup.wShowWindow = showState;

    // No CREATE_DEFAULT_ERROR_MODE: made under the guard, the child inherits error mode 0x8001.
    // No CREATE_NEW_CONSOLE: a console program runs in the launcher's console.
    auto started =
        GuardedCall(win::CreateProcessA, nullptr, commandLine.data(), nullptr, nullptr, TRUE,
                    DWORD{NORMAL_PRIORITY_CLASS}, nullptr, nullptr, &startup, &process);
    if (!started.result) {
        // The system always gives a reason; should it not, the refusal still counts (51).
        RaiseError(started.report.number);
        return 0;
    }

    platform::UniqueKernelHandle processHandle(process.hProcess);
    platform::UniqueKernelHandle threadHandle(process.hThread);
    if (waitForEnd) {
        // One blocking wait that answers the thread's messages meanwhile; its outcome is not looked
        // at, a failed wait counts as the end.
        const AwaitedProcess awaited(processHandle.get());
        GuardedCall(platform::WaitAnsweringMessages, processHandle.get());
    }
    // The process handle first, then the thread's.
    processHandle.reset();
    threadHandle.reset();
    return process.dwProcessId;
}

bool AwaitApplicationEnd(std::uint32_t limitMs) {
    // A failed wait counts as the end, as in RunAndWait.
    return g_awaited == nullptr || win::WaitForSingleObject(g_awaited, limitMs) != WAIT_TIMEOUT;
}

int ExitCodeOfStart(std::uint8_t) {
    return 0;
}

int ExitCodeWithoutStart() {
    return 0;
}

void EndAsTheRunEnded() {}

}  // namespace marklaunch
