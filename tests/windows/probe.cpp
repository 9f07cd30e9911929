// A child program for the tests. It carries out the steps named on its command line, in order,
// so a test can see what a started application sees and do what it may do:
//
//   cmdline FILE       writes its whole command line to FILE; the rest of the line is payload
//   copy FROM TO       copies a file (the marker, as the running application finds it)
//   state FILE         writes its current folder, %MARKLAUNCH_PROBE%, error mode and process id
//   print TEXT         writes TEXT and a line end to standard output
//   delete FILE        deletes a file
//   hide FILE          gives a file the hidden attribute
//   spawn-waiter NAME FILE  starts another probe that waits for the named event (wait-event),
//                      writes its id to FILE
//   write-handle HANDLE TEXT   writes TEXT through a handle value it was given (an inherited one)
//   ctrl-c FILE        turns processed input on, generates Ctrl+C on the console with its own
//                      handler in place, and writes "handled" to FILE once that handler has run
//   load NAME FILE     loads the DLL NAME as LoadLibraryA finds it and writes the path of what it
//                      loaded to FILE, or "error CODE"; frees it again, so a later load searches
//                      afresh
//   harden FILE        restricts its DLL search as the launcher does first thing, and writes 1 to
//                      FILE when that took effect, else 0
//   sleep MS           sleeps
//   wait-event NAME    waits until the test sets the named event (at most a minute, so that no
//                      probe outlives a failed test for long)
//   exit CODE          ends with that exit code
//   main-ends-first MS the first thread ends at once; a second thread waits MS ms and then
//                      carries out the steps after this one, so the process outlives its first
//                      thread
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/startup_hardening.h"
#include "platform/windows_calls.h"

namespace {

bool WriteBytes(const std::string& path, const std::string& bytes) {
    HANDLE file = ::CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        return false;
    }
    DWORD written = 0;
    const bool ok = ::WriteFile(file, bytes.data(), bytes.size(), &written, nullptr);
    ::CloseHandle(file);
    return ok && written == bytes.size();
}

bool CopyBytes(const std::string& from, const std::string& to) {
    HANDLE file = ::CreateFileA(from.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                nullptr, OPEN_EXISTING, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        return false;
    }
    std::string bytes;
    char chunk[4096];
    DWORD got = 0;
    while (::ReadFile(file, chunk, sizeof chunk, &got, nullptr) && got > 0) {
        bytes.append(chunk, got);
    }
    ::CloseHandle(file);
    return WriteBytes(to, bytes);
}

std::string State() {
    char folder[MAX_PATH + 1] = {};
    ::GetCurrentDirectoryA(MAX_PATH, folder);
    char variable[256] = {};
    ::GetEnvironmentVariableA("MARKLAUNCH_PROBE", variable, sizeof variable);
    const UINT mode = ::SetErrorMode(0);
    ::SetErrorMode(mode);
    return std::string("folder=") + folder + "\nvariable=" + variable +
           "\nerrormode=" + std::to_string(mode) +
           "\npid=" + std::to_string(::GetCurrentProcessId()) + "\n";
}

bool SpawnWaiter(const std::string& event, const std::string& idFile) {
    char self[MAX_PATH + 1] = {};
    ::GetModuleFileNameA(nullptr, self, MAX_PATH);
    std::string line = std::string("\"") + self + "\" wait-event " + event;
    STARTUPINFOA startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process{};
    if (!::CreateProcessA(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                          &startup, &process)) {
        return false;
    }
    ::CloseHandle(process.hThread);
    ::CloseHandle(process.hProcess);
    return WriteBytes(idFile, std::to_string(process.dwProcessId));
}

bool WriteToHandle(const std::string& value, const std::string& text) {
    const HANDLE handle = reinterpret_cast<HANDLE>(
        static_cast<std::uintptr_t>(std::strtoull(value.c_str(), nullptr, 10)));
    DWORD written = 0;
    return ::WriteFile(handle, text.data(), text.size(), &written, nullptr) &&
           written == text.size();
}

HANDLE g_controlHandled = nullptr;

BOOL WINAPI NoteControlEvent(DWORD event) {
    if (event != CTRL_C_EVENT) {
        return FALSE;
    }
    ::SetEvent(g_controlHandled);
    return TRUE;
}

// As an application that turns processed input back on (cmd.exe does) and then gets a Ctrl+C: the
// event reaches every process of the console, the one that waits for this one too.
bool GenerateControlC(const std::string& file) {
    g_controlHandled = ::CreateEventA(nullptr, TRUE, FALSE, nullptr);
    if (g_controlHandled == nullptr || !::SetConsoleCtrlHandler(NoteControlEvent, TRUE)) {
        return false;
    }
    const HANDLE input = ::GetStdHandle(STD_INPUT_HANDLE);
    DWORD mode = 0;
    if (!::GetConsoleMode(input, &mode) ||
        !::SetConsoleMode(input, mode | ENABLE_PROCESSED_INPUT) ||
        !::GenerateConsoleCtrlEvent(CTRL_C_EVENT, 0)) {
        return false;
    }
    return ::WaitForSingleObject(g_controlHandled, 10000) == WAIT_OBJECT_0 &&
           WriteBytes(file, "handled");
}

bool WaitForEvent(const std::string& name) {
    // Made here when the test has not made it yet.
    HANDLE event = ::CreateEventA(nullptr, TRUE, FALSE, name.c_str());
    if (event == nullptr) {
        return false;
    }
    const bool set = ::WaitForSingleObject(event, 60000) == WAIT_OBJECT_0;
    ::CloseHandle(event);
    return set;
}

std::string LoadedFrom(const std::string& name) {
    const HMODULE module = ::LoadLibraryA(name.c_str());
    if (module == nullptr) {
        return "error " + std::to_string(::GetLastError());
    }
    char path[MAX_PATH + 1] = {};
    ::GetModuleFileNameA(module, path, MAX_PATH);
    ::FreeLibrary(module);
    return path;
}

int RunSteps(const std::vector<std::string>& args, std::size_t first);

struct LaterSteps {
    std::vector<std::string> args;
    std::size_t first;
    DWORD delay;
};

DWORD WINAPI RunLater(void* parameter) {
    const LaterSteps* later = static_cast<const LaterSteps*>(parameter);
    ::Sleep(later->delay);
    return static_cast<DWORD>(RunSteps(later->args, later->first));
}

// Returns the exit code.
int RunSteps(const std::vector<std::string>& args, std::size_t first) {
    auto arg = [&](std::size_t i) { return i < args.size() ? args[i] : std::string(); };
    for (std::size_t i = first; i < args.size();) {
        const std::string& verb = args[i];
        bool ok = true;
        if (verb == "cmdline") {
            return WriteBytes(arg(i + 1), ::GetCommandLineA()) ? 0 : 3;
        } else if (verb == "copy") {
            ok = CopyBytes(arg(i + 1), arg(i + 2));
            i += 3;
        } else if (verb == "state") {
            ok = WriteBytes(arg(i + 1), State());
            i += 2;
        } else if (verb == "print") {
            const std::string line = arg(i + 1) + "\r\n";
            DWORD written = 0;
            ok = ::WriteFile(::GetStdHandle(STD_OUTPUT_HANDLE), line.data(), line.size(), &written,
                             nullptr);
            i += 2;
        } else if (verb == "delete") {
            ok = ::DeleteFileA(arg(i + 1).c_str());
            i += 2;
        } else if (verb == "hide") {
            ok = ::SetFileAttributesA(arg(i + 1).c_str(), FILE_ATTRIBUTE_HIDDEN);
            i += 2;
        } else if (verb == "spawn-waiter") {
            ok = SpawnWaiter(arg(i + 1), arg(i + 2));
            i += 3;
        } else if (verb == "write-handle") {
            ok = WriteToHandle(arg(i + 1), arg(i + 2));
            i += 3;
        } else if (verb == "load") {
            ok = WriteBytes(arg(i + 2), LoadedFrom(arg(i + 1)));
            i += 3;
        } else if (verb == "harden") {
            ok = WriteBytes(arg(i + 1), marklaunch::LoadDllsFromSystem32Only() ? "1" : "0");
            i += 2;
        } else if (verb == "main-ends-first") {
            // Static: the steps outlive this thread's stack. The process ends with its last
            // thread, whose exit code becomes the process's.
            static LaterSteps later{args, i + 2, static_cast<DWORD>(std::atoi(arg(i + 1).c_str()))};
            HANDLE worker = ::CreateThread(nullptr, 0, RunLater, &later, 0, nullptr);
            if (worker == nullptr) {
                return 3;
            }
            ::CloseHandle(worker);
            ::ExitThread(0);
        } else if (verb == "ctrl-c") {
            ok = GenerateControlC(arg(i + 1));
            i += 2;
        } else if (verb == "wait-event") {
            ok = WaitForEvent(arg(i + 1));
            i += 2;
        } else if (verb == "sleep") {
            ::Sleep(std::atoi(arg(i + 1).c_str()));
            i += 2;
        } else if (verb == "exit") {
            return std::atoi(arg(i + 1).c_str());
        } else {
            return 2;
        }
        if (!ok) {
            return 3;
        }
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    return RunSteps(std::vector<std::string>(argv + 1, argv + argc), 0);
}
